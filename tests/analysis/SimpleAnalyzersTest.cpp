// The character tokenizers, the case and stop filters and the simple analyzers.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/TokenList.h"
#include "vornix/analysis/CharTokenizer.h"
#include "vornix/analysis/KeywordAnalyzer.h"
#include "vornix/analysis/KeywordTokenizer.h"
#include "vornix/analysis/LowerCaseFilter.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/StopAnalyzer.h"
#include "vornix/analysis/StopFilter.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"

using namespace vornix::analysis;
using vornix::testsupport::analyze;
using vornix::testsupport::drain;
using vornix::testsupport::TokenRecord;
using vornix::util::StringReader;

namespace {

// The record expected from the character and keyword tokenizers: type "word" and position
// increment 1. `end` is exclusive, so "quick" at 4 ends at 9.
TokenRecord word(const std::u16string& text, int32_t start, int32_t end) {
    return {text, start, end, u"word", 1};
}

// One row of the table below. The analyzer is borrowed from the test's local variables and must
// outlive the row.
struct AnalyzerCase {
    const char* name;
    Analyzer* analyzer;
    std::u16string text;
    std::vector<TokenRecord> tokens;
};

}  // namespace

TEST(SimpleAnalyzersTest, YieldTextOffsetsTypeAndIncrement) {
    WhitespaceAnalyzer whitespace;
    SimpleAnalyzer simple;
    StopAnalyzer stop;
    KeywordAnalyzer keyword;
    // Stop lists end with a null pointer. The capital in "The" matters: words are lowercased
    // before the lookup, so this entry matches nothing and "the" survives in the case that uses
    // it.
    const TCHAR* own[] = {u"foo", u"The", nullptr};
    StopAnalyzer ownStop(own);
    // A list holding just the terminator gives an empty stop set, unlike the default constructor,
    // which brings the English words.
    const TCHAR* none[] = {nullptr};
    StopAnalyzer emptyStop(none);
    // Offsets count units of the original text, not of what is left after filtering. In "The Quick
    // and the Dead" the second token is "dead" at 18 to 22, and its increment stays 1 although two
    // words before it were dropped.
    const AnalyzerCase cases[] = {
        {"whitespace keeps case and punctuation",
         &whitespace,
         u"The quick  brown",
         {word(u"The", 0, 3), word(u"quick", 4, 9), word(u"brown", 11, 16)}},
        {"whitespace over tabs and line breaks",
         &whitespace,
         u"\ta,b\r\nc. ",
         {word(u"a,b", 1, 4), word(u"c.", 6, 8)}},
        {"simple drops digits and punctuation",
         &simple,
         u"Mary-Ann's 2 DOGS",
         {word(u"mary", 0, 4), word(u"ann", 5, 8), word(u"s", 9, 10), word(u"dogs", 13, 17)}},
        {"simple lowercases beyond ASCII",
         &simple,
         u"\u00C9T\u00C9 \u0130",
         {word(u"\u00E9t\u00E9", 0, 3), word(u"i", 4, 5)}},
        {"stop removes without a trace",
         &stop,
         u"The Quick and the Dead",
         {word(u"quick", 4, 9), word(u"dead", 18, 22)}},
        {"stop: s and t are stop words", &stop, u"don't", {word(u"don", 0, 3)}},
        {"own stop list compares exact lowered text",
         &ownStop,
         u"The foo bar",
         {word(u"the", 0, 3), word(u"bar", 8, 11)}},
        {"empty stop list removes nothing",
         &emptyStop,
         u"the a",
         {word(u"the", 0, 3), word(u"a", 4, 5)}},
        {"keyword keeps everything", &keyword, u" AB-12 x", {word(u" AB-12 x", 0, 8)}},
        {"keyword on empty input gives one empty token", &keyword, u"", {word(u"", 0, 0)}},
        {"character tokenizers on empty input give nothing", &simple, u"", {}},
        {"only separators give nothing", &whitespace, u"  \n ", {}},
    };
    for (const AnalyzerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows share one analyzer, so it also has to start afresh on each new text.
        EXPECT_EQ(analyze(*c.analyzer, c.text), c.tokens);
    }
}

TEST(SimpleAnalyzersTest, LongRunsSplitInto255UnitTokensAcrossChunks) {
    // 300 letters after 1000 spaces: the run straddles the reader's 1024-unit chunks.
    std::u16string text(1000, u' ');
    // The run covers units 1000 to 1300, so 24 letters lie before the chunk boundary at 1024 and
    // 276 after it.
    text += std::u16string(300, u'x');
    StringReader reader(text.c_str());
    LetterTokenizer tokenizer(&reader);
    std::vector<TokenRecord> tokens = drain(&tokenizer);
    // ASSERT, because the lines below index both tokens.
    ASSERT_EQ(tokens.size(), 2u);
    // The first token is cut at 255 units, not at the chunk boundary. The second takes the other
    // 300 - 255 = 45 and starts at 1255, exactly where the first ended, so no unit is lost or
    // repeated.
    EXPECT_EQ(tokens[0], word(std::u16string(255, u'x'), 1000, 1255));
    EXPECT_EQ(tokens[1], word(std::u16string(45, u'x'), 1255, 1300));
}

TEST(SimpleAnalyzersTest, KeywordTokenizerTakesLongInputWhole) {
    std::u16string text;
    for (int i = 0; i < 10000; ++i) {
        // The alphabet repeats every 26 units, and 1024 leaves a remainder of 10 when divided by
        // 26, so a chunk dropped, repeated or put in the wrong place would change the text.
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    KeywordAnalyzer keyword;
    std::vector<TokenRecord> tokens = analyze(keyword, text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], word(text, 0, 10000));
}

TEST(SimpleAnalyzersTest, KeywordTokenizerGrowsTheTokenBufferGeometrically) {
    // Growing by one chunk at a time would reallocate some 4000 times over a megabyte.
    std::u16string text(1 << 20, u'k');
    StringReader reader(text.c_str());
    KeywordTokenizer tokenizer(&reader);
    Token token;
    ASSERT_TRUE(tokenizer.next(&token));
    EXPECT_EQ(token.termTextLength(), 1 << 20);
    // The buffer may hold fewer than 2097154 units, twice the text plus 2. That leaves room for
    // doubling, but not for growth that overshoots further.
    EXPECT_LT(token.bufferLength(), 2u * (1u << 20) + 2);
    // The single token took the whole input, so nothing is left for a second call.
    EXPECT_FALSE(tokenizer.next(&token));
}

TEST(SimpleAnalyzersTest, LowerCaseFoldsEveryAsciiUnitAtEveryPlace) {
    // Each ASCII unit at each place of a text of up to nine units, the rest upper-case
    // letters, some texts with a non-ASCII unit after it: texts are folded four units at a
    // time while they are ASCII, the rest one by one.
    Token token;
    // Starts at 1 because a zero unit would end the text.
    for (char16_t unit = 1; unit < 0x80; ++unit) {
        // Nine units make two full groups of four and one left over, so the unit under test falls
        // on each place in a group and in the remainder.
        for (size_t length = 1; length <= 9; ++length) {
            for (size_t at = 0; at < length; ++at) {
                for (bool accented : {false, true}) {
                    std::u16string text(length, u'Q');
                    text[at] = unit;
                    // At the last place no unit follows, so the accented round repeats the plain
                    // one there.
                    if (accented && at + 1 < length) {
                        text[at + 1] = u'\u00C9';
                    }
                    std::u16string expected;
                    for (char16_t c : text) {
                        // Only A to Z move, by 0x20: 'A' (0x41) becomes 'a' (0x61), while the
                        // neighbours '@' (0x40) and '[' (0x5B) must stay as they are.
                        expected.push_back(c >= u'A' && c <= u'Z' ? c + 0x20
                                           : c == u'\u00C9'       ? u'\u00E9'
                                                                  : c);
                    }
                    token.setTermText(text.c_str(), static_cast<int32_t>(text.size()));
                    LowerCaseFilter::fold(&token);
                    // The text is read back with its original length, since folding must not
                    // change the number of units.
                    ASSERT_EQ(std::u16string(token.termText(), text.size()), expected)
                        << "unit " << static_cast<int>(unit) << " at " << at << " of " << length;
                }
            }
        }
    }
}

TEST(SimpleAnalyzersTest, LowerCaseFilterFoldsAndKeepsLength) {
    StringReader reader(u"STRA\u00DFE \u00B5 \u039F\u03A3\u03C2 \u2160");
    LowerCaseFilter filter(new WhitespaceTokenizer(&reader), true);
    std::vector<TokenRecord> tokens = drain(&filter);
    ASSERT_EQ(tokens.size(), 4u);
    // The sharp s folds to a single s here rather than to two, so the word keeps its six units and
    // still matches its offsets 0 to 6.
    EXPECT_EQ(tokens[0], word(u"stra\u0073e", 0, 6));
    // Folding goes further than lowercasing: the micro sign becomes the Greek letter mu, and in
    // the next token the final sigma becomes the ordinary one.
    EXPECT_EQ(tokens[1].text, u"\u03BC");
    EXPECT_EQ(tokens[2].text, u"\u03BF\u03C3\u03C3");
    EXPECT_EQ(tokens[3].text, u"\u2170");
}

TEST(SimpleAnalyzersTest, TokenizersReturnFalseOnceTheirInputIsGone) {
    StringReader reader(u"one two");
    WhitespaceTokenizer whitespace(&reader);
    KeywordTokenizer keyword(&reader);
    // The casts give both pointers one type, which the braced list needs.
    for (Tokenizer* tokenizer :
         {static_cast<Tokenizer*>(&whitespace), static_cast<Tokenizer*>(&keyword)}) {
        tokenizer->close();
        Token token;
        // Neither tokenizer has read anything yet, so "one two" is still waiting and the false
        // comes from close() alone. The second close() then checks that closing again does no
        // harm.
        EXPECT_FALSE(tokenizer->next(&token));
        tokenizer->close();
    }
}

TEST(SimpleAnalyzersTest, ClosingAFilterTwiceIsHarmless) {
    StringReader reader(u"a b");
    StopAnalyzer analyzer;
    TokenStream* stream = analyzer.tokenStream(u"f", &reader);
    Token token;
    // "a" is a stop word, so this first call passes over it and returns "b".
    ASSERT_TRUE(stream->next(&token));
    stream->close();
    stream->close();
    EXPECT_FALSE(stream->next(&token));
    // Closing does not give up the reference: it is released once, however often the stream was
    // closed.
    vornix::releaseRef(stream);
}

TEST(SimpleAnalyzersTest, ReusedTokenIsOverwrittenWhole) {
    StringReader reader(u"ab c");
    WhitespaceTokenizer tokenizer(&reader);
    // The token starts with a longer text, another type and, below, another increment, so anything
    // the tokenizer fails to overwrite shows up.
    Token token(u"previous-long-text", 7, 9, u"<NUM>");
    token.setPositionIncrement(4);
    ASSERT_TRUE(tokenizer.next(&token));
    // Read up to the terminating zero, not by length, so the tokenizer must also have ended the
    // shorter text; otherwise the tail of the old one would follow "ab".
    EXPECT_EQ(std::u16string(token.termText()), u"ab");
    EXPECT_EQ(token.termTextLength(), 2);
    EXPECT_EQ(std::u16string(token.type()), u"word");
    EXPECT_EQ(token.positionIncrement(), 1);
}

TEST(SimpleAnalyzersTest, EnglishStopWordsAreTheFixed35) {
    int32_t count = 0;
    // The array has no stored length; a null pointer ends it.
    while (englishStopWords[count] != nullptr) {
        ++count;
    }
    // ASSERT, so that a shorter list is never indexed at 34 below.
    ASSERT_EQ(count, 35);
    EXPECT_EQ(std::u16string(englishStopWords[0]), u"a");
    EXPECT_EQ(std::u16string(englishStopWords[24]), u"the");
    EXPECT_EQ(std::u16string(englishStopWords[34]), u"with");
}

TEST(SimpleAnalyzersTest, StopSetFindsExactlyItsWords) {
    const std::u16string longWord(40, u'w');
    StopSet set;
    // "the" goes in twice, so five inserts leave four words. Inside this loop `word` is the
    // variable and hides the helper function of that name.
    for (const TCHAR* word : {u"the", u"a", u"\u00E9t\u00E9", u"the", longWord.c_str()}) {
        set.insert(word);
    }
    EXPECT_EQ(set.size(), 4u);
    struct Case {
        std::u16string text;
        bool stopped;
    };
    // The misses sit close to the hits: a changed last unit, a prefix, one unit too many, another
    // case, and the empty text.
    const Case cases[] = {
        {u"the", true},     {u"a", true},   {u"\u00E9t\u00E9", true}, {longWord, true},
        {u"tha", false},    {u"th", false}, {u"thee", false},         {u"The", false},
        {u"", false},       {u"b", false},  {u"\u00E9t", false},      {longWord + u"w", false},
        {u"\u0161", false},  // same low six bits as 'a' (U+0061)
    };
    for (const Case& c : cases) {
        // Narrowing keeps only the low byte of each unit, which is enough for a label: U+0161
        // prints as 'a'.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // The length is passed along, so "th" and "thee" must be told from "the" by length as well
        // as by content.
        EXPECT_EQ(set.contains(c.text.c_str(), static_cast<int32_t>(c.text.size())), c.stopped);
    }
}
