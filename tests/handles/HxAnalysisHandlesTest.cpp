// The analysis handles: shared core objects, ownership hand-over, and what they forward.
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/CharTokenizer.h"
#include "vornix/handles/HxFileReader.h"
#include "vornix/handles/HxKeywordAnalyzer.h"
#include "vornix/handles/HxPerFieldAnalyzerWrapper.h"
#include "vornix/handles/HxSimpleAnalyzer.h"
#include "vornix/handles/HxSnowballAnalyzer.h"
#include "vornix/handles/HxSnowballFilter.h"
#include "vornix/handles/HxStandardAnalyzer.h"
#include "vornix/handles/HxStandardTokenizer.h"
#include "vornix/handles/HxStopAnalyzer.h"
#include "vornix/handles/HxStringReader.h"
#include "vornix/handles/HxWhitespaceAnalyzer.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"

namespace {

// Counts the core objects and handles destroyed, and the closes of core tokenizers.
struct Counts {
    // Raised in the destructor of CountingReader, so it shows when the core reader is really freed
    // and not merely when a handle goes.
    int readersDeleted = 0;
    int analyzersDeleted = 0;
    // Kept apart from the core count because a wrapper may free a core analyzer while still
    // holding its handle.
    int analyzerHandlesDeleted = 0;
    // Counts calls and not tokenizers, so a tokenizer closed twice would show as 2.
    int tokenizersClosed = 0;
    int tokenizersDeleted = 0;
};
// Global because the destructors have no other way to report. A test must read it after the scope
// that owns the objects has ended.
Counts counts;

class CountingReader : public vornix::util::StringReader {
  public:
    explicit CountingReader(const TCHAR* text) : vornix::util::StringReader(text) {}
    ~CountingReader() override { ++counts.readersDeleted; }
};

class CountingAnalyzer : public vornix::analysis::Analyzer {
  public:
    // Ignores the field name and splits at whitespace only, which tells it apart from the simple
    // and keyword analyzers in the wrapper tests.
    vornix::analysis::TokenStream* tokenStream(const TCHAR*,
                                               vornix::util::Reader* reader) override {
        return new vornix::analysis::WhitespaceTokenizer(reader);
    }
    ~CountingAnalyzer() override { ++counts.analyzersDeleted; }
};

// Each handle makes its own core analyzer, so the two counters can be compared one to one.
class CountingAnalyzerHandle : public HxAnalyzer {
  public:
    CountingAnalyzerHandle() : HxAnalyzer(new CountingAnalyzer) {}
    ~CountingAnalyzerHandle() override { ++counts.analyzerHandlesDeleted; }
};

class CountingTokenizer : public vornix::analysis::WhitespaceTokenizer {
  public:
    using WhitespaceTokenizer::WhitespaceTokenizer;
    // Counts first and then forwards, so the base class still does its normal closing.
    void close() override {
        ++counts.tokenizersClosed;
        WhitespaceTokenizer::close();
    }
    ~CountingTokenizer() override { ++counts.tokenizersDeleted; }
};

class CountingTokenizerHandle : public HxTokenizer {
  public:
    // The core is built from the inherited reader member, not from the argument, so it reads
    // through a reader that the handle itself holds.
    explicit CountingTokenizerHandle(const HxReader& reader_) : HxTokenizer(reader_) {
        priv->core = new CountingTokenizer(reader.coreReader());
    }
};

class HxAnalysisHandlesTest : public ::testing::Test {
  protected:
    // Starts each test at zero, whatever earlier tests destroyed.
    void SetUp() override { counts = Counts(); }
};

// A plain copy of a token's values. It is needed because next() refills the same token, so kept
// HxToken copies would all show the last one.
struct Tok {
    HxString text;
    int32_t start;
    int32_t end;
    HxString type;
    bool operator==(const Tok& o) const {
        return text == o.text && start == o.start && end == o.end && type == o.type;
    }
};

// Takes the handle by value, so tokenizers and filters can be passed as plain streams. The copy
// shares the core, and the close at the end therefore closes the caller's stream too.
std::vector<Tok> drain(HxTokenStream stream) {
    std::vector<Tok> out;
    HxToken token;
    while (stream.next(token)) {
        out.push_back({token.termText(), token.startOffset(), token.endOffset(), token.type()});
    }
    stream.close();
    return out;
}

std::vector<HxString> texts(const HxAnalyzer& analyzer, const HxString& text,
                            const HxString& field = u"f") {
    // The reader handle stays in scope until the stream has been drained.
    HxStringReader reader(text);
    std::vector<HxString> out;
    for (const Tok& t : drain(analyzer.tokenStream(field, reader))) {
        out.push_back(t.text);
    }
    return out;
}

}  // namespace

TEST_F(HxAnalysisHandlesTest, EmptyTokenAndTokenForwarding) {
    // A default token is already usable: its text is empty, its type is "word" and its increment
    // is 1.
    HxToken empty;
    EXPECT_EQ(empty.termText(), u"");
    EXPECT_EQ(empty.type(), u"word");
    EXPECT_EQ(empty.positionIncrement(), 1);
    HxToken token(u"foo", 2, 5, u"<NUM>");
    token.setPositionIncrement(3);
    EXPECT_EQ(token.toString(), u"(foo,2,5,type=<NUM>,posIncr=3)");
    try {
        // Zero would be the lowest increment accepted. The refusal comes before the value is
        // stored, so the 3 set earlier remains.
        token.setPositionIncrement(-1);
        FAIL() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalArgument);
        EXPECT_STREQ(e.narrowMessage(), "positionIncrement must be >= 0");
    }
    EXPECT_EQ(token.positionIncrement(), 3);
    // The type name handed to the core stays valid after the host's string is gone.
    {
        // The inner block destroys the string before the type is read back. A core token holding a
        // pointer into it would then read freed memory.
        HxString name = u"<MINE>";
        token.setType(name);
    }
    EXPECT_EQ(token.type(), u"<MINE>");
    EXPECT_EQ(token.toString(), u"(foo,2,5,type=<MINE>,posIncr=3)");
}

TEST_F(HxAnalysisHandlesTest, TokenCopiesShareOneCoreToken) {
    HxWhitespaceAnalyzer analyzer;
    HxStringReader reader(u"one two");
    HxTokenStream stream = analyzer.tokenStream(u"f", reader);
    HxToken first;
    // Copying the handle does not copy the token: the stream fills one and the other shows the
    // same text.
    HxToken copy = first;
    ASSERT_TRUE(stream.next(copy));
    EXPECT_EQ(first.termText(), u"one");
    ASSERT_TRUE(stream.next(first));
    EXPECT_EQ(copy.termText(), u"two");
    // "one" and the space take offsets 0 to 3, so "two" starts at 4.
    EXPECT_EQ(copy.startOffset(), 4);
    // A change through one copy detaches its record but keeps the core token shared.
    copy.setType(u"<X>");
    EXPECT_EQ(first.type(), u"<X>");
    EXPECT_FALSE(stream.next(first));
}

TEST_F(HxAnalysisHandlesTest, ReaderCopiesReleaseTheCoreOnceInAnyOrder) {
    // Two orders of deletion, so that neither the first handle nor the last copy is special: the
    // core goes with whichever handle is left.
    for (int order = 0; order < 2; ++order) {
        // SetUp runs once per test and not once per round, so the counts are cleared here.
        counts = Counts();
        // Passing true hands the core reader to the handle, and the test does not delete it.
        HxReader* a = new HxReader(new CountingReader(u"x"), true);
        HxReader* b = new HxReader(*a);
        HxReader* c = new HxReader(*b);
        EXPECT_EQ(a->coreReader(), c->coreReader());
        if (order == 0) {
            delete a;
            delete b;
            EXPECT_EQ(counts.readersDeleted, 0);
            delete c;
        } else {
            delete c;
            delete a;
            EXPECT_EQ(counts.readersDeleted, 0);
            delete b;
        }
        EXPECT_EQ(counts.readersDeleted, 1);
    }
}

TEST_F(HxAnalysisHandlesTest, TokenizerCopiesCloseOnceWhenTheLastGoes) {
    {
        HxReader reader(new CountingReader(u"a b c"), true);
        auto* first = new CountingTokenizerHandle(reader);
        HxTokenizer second(*first);
        // Copies only the stream part of the tokenizer handle. This plainer handle must still keep
        // the core tokenizer and its reader alive.
        HxTokenStream third(second);
        delete first;
        // Two handles remain, so the deletion of the first must not close the stream they share.
        EXPECT_EQ(counts.tokenizersClosed, 0);
        HxToken token;
        EXPECT_TRUE(third.next(token));
        EXPECT_EQ(token.termText(), u"a");
    }
    // All handles are gone by now. One close and one deletion show that the copies did not each
    // clean up.
    EXPECT_EQ(counts.tokenizersClosed, 1);
    EXPECT_EQ(counts.tokenizersDeleted, 1);
    EXPECT_EQ(counts.readersDeleted, 1);
}

TEST_F(HxAnalysisHandlesTest, StandardTokenizerCopyKeepsWorkingAfterTheOriginalGoes) {
    // The reader handle is a temporary that dies with this statement, so the tokenizer has to hold
    // the reader itself.
    HxStandardTokenizer* original = new HxStandardTokenizer(HxStringReader(u"The U.S.A. is"));
    HxStandardTokenizer copy(*original);
    HxToken token;
    ASSERT_TRUE(copy.next(token));
    // The original goes after "The" has been read. The copy goes on from the same position, so the
    // next token starts at offset 4.
    delete original;
    std::vector<Tok> rest;
    while (copy.next(token)) {
        rest.push_back({token.termText(), token.startOffset(), token.endOffset(), token.type()});
    }
    EXPECT_EQ(rest,
              (std::vector<Tok>{{u"U.S.A.", 4, 10, u"<ACRONYM>"}, {u"is", 11, 13, u"<ALPHANUM>"}}));
    copy.close();
    // A closed tokenizer reports the end of the stream and does not go back to its reader.
    EXPECT_FALSE(copy.next(token));
}

TEST_F(HxAnalysisHandlesTest, StandardTokenizerContinuesTextFromItsPosition) {
    HxStandardTokenizer tokenizer(HxStringReader(u"Hi s x"));
    HxToken token;
    ASSERT_TRUE(tokenizer.next(token));
    EXPECT_EQ(token.termText(), u"Hi");
    // The given text is the part taken as already read, and the tokenizer adds the "s" that
    // follows in its input. The end offset 6 agrees with the length of "John's", whereas the "s"
    // of the input ends at 4.
    EXPECT_TRUE(tokenizer.readApostrophe(u"John'", token));
    EXPECT_EQ(token.termText(), u"Hi");  // the text stays; offsets and type change
    EXPECT_EQ(token.startOffset(), 0);
    EXPECT_EQ(token.endOffset(), 6);
    EXPECT_EQ(token.type(), u"<APOSTROPHE>");
    ASSERT_TRUE(tokenizer.next(token));
    EXPECT_EQ(token.termText(), u"x");

    // Braces are needed because parentheses would declare a function. A default HxReader has no
    // core, and the calls below then return false.
    HxStandardTokenizer noCore{HxReader()};
    EXPECT_FALSE(noCore.readAt(u"a@", token));
    EXPECT_FALSE(noCore.next(token));
}

TEST_F(HxAnalysisHandlesTest, ConcreteAnalyzersForwardToTheirCores) {
    // Splits at every character that is not a letter and lowers the case, so the hyphen and the
    // apostrophe vanish.
    EXPECT_EQ(texts(HxSimpleAnalyzer(), u"Mary-Ann's"),
              (std::vector<HxString>{u"mary", u"ann", u"s"}));
    EXPECT_EQ(texts(HxKeywordAnalyzer(), u"AB-12"), (std::vector<HxString>{u"AB-12"}));
    // Lowering the case comes before the stop list, so "The" is dropped as well as "the".
    EXPECT_EQ(texts(HxStopAnalyzer(), u"The Quick and the Dead"),
              (std::vector<HxString>{u"quick", u"dead"}));
    // An empty list means no stop words at all and does not fall back to the English ones.
    EXPECT_EQ(texts(HxStopAnalyzer(HxStringList{}), u"the a"),
              (std::vector<HxString>{u"the", u"a"}));
    // The words of the list are compared as given: "The" never matches the lowered "the", so the
    // word stays.
    EXPECT_EQ(texts(HxStopAnalyzer(HxStringList{u"The"}), u"The end"),
              (std::vector<HxString>{u"the", u"end"}));
    // Both stop words go, and the acronym loses its dots and its capitals.
    EXPECT_EQ(texts(HxStandardAnalyzer(), u"The U.S.A. is"), (std::vector<HxString>{u"usa"}));
    // A list given by the host replaces the default one, so "the" now passes.
    EXPECT_EQ(texts(HxStandardAnalyzer(HxStringList{u"fox"}), u"the fox"),
              (std::vector<HxString>{u"the"}));
    EXPECT_EQ(HxWhitespaceAnalyzer().positionIncrementGap(u"any"), 0);
    EXPECT_EQ(HxStandardAnalyzer().positionIncrementGap(u""), 0);
    HxStringList english = HxStopAnalyzer::englishStopWords();
    ASSERT_EQ(english.size(), 35u);
    EXPECT_EQ(english.front(), u"a");
    EXPECT_EQ(english.back(), u"with");
}

TEST_F(HxAnalysisHandlesTest, StopWordCopiesOutliveTheHostList) {
    // Held by base pointer, so the deletion below relies on the virtual destructor of HxAnalyzer.
    HxAnalyzer* analyzer;
    {
        // The list ends with this block, before any text is analyzed, so the analyzer must have
        // its own copies of the words.
        HxStringList words{u"alpha", u"beta"};
        analyzer = new HxStandardAnalyzer(words);
    }
    HxAnalyzer copy(*analyzer);
    delete analyzer;
    EXPECT_EQ(texts(copy, u"alpha gamma beta"), (std::vector<HxString>{u"gamma"}));
}

TEST_F(HxAnalysisHandlesTest, PerFieldWrapperOwnsTheHandlesAndCoresItTakes) {
    {
        HxPerFieldAnalyzerWrapper wrapper(new CountingAnalyzerHandle);
        wrapper.addAnalyzer(u"title", new HxSimpleAnalyzer);
        auto* replaced = new CountingAnalyzerHandle;
        wrapper.addAnalyzer(u"id", replaced);
        // Adding under a name already in use replaces the earlier entry.
        wrapper.addAnalyzer(u"id", new HxKeywordAnalyzer);
        // The replaced core analyzer goes now; its handle stays with the wrapper.
        EXPECT_EQ(counts.analyzersDeleted, 1);
        EXPECT_EQ(texts(wrapper, u"AB-12 x", u"id"), (std::vector<HxString>{u"AB-12 x"}));
        EXPECT_EQ(texts(wrapper, u"AB-12 x", u"title"), (std::vector<HxString>{u"ab", u"x"}));
        // A field without an entry goes to the default analyzer given at construction.
        EXPECT_EQ(texts(wrapper, u"AB-12 x", u"other"), (std::vector<HxString>{u"AB-12", u"x"}));
        // Both copies share what the wrapper owns, so the handles must survive until the last of
        // the three is gone.
        HxPerFieldAnalyzerWrapper copy(wrapper);
        HxAnalyzer plain(wrapper);
        EXPECT_EQ(counts.analyzerHandlesDeleted, 0);
    }
    // Two counting handles were given, the default and the replaced one. The replaced core was
    // freed earlier, and the default core makes the second.
    EXPECT_EQ(counts.analyzerHandlesDeleted, 2);
    EXPECT_EQ(counts.analyzersDeleted, 2);
}

TEST_F(HxAnalysisHandlesTest, PerFieldWrapperGivenTheSameHandleTwiceFreesItOnce) {
    {
        // One handle serves as the default and for two fields. Replacing "a" with itself must not
        // free the core, since the other entries still use it.
        auto* shared = new CountingAnalyzerHandle;
        HxPerFieldAnalyzerWrapper wrapper(shared);
        wrapper.addAnalyzer(u"a", shared);
        wrapper.addAnalyzer(u"a", shared);
        wrapper.addAnalyzer(u"b", shared);
        EXPECT_EQ(texts(wrapper, u"x y", u"b"), (std::vector<HxString>{u"x", u"y"}));
    }
    EXPECT_EQ(counts.analyzerHandlesDeleted, 1);
    EXPECT_EQ(counts.analyzersDeleted, 1);
}

TEST_F(HxAnalysisHandlesTest, PerFieldWrapperWithoutCoreLeavesAnalyzersToTheHost) {
    HxPerFieldAnalyzerWrapper wrapper(nullptr);
    // This handle lives on the stack, so a wrapper that took it over would delete memory that is
    // not on the heap.
    CountingAnalyzerHandle kept;
    wrapper.addAnalyzer(u"f", &kept);
    EXPECT_EQ(texts(kept, u"a b"), (std::vector<HxString>{u"a", u"b"}));
    // Without a core the wrapper still gives a stream, but one with no tokens.
    EXPECT_TRUE(texts(wrapper, u"a b").empty());
}

TEST_F(HxAnalysisHandlesTest, StringReaderTextOutlivesTheHandleThatMadeIt) {
    HxReader copy;
    {
        // A length of -1 takes the whole text. The handle dies with this block, so the text has to
        // be held by something the copy shares.
        HxStringReader inPlace(u"abc def", -1, false);
        copy = inPlace;
    }
    std::vector<HxString> got;
    for (const Tok& t : drain(HxWhitespaceAnalyzer().tokenStream(u"f", copy))) {
        got.push_back(t.text);
    }
    EXPECT_EQ(got, (std::vector<HxString>{u"abc", u"def"}));
    // The length counts from the start, so 3 stops just before the space.
    HxStringReader prefix(u"abc def", 3);
    std::vector<HxString> first;
    for (const Tok& t : drain(HxWhitespaceAnalyzer().tokenStream(u"f", prefix))) {
        first.push_back(t.text);
    }
    EXPECT_EQ(first, (std::vector<HxString>{u"abc"}));
}

TEST_F(HxAnalysisHandlesTest, FileReaderHandles) {
    try {
        // The file does not exist either, yet the encoding error is the one reported: the name is
        // checked before the file is opened, and "utf8" is not accepted for "UTF-8".
        HxFileReader reader(u"/nonexistent", u"utf8");
        FAIL() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalArgument);
        EXPECT_STREQ(e.narrowMessage(), "Unsupported encoding, use jstreams iconv based instead");
    }
    // Neither this constructor nor tokenStream() fails on a missing file. The error comes with the
    // first next(), so callers must expect it there.
    HxFileReader missing(u"/nonexistent/vornix", u"UTF-8");
    HxToken token;
    HxTokenStream stream = HxSimpleAnalyzer().tokenStream(u"f", missing);
    try {
        stream.next(token);
        FAIL() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        // rfind from position 0 tests for a prefix, which leaves the rest of the message open.
        EXPECT_EQ(
            std::string(e.narrowMessage()).rfind("Could not read file '/nonexistent/vornix'", 0),
            0u);
    }

    std::string path = ::testing::TempDir() + "vornix-hxfilereader.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Holds a two-byte and a four-byte sequence. The second becomes a surrogate pair, which the
    // tokenizer must not split from the x.
    std::fputs("caf\xC3\xA9 \xF0\x9D\x90\x80x", f);
    std::fclose(f);
    HxReader copy;
    {
        HxFileReader reader(hxFromUtf8(path), u"UTF-8");
        copy = reader;
        EXPECT_EQ(copy.coreReader(), reader.coreReader());
    }
    std::vector<HxString> got;
    for (const Tok& t : drain(HxWhitespaceAnalyzer().tokenStream(u"f", copy))) {
        got.push_back(t.text);
    }
    EXPECT_EQ(got, (std::vector<HxString>{u"caf\u00E9", u"\U0001D400x"}));
    std::remove(path.c_str());
}

TEST_F(HxAnalysisHandlesTest, StemmingAnalyzersAndTheStemFilter) {
    // "The" and "are" fall to the stop list, and the other words are lowered before stemming.
    EXPECT_EQ(texts(HxEnglishAnalyzer(), u"The Runners are RUNNING"),
              (std::vector<HxString>{u"runner", u"run"}));
    // "Die" stays, so this analyzer drops no stop words unless it is given some.
    EXPECT_EQ(texts(HxSnowballAnalyzer("german"), u"Die Häuser"),
              (std::vector<HxString>{u"die", u"haus"}));
    EXPECT_THROW(HxSnowballAnalyzer("klingon"), KavrelError);
    // The filter over a stream the host made: the input handle may go first.
    HxStringReader reader(u"connected ponies");
    // Optional, so that the filter can be built inside the block and outlive the stream handle it
    // was made from.
    std::optional<HxSnowballFilter> stems;
    {
        HxTokenStream words = HxWhitespaceAnalyzer().tokenStream(u"f", reader);
        stems.emplace(words, "english");
    }
    std::vector<HxString> got;
    for (const Tok& t : drain(*stems)) {
        got.push_back(t.text);
    }
    // Stems need not be words: "ponies" becomes "poni".
    EXPECT_EQ(got, (std::vector<HxString>{u"connect", u"poni"}));
}
