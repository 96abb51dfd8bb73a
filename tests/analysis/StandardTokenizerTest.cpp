// The standard tokenizer's token types, its limits, and the standard filter and analyzer.
#include "vornix/analysis/standard/StandardTokenizer.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/TestSeed.h"
#include "support/TokenList.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/analysis/standard/StandardFilter.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/FileReader.h"

using namespace vornix::analysis;
using namespace vornix::analysis::standard;
using vornix::testsupport::analyze;
using vornix::testsupport::drain;
using vornix::testsupport::TokenRecord;
using vornix::util::StringReader;

namespace {

// Builds an expected record with the position increment fixed at 1, so comparing whole records
// also checks that the tokens leave no position gap.
TokenRecord tok(const std::u16string& text, int32_t start, int32_t end, const TCHAR* type) {
    return {text, start, end, type, 1};
}

// The type names are spelled out here and not taken from the tokenizer, so a changed name makes
// the tests fail.
const TCHAR* const Alnum = u"<ALPHANUM>";
const TCHAR* const Apos = u"<APOSTROPHE>";
const TCHAR* const Acro = u"<ACRONYM>";
const TCHAR* const Comp = u"<COMPANY>";
const TCHAR* const Email = u"<EMAIL>";
const TCHAR* const Host = u"<HOST>";
const TCHAR* const Num = u"<NUM>";
const TCHAR* const Cjk = u"<CJK>";
const TCHAR* const Unknown = u"<UNKNOWN>";

// Reader and tokenizer live only for this call, while the caller's text outlives both. The length
// is passed on, so the end of the text does not depend on a terminator.
std::vector<TokenRecord> tokenize(const std::u16string& text) {
    StringReader reader(text.c_str(), static_cast<int32_t>(text.size()));
    StandardTokenizer tokenizer(&reader);
    return drain(&tokenizer);
}

struct TokenizeCase {
    std::u16string text;
    std::vector<TokenRecord> tokens;
};

void expectTokens(const std::vector<TokenizeCase>& cases) {
    for (const TokenizeCase& c : cases) {
        // Narrowing each unit to a char keeps ASCII texts readable in the trace; units beyond that
        // lose their upper bits, which affects the message and not the comparison.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(tokenize(c.text), c.tokens);
    }
}

}  // namespace

// Trailing dots belong to no token, so "word.." ends at 4, yet an acronym keeps its last dot. In
// "abc-123" the hyphen only separates: the number starts at 4 without a sign.
TEST(StandardTokenizerTest, WordsAndAlphanumerics) {
    expectTokens({
        {u"The U.S.A. is",
         {tok(u"The", 0, 3, Alnum), tok(u"U.S.A.", 4, 10, Acro), tok(u"is", 11, 13, Alnum)}},
        {u"abc-123", {tok(u"abc", 0, 3, Alnum), tok(u"123", 4, 7, Num)}},
        {u"_x9 B2B", {tok(u"_x9", 0, 3, Alnum), tok(u"B2B", 4, 7, Alnum)}},
        {u"word..", {tok(u"word", 0, 4, Alnum)}},
        {u"word. next", {tok(u"word", 0, 4, Alnum), tok(u"next", 6, 10, Alnum)}},
        {u"end.", {tok(u"end", 0, 3, Alnum)}},
        {u"  \t\n", {}},
        {u"", {}},
        {u"!?;", {}},
    });
}

TEST(StandardTokenizerTest, DottedWordsAcronymsAndUnknown) {
    expectTokens({
        {u"abc.defghij.klm", {tok(u"abc.defghij.klm", 0, 15, Unknown)}},
        {u"I.B.M. x", {tok(u"I.B.M.", 0, 6, Acro), tok(u"x", 7, 8, Alnum)}},
        {u"www.example.com.", {tok(u"www.example.com", 0, 15, Unknown)}},
        {u"a.b-c", {tok(u"a.b-c", 0, 5, Unknown)}},
        {u"a.b--c", {tok(u"a.b", 0, 3, Unknown), tok(u"c", 5, 6, Alnum)}},
    });
}

// A second apostrophe ends the token, so "O'Reilly's" leaves an "s" at 9. An '@' alone does not
// make an e-mail type: "john@example" is typed as a company, but a dot or a digit after the '@',
// as in "john@host9", gives the e-mail type. In "a.@b" the text has three units, so the end is 3
// although the "b" itself lies at 3 to 4.
TEST(StandardTokenizerTest, ApostrophesCompaniesAndEmail) {
    expectTokens({
        {u"John's", {tok(u"John's", 0, 6, Apos)}},
        {u"O'Reilly's", {tok(u"O'Reilly", 0, 8, Apos), tok(u"s", 9, 10, Alnum)}},
        {u"rock' roll", {tok(u"rock", 0, 4, Alnum), tok(u"roll", 6, 10, Alnum)}},
        {u"AT&T", {tok(u"AT&T", 0, 4, Comp)}},
        {u"AT& T", {tok(u"AT", 0, 2, Alnum), tok(u"T", 4, 5, Alnum)}},
        {u"AT&-T", {tok(u"AT&", 0, 3, Comp), tok(u"T", 4, 5, Alnum)}},
        {u"john@example.com", {tok(u"john@example.com", 0, 16, Email)}},
        {u"john@example", {tok(u"john@example", 0, 12, Comp)}},
        {u"john@host9 x", {tok(u"john@host9", 0, 10, Email), tok(u"x", 11, 12, Alnum)}},
        {u"x@y.com.", {tok(u"x@y.com", 0, 7, Email)}},
        // The dot before '@' is dropped; the end offset follows the text.
        {u"a.@b", {tok(u"a@b", 0, 3, Comp)}},
    });
}

// Only the hyphen directly before a digit is a sign, so "--5" gives "-5" starting at 1. Several
// dots between numbers make a host, but in "1.2.x" the scan settles for the number "1.2", and "x"
// starts a token of its own at 4.
TEST(StandardTokenizerTest, NumbersAndHosts) {
    expectTokens({
        {u"192.168.0.1", {tok(u"192.168.0.1", 0, 11, Host)}},
        {u"3.14", {tok(u"3.14", 0, 4, Num)}},
        {u"-12", {tok(u"-12", 0, 3, Num)}},
        {u"12.", {tok(u"12", 0, 2, Num)}},
        {u"12.a", {tok(u"12", 0, 2, Num), tok(u"a", 3, 4, Alnum)}},
        {u"-", {}},
        {u".", {}},
        {u"--5", {tok(u"-5", 1, 3, Num)}},
        {u"1.2.x", {tok(u"1.2", 0, 3, Num), tok(u"x", 4, 5, Alnum)}},
        {u"7 \u00B2", {tok(u"7", 0, 1, Num), tok(u"\u00B2", 2, 3, Num)}},
    });
}

// In the last case U+1D400 takes two UTF-16 units, 1 to 3, so "y" starts at 3 and not at 2.
TEST(StandardTokenizerTest, EastAsianText) {
    expectTokens({
        // Ideographs are letters: read together with touching letters.
        {u"\u4E2D\u6587abc", {tok(u"\u4E2D\u6587abc", 0, 5, Alnum)}},
        {u"\u3300\u3301", {tok(u"\u3300\u3301", 0, 2, Cjk)}},
        // The character ending a symbol run starts the next token (issue 3).
        {u"\u3300\u3301abc", {tok(u"\u3300\u3301", 0, 2, Cjk), tok(u"abc", 2, 5, Alnum)}},
        {u"\u3300-5", {tok(u"\u3300", 0, 1, Cjk), tok(u"-5", 1, 3, Num)}},
        // Surrogate units are no letters: a character beyond U+FFFF separates words.
        {u"x\U0001D400y", {tok(u"x", 0, 1, Alnum), tok(u"y", 3, 4, Alnum)}},
    });
}

// For 300 letters the sum is 255 in the first token, one dropped at offset 255, and 44 in the
// second token from 256 to 300.
TEST(StandardTokenizerTest, LongWordsStopAt255Units) {
    std::u16string letters(300, u'a');
    expectTokens({
        // The 256th letter stops the scan and belongs to no token.
        {letters,
         {tok(std::u16string(255, u'a'), 0, 255, Alnum),
          tok(std::u16string(44, u'a'), 256, 300, Alnum)}},
    });
    std::u16string digits(600, u'7');
    // The exact split of the digits is left open here. Fixed are the length of the first token,
    // the limit for the others, and that each token's offsets span as many units as its text has.
    std::vector<TokenRecord> tokens = tokenize(digits);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens[0].text.size(), 255u);
    for (const TokenRecord& t : tokens) {
        EXPECT_LE(t.text.size(), 255u);
        EXPECT_EQ(t.end - t.start, static_cast<int32_t>(t.text.size()));
    }
    // A very long dotted name never overruns the token buffer.
    std::u16string dotted;
    // 400 times three units make 1200 units without a space, far more than one token may hold.
    for (int i = 0; i < 400; ++i) {
        dotted += u"ab.";
    }
    for (const TokenRecord& t : tokenize(dotted)) {
        EXPECT_LE(t.text.size(), 255u);
    }
}

TEST(StandardTokenizerTest, OffsetsStayRightPastThePushBackWindow) {
    std::u16string text;
    std::vector<TokenRecord> expected;
    // Each round appends three pieces of five units, so round 0 has its tokens at 0, 5 and 10, and
    // round 1 at 15, 20 and 25. The start is read before the piece is appended. In all that gives
    // 900 tokens over 4500 units; an offset lost in one push-back would shift the tokens after it.
    for (int i = 0; i < 300; ++i) {
        int32_t start = static_cast<int32_t>(text.size());
        text += u"U.S. ";
        expected.push_back(tok(u"U.S.", start, start + 4, Acro));
        start = static_cast<int32_t>(text.size());
        text += u"x1.5 ";
        expected.push_back(tok(u"x1.5", start, start + 4, Unknown));
        start = static_cast<int32_t>(text.size());
        text += u"-3.5\n";
        expected.push_back(tok(u"-3.5", start, start + 4, Num));
    }
    EXPECT_EQ(tokenize(text), expected);
}

TEST(StandardTokenizerTest, ClosedTokenizerReturnsFalse) {
    StringReader reader(u"one two");
    StandardTokenizer tokenizer(&reader);
    Token token;
    ASSERT_TRUE(tokenizer.next(&token));
    tokenizer.close();
    // "two" is still unread at this point, so the false result comes from closing and not from the
    // end of the text.
    EXPECT_FALSE(tokenizer.next(&token));
}

// The filter shortens the text but leaves the offsets on the source: "John's" becomes "John" and
// still ends at 6, and "U.S.A." becomes "USA" with 0 to 6. "a.b.c" keeps its dots because its type
// is not the acronym one.
TEST(StandardFilterTest, CutsPossessiveAndAcronymDots) {
    struct Case {
        std::u16string text;
        std::vector<TokenRecord> tokens;
    };
    const Case cases[] = {
        {u"John's", {tok(u"John", 0, 6, Apos)}},       {u"JOHN'S", {tok(u"JOHN", 0, 6, Apos)}},
        {u"O'Reilly", {tok(u"O'Reilly", 0, 8, Apos)}}, {u"U.S.A.", {tok(u"USA", 0, 6, Acro)}},
        {u"a.b.c", {tok(u"a.b.c", 0, 5, Unknown)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        StringReader reader(c.text.c_str());
        // The filter is declared after the reader, so it is destroyed first and the tokenizer
        // inside it never outlives the text source.
        StandardFilter filter(new StandardTokenizer(&reader), true);
        EXPECT_EQ(drain(&filter), c.tokens);
    }
}

TEST(StandardAnalyzerTest, ChainsFilterFoldingAndStopWords) {
    StandardAnalyzer analyzer;
    EXPECT_EQ(analyze(analyzer, u"The U.S.A. is"),
              (std::vector<TokenRecord>{tok(u"usa", 4, 10, Acro)}));
    // "and" at 11 to 14 is dropped, yet "at&t" is expected with increment 1: removed stop words
    // leave no gap in the positions, only in the offsets.
    EXPECT_EQ(analyze(analyzer, u"John's DOG and AT&T"),
              (std::vector<TokenRecord>{tok(u"john", 0, 6, Apos), tok(u"dog", 7, 10, Alnum),
                                        tok(u"at&t", 15, 19, Comp)}));
    // The null pointer ends the list. A list given here replaces the default one, which is why
    // "the" now comes through and "fox" does not.
    const TCHAR* fox[] = {u"fox", nullptr};
    StandardAnalyzer foxOnly(fox);
    EXPECT_EQ(analyze(foxOnly, u"the fox"), (std::vector<TokenRecord>{tok(u"the", 0, 3, Alnum)}));
    EXPECT_EQ(analyzer.positionIncrementGap(u"any"), 0);
}

TEST(StandardTokenizerTest, FileReaderYieldsTheSameTokensAsAStringReader) {
    // The buffered file stream only resets within its marked window; the scanner's
    // push-back must stay inside it over a long mixed text.
    const char* pieces[] = {"The U.S.A. ",
                            "john@example.com ",
                            "AT&T ",
                            "O'Reilly's ",
                            "192.168.0.1 ",
                            "3.14 ",
                            "-12 ",
                            "word.. ",
                            "abc.def.ghi ",
                            "\xE3\x8C\x80\xE3\x8C\x81x ",
                            "\xC3\xA9t\xC3\xA9\n"};
    std::string utf8;
    std::u16string text;
    for (int i = 0; i < 700; ++i) {
        const char* piece = pieces[i % 11];
        utf8 += piece;
    }
    // The in-memory side is decoded here by hand, not by the decoder under test.
    for (size_t i = 0; i < utf8.size();) {
        // The unsigned cast matters where char is signed: bytes from 0x80 up would be negative
        // there and pass the ASCII test below.
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            text.push_back(b);
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            // For example, the bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
            text.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
            i += 2;
        } else {
            // The pieces hold no four-byte sequences, so what is left here has three bytes: E3 8C
            // 80 gives 0x3000 | 0x300 | 0 = 0x3300.
            text.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) |
                                                 (utf8[i + 2] & 0x3F)));
            i += 3;
        }
    }
    // The process id keeps test processes that run at the same time from sharing a file.
    std::string path = ::testing::TempDir() + "vornix-standard-" + std::to_string(::getpid());
    // Binary mode keeps the newline bytes as they are, since a translated line end would shift the
    // offsets.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fclose(f);
    // Declared outside the block so that the records outlive the reader, which is gone before the
    // file is removed.
    std::vector<TokenRecord> fromFile;
    {
        vornix::util::FileReader reader(path.c_str(), "UTF-8", 100);
        StandardTokenizer tokenizer(&reader);
        fromFile = drain(&tokenizer);
    }
    std::remove(path.c_str());
    std::vector<TokenRecord> fromText = tokenize(text);
    // Guards against both sides stopping early in the same way, which the equality alone would not
    // show. Each of the 700 pieces yields at least one token and some yield two.
    EXPECT_GT(fromText.size(), 700u);
    EXPECT_EQ(fromFile, fromText);
}

TEST(StandardTokenizerTest, RandomTextKeepsTheTokenInvariants) {
    // Seeded random texts over the characters that steer the scanner. Every token is a
    // piece of the source at its offsets (but see '@' below), at most 255 units, of a known type;
    // reading the same text from a file (a buffered stream that only resets within its window)
    // gives the same tokens.
    const char16_t alphabet[] = {u'a',      u'Z',      u'q',      u'1', u'9',     u'.',  u'-',
                                 u'\'',     u'&',      u'@',      u'_', u' ',     u'\n', u'\u3300',
                                 u'\u4E00', u'\u00E9', u'\u00B2', u',', u'\u3042'};
    // Held as strings so that std::find compares characters and not pointers.
    const std::vector<std::u16string> types = {Alnum, Apos, Acro, Comp,   Email,
                                               Host,  Num,  Cjk,  Unknown};
    std::string path =
        ::testing::TempDir() + "vornix-standard-random-" + std::to_string(::getpid());
    for (uint32_t round : vornix::testsupport::testSeeds(1, 40)) {
        const vornix::testsupport::TestSeed seed(round);
        std::mt19937 random(seed.value);
        std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) / sizeof(alphabet[0]) - 1);
        // Seeds divisible by four draw runs of up to 400 units, enough to pass the 255 limit with
        // one repeated character; the others stay at 12 or fewer.
        std::uniform_int_distribution<int> runLength(1, seed.value % 4 == 0 ? 400 : 12);
        std::u16string text;
        while (text.size() < 3000) {
            char16_t ch = alphabet[pick(random)];
            // The first draw decides whether to repeat, the second how often. With a limit of 12
            // the draws 3, 6, 9 and 12 lead to a run, so about one pick in three is repeated. The
            // last run may carry the text beyond 3000 units.
            text.append(static_cast<size_t>(runLength(random)) % 3 == 0 ? runLength(random) : 1,
                        ch);
        }
        std::vector<TokenRecord> tokens = tokenize(text);
        for (const TokenRecord& t : tokens) {
            ASSERT_LE(t.text.size(), 255u);
            // The bounds are checked before the comparison below, because compare throws when the
            // start lies past the end of the string.
            ASSERT_GE(t.start, 0);
            ASSERT_EQ(t.end - t.start, static_cast<int32_t>(t.text.size()));
            ASSERT_LE(static_cast<size_t>(t.end), text.size());
            // A dot before '@' is dropped ('a.@b' gives a@b); everything else is a copy.
            if (t.text.find(u'@') == std::u16string::npos) {
                ASSERT_EQ(text.compare(static_cast<size_t>(t.start), t.text.size(), t.text), 0)
                    << "token " << t;
            }
            ASSERT_NE(std::find(types.begin(), types.end(), t.type), types.end()) << t;
        }
        // The alphabet has no surrogates, so each unit is a whole character and the text comes
        // back from UTF-8 unit for unit.
        std::string utf8 = hxToUtf8(text);
        // The same path serves each round; opening with "wb" empties the file of the round before.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fclose(f);
        vornix::util::FileReader reader(path.c_str(), "UTF-8", 64);
        StandardTokenizer tokenizer(&reader);
        ASSERT_EQ(drain(&tokenizer), tokens);
    }
    std::remove(path.c_str());
}

TEST(StandardAnalyzerTest, ReusableStreamGivesTheChainsTokensTextAfterText) {
    // One stream and one reader serve every text in turn, as an indexer uses them: texts
    // that end inside a token, empty ones, stop words in any case, and long ones that pass
    // the push-back window, each compared with a fresh chain of the analyzer.
    const char16_t alphabet[] = {u'a', u'T', u'h', u'e', u'1',  u'.',      u'-',     u'\'',
                                 u's', u'&', u'@', u' ', u'\n', u'\u4E00', u'\u00C9'};
    // The fixed texts run first, with an empty one between two others, so a reset must work both
    // into and out of a text without tokens.
    std::vector<std::u16string> texts = {u"The U.S.A. is", u"",    u"John's DOG and AT&T", u"x",
                                         u"a.b.c",         u"THE", u"192.168.0.1 trailing"};
    for (uint32_t round : vornix::testsupport::testSeeds(1, 30)) {
        const vornix::testsupport::TestSeed seed(round);
        std::mt19937 random(seed.value);
        std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) / sizeof(alphabet[0]) - 1);
        std::u16string text;
        // Seeds divisible by three give 1500 units, the others 0 to 39, so further empty texts can
        // occur.
        const size_t length = seed.value % 3 == 0 ? 1500 : random() % 40;
        while (text.size() < length) {
            text.push_back(alphabet[pick(random)]);
        }
        texts.push_back(text);
    }
    StandardAnalyzer analyzer;
    ReusableStandardStream stream(analyzer);
    StringReader reader(nullptr, 0, false);
    Token token;
    // The stream has not been reset to a reader yet, and must report the end instead of a token.
    EXPECT_FALSE(stream.next(&token));
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(hxToUtf8(text));
        // The text is set before the stream is reset to the reader. The reader gets a pointer into
        // the vector's string, which stays unchanged while the loop runs.
        reader.setText(text.c_str(), static_cast<int32_t>(text.size()));
        stream.reset(&reader);
        // Anything kept from the text before, such as a pushed-back character or an old offset,
        // would show up as a difference from the fresh chain.
        EXPECT_EQ(drain(&stream), analyze(analyzer, text));
        // A drained stream stays at its end until the next reset.
        EXPECT_FALSE(stream.next(&token));
    }
    // A text read up to its terminator when no length is given.
    reader.setText(u"Two words", -1);
    stream.reset(&reader);
    EXPECT_EQ(drain(&stream), analyze(analyzer, u"Two words"));
}
