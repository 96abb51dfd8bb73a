// Stemming: the Snowball filter in two languages and the English analyzer end to end.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/TokenList.h"
#include "vornix/analysis/SnowballAnalyzer.h"
#include "vornix/analysis/SnowballFilter.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/handles/HxString.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/Hits.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace analysis {
namespace {

using testsupport::analyze;
using testsupport::narrow;
using testsupport::u16;

// The whitespace tokens of a text, stemmed for one language.
class StemmingAnalyzer : public Analyzer {
  public:
    explicit StemmingAnalyzer(std::string language_) : language(std::move(language_)) {}
    TokenStream* tokenStream(const TCHAR* field, util::Reader* reader) override {
        return new SnowballFilter(words.tokenStream(field, reader), true, language);
    }

  private:
    WhitespaceAnalyzer words;
    std::string language;
};

TEST(SnowballFilter, StemsTheWordsOfEachLanguage) {
    struct Case {
        const char* language;
        const char* word;
        const char* stem;
    };
    const Case cases[] = {
        {"english", "running", "run"},        {"english", "runs", "run"},
        {"english", "connection", "connect"}, {"english", "connected", "connect"},
        {"english", "ponies", "poni"},        {"english", "generously", "generous"},
        {"german", "häuser", "haus"},         {"german", "laufen", "lauf"},
        {"german", "katzen", "katz"},         {"french", "chanter", "chant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.word);
        StemmingAnalyzer analyzer(c.language);
        const std::u16string word = hxFromUtf8(c.word);
        // The word is given twice so that one text checks both things: the first token shows stem
        // and offsets, the second shows the increment of a token that follows another. "running
        // running" has its words at 0 to 7 and 8 to 15.
        auto tokens = analyze(analyzer, word + u" " + word);
        ASSERT_EQ(2u, tokens.size());
        EXPECT_EQ(hxFromUtf8(c.stem), tokens[0].text);
        // Offsets and increments are those of the word itself.
        EXPECT_EQ(0, tokens[0].start);
        // The end counts the UTF-16 units of the unstemmed word: "running" becomes "run" but still
        // ends at 7, and "häuser" ends at 6 although its UTF-8 form has 7 bytes.
        EXPECT_EQ(static_cast<int32_t>(word.size()), tokens[0].end);
        EXPECT_EQ(1, tokens[1].increment);
    }
}

TEST(SnowballFilter, KnowsEveryLanguageOfTheLibraryAndRefusesOthers) {
    const std::vector<std::string> languages = SnowballFilter::languages();
    // A lower bound, so a stemmer library that offers more languages still passes.
    EXPECT_GE(languages.size(), 15u);
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        SnowballAnalyzer analyzer(language, nullptr);
        // Only the count is compared, because the stem of "word" may differ from one language to
        // the next.
        EXPECT_EQ(1u, analyze(analyzer, u"word").size());
    }
    VORNIX_EXPECT_ERROR(SnowballAnalyzer("klingon", nullptr), ErrorIllegalArgument,
                        "no Snowball stemmer for language: klingon");
}

TEST(EnglishAnalyzer, IndexingRunningAndSearchingRunsFindsIt) {
    EnglishAnalyzer analyzer;
    // Lowercased, stop words out, stems in.
    auto tokens = analyze(analyzer, u"The Runners are Running");
    // "The" and "are" are dropped as stop words, which leaves two of the four words. The assertion
    // guards the two index reads below.
    ASSERT_EQ(2u, tokens.size());
    EXPECT_EQ(u"runner", tokens[0].text);
    EXPECT_EQ(u"run", tokens[1].text);

    store::RAMDirectory directory;
    {
        index::IndexWriter writer(&directory, &analyzer, true);
        // The order matters: the first text added becomes document 0, the number checked on the
        // hit.
        for (const char16_t* text : {u"a dog running home", u"cats sleeping"}) {
            document::Document doc;
            doc.add(new document::Field(
                u"body", text, document::Field::StoreYes | document::Field::IndexTokenized));
            writer.addDocument(&doc);
        }
        // The writer is closed before the reader is opened, so that the reader finds both
        // documents in the directory.
        writer.close();
    }
    index::IndexReader* reader = index::IndexReader::open(&directory);
    {
        search::IndexSearcher searcher(reader);
        // The query goes through the same analyzer as the documents, so "runs" becomes the term
        // "run", just as "running" did at indexing. Neither text contains "runs" itself, so the
        // hit depends on stemming on both sides.
        RefGuard<search::Query> query(queryParser::QueryParser::parse(u"runs", u"body", &analyzer));
        search::Hits hits(&searcher, query.get(), nullptr, nullptr);
        ASSERT_EQ(1, hits.length());
        EXPECT_EQ(0, hits.id(0));
    }
    // The inner block has ended by now, so hits, query and searcher are gone before the reader
    // they work on is closed and its reference given up.
    reader->close();
    releaseRef(reader);
}

}  // namespace
}  // namespace analysis
}  // namespace vornix
