// The handles that make results readable: the highlighter and the suggester.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "vornix/vornix.h"

namespace {

// Builds one small index per test and checks the marked text and the corrected queries worked out
// from it. SetUp adds three documents with a stored body, numbers 0 to 2, then number 3, whose
// field is indexed but not stored, and closes the writer so that each test can open a reader. The
// highlighter and the suggester both work on that open reader, and the tests address documents by
// number, so the order of the additions matters.
class ResultHandlesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = scratch.widePath() + u"/index";
        HxIndexWriter writer(folder, HxStandardAnalyzer(), true);
        const HxString texts[] = {u"The kernel keeps memory pages", u"Roses in the garden",
                                  u"Memory barriers order kernel writes"};
        for (const HxString& text : texts) {
            HxDocument doc;
            doc.add(new HxField(u"body", text, HxField::StoreYes | HxField::IndexTokenized));
            writer.addDocument(doc, writer.getAnalyzer());
        }
        // Here doc is the fixture's member again; the loop above had a local one of the same name.
        doc.add(new HxField(u"hidden", u"kernel", HxField::StoreNo | HxField::IndexTokenized));
        writer.addDocument(doc, writer.getAnalyzer());
        writer.close();
    }

    vornix::testsupport::ScratchFolder scratch;
    HxString folder;
    HxDocument doc;
};

TEST_F(ResultHandlesTest, HighlighterGivesSpansAsOffsetsAndMarkedText) {
    HxStandardAnalyzer analyzer;
    std::unique_ptr<HxQuery> query(HxQueryParser::parse(u"kern* memory", u"body", analyzer));
    HxIndexReader reader = HxIndexReader::open(folder);
    HxHighlighter highlighter(*query, reader, analyzer);
    std::vector<HxHighlightFragment> fragments;
    ASSERT_EQ(HxHighlighter::Matched, highlighter.fragments(0, u"body", fragments));
    ASSERT_EQ(1u, fragments.size());
    // This reference points into the vector, so it must not be used once a later call has filled
    // the vector again.
    const HxHighlightFragment& f = fragments[0];
    EXPECT_EQ(u"The kernel keeps memory pages", f.text);
    ASSERT_EQ(2u, f.spans.size());
    // Spans are offsets into the fragment's text: kernel starts at 4 and memory at 17, and both
    // words have 6 letters. The prefix kern* marks the whole word, not just its first four
    // letters.
    EXPECT_EQ(u"kernel", f.text.substr(size_t(f.spans[0].start), 6));
    EXPECT_EQ(u"memory", f.text.substr(size_t(f.spans[1].start), 6));
    EXPECT_EQ(u"The <b>kernel</b> keeps <b>memory</b> pages", highlighter.markedText(fragments));
    highlighter.setMarkers(u"[", u"]");
    // Matching ignores case but the text keeps its own, so the capital M stays. The new markers
    // apply from this call on.
    EXPECT_EQ(u"[Memory] barriers order [kernel] writes", highlighter.highlight(2, u"body"));
    EXPECT_EQ(HxHighlighter::NoMatch, highlighter.fragments(1, u"body", fragments));
    // Two different reasons for an empty result: document 1 has text but no match, document 3 has
    // the word but no stored text to mark. The highlight call reduces the latter to an empty
    // string.
    EXPECT_EQ(HxHighlighter::FieldNotStored, highlighter.fragments(3, u"hidden", fragments));
    EXPECT_EQ(u"", highlighter.highlight(3, u"hidden"));
    reader.close();
}

TEST_F(ResultHandlesTest, SuggesterCorrectsTheUnknownWordsOfAQuery) {
    HxStandardAnalyzer analyzer;
    HxIndexReader reader = HxIndexReader::open(folder);
    HxSuggester suggester(reader, analyzer);
    // The operator AND is passed through as it is, and the misspelt words are replaced by words of
    // the index in lower case.
    EXPECT_EQ(u"kernel AND memory", suggester.suggestQuery(u"kernle AND Memroy", {u"body"}));
    EXPECT_EQ(u"roses garden", suggester.suggestQuery(u"roses garden", {u"body"}));
    int32_t docFreq = 0;
    EXPECT_EQ(u"memory", suggester.suggestTerm(u"body", u"memmory", &docFreq));
    // The word occurs in documents 0 and 2, hence 2.
    EXPECT_EQ(2, docFreq);
    reader.close();
}

}  // namespace
