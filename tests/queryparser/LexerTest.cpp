// Token types, values and errors of the query lexer.
#include "vornix/queryparser/Lexer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/queryparser/QueryParserBase.h"
#include "vornix/queryparser/QueryToken.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"

using namespace vornix::queryParser;
using vornix::testsupport::narrow;

namespace {

// Runs query texts through the lexer and compares the type and text of the resulting tokens, or
// the error raised, with what each case expects. The helpers form one path: lex sets up a parser
// base and a lexer, tokenizes the text into a TokenList, and drain empties that list into plain
// Lexed values. Since Lexed holds its own copy of the text, results can be compared and printed
// after the tokens are deleted. Tests that look at errors, readers or the list itself build those
// pieces by hand.
struct Lexed {
    int32_t type;
    std::u16string value;
    bool operator==(const Lexed& o) const { return type == o.type && value == o.value; }
};

// gtest finds this by argument-dependent lookup when a comparison fails, so it has to stay in the
// namespace of Lexed. The type prints as its number.
std::ostream& operator<<(std::ostream& out, const Lexed& t) {
    return out << "{" << t.type << ", \"" << narrow(t.value) << "\"}";
}

// The loop asks count() rather than waiting for an end token: extracting from an empty list makes
// a fresh TokEnd, so it would never run dry. Extracted tokens belong to the caller, hence the
// delete.
std::vector<Lexed> drain(TokenList& list) {
    std::vector<Lexed> result;
    while (list.count() > 0) {
        QueryToken* token = list.extract();
        result.push_back({token->type, token->value});
        delete token;
    }
    return result;
}

// An error thrown by tokenize passes through to the caller, and the tokens read before it are lost
// with the local list.
std::vector<Lexed> lex(const std::u16string& text) {
    QueryParserBase parser(nullptr);
    Lexer lexer(&parser, text.c_str());
    TokenList list;
    lexer.tokenize(&list);
    return drain(list);
}

}  // namespace

// Operator words count in any case but only as whole words, so "andy" stays a word. One star at
// the end makes a prefix word; a star elsewhere or a question mark makes a wildcard word. A slop
// takes digits only: "roam~0.5" splits into "~0" and the number ".5".
TEST(LexerTest, TokenTypesAndValuesOfQueryTexts) {
    const Lexed end{TokEnd, u""};
    struct Case {
        std::u16string text;
        std::vector<Lexed> tokens;
    };
    const std::vector<Case> cases = {
        {u"title:(+apple -pie)",
         {{TokWord, u"title"},
          {TokColon, u":"},
          {TokOpenParen, u"("},
          {TokPlus, u"+"},
          {TokWord, u"apple"},
          {TokMinus, u"-"},
          {TokWord, u"pie"},
          {TokCloseParen, u")"},
          end}},
        {u"and Or NOT && || &",
         {{TokAnd, u"and"},
          {TokOr, u"Or"},
          {TokNot, u"NOT"},
          {TokAnd, u"&&"},
          {TokOr, u"||"},
          // A text without letters counts as a number word.
          {TokNumber, u"&"},
          end}},
        {u"!a", {{TokNot, u"!"}, {TokWord, u"a"}, end}},
        {u"andy ORe", {{TokWord, u"andy"}, {TokWord, u"ORe"}, end}},
        {u"wi-fi", {{TokWord, u"wi"}, {TokMinus, u"-"}, {TokWord, u"fi"}, end}},
        {u"te?t te*t test* t*s*",
         {{TokWildcardWord, u"te?t"},
          {TokWildcardWord, u"te*t"},
          {TokPrefixWord, u"test*"},
          {TokWildcardWord, u"t*s*"},
          end}},
        {u"?x x?*", {{TokWildcardWord, u"?x"}, {TokWildcardWord, u"x?*"}, end}},
        {u"\"quick fox\"~3^2",
         {{TokQuoted, u"\"quick fox\""},
          {TokSlop, u"~3"},
          {TokCaret, u"^"},
          {TokNumber, u"2"},
          end}},
        {u"roam~ roam~0.5",
         {{TokWord, u"roam"},
          {TokFuzzy, u"~"},
          {TokWord, u"roam"},
          {TokSlop, u"~0"},
          {TokNumber, u".5"},
          end}},
        {u"a~", {{TokWord, u"a"}, {TokFuzzy, u"~"}, end}},
        {u"~", {{TokFuzzy, u"~"}, end}},
        {u"a\\+b c\\\\ \\*x", {{TokWord, u"a\\+b"}, {TokWord, u"c\\\\"}, {TokWord, u"\\*x"}, end}},
        {u"[a TO c] {b TO d}^0.5",
         {{TokRangeInclusive, u"[a TO c]"},
          {TokRangeExclusive, u"{b TO d}"},
          {TokCaret, u"^"},
          {TokNumber, u"0.5"},
          end}},
        // Nothing is special inside a quoted text or a range.
        {u"\"a ( [ \\q\" [x \" y]",
         {{TokQuoted, u"\"a ( [ \\q\""}, {TokRangeInclusive, u"[x \" y]"}, end}},
        {u"2005 3.14 a3 -7",
         {{TokNumber, u"2005"},
          {TokNumber, u"3.14"},
          {TokWord, u"a3"},
          {TokMinus, u"-"},
          {TokNumber, u"7"},
          end}},
        {u"", {end}},
        {u"  \t\r\n\u3000 ", {end}},
        // Carriage return belongs to a word; tab, line feed and space end it.
        {u"a\rb\tc\nd", {{TokWord, u"a\rb"}, {TokWord, u"c"}, {TokWord, u"d"}, end}},
        {u"a^b:c",
         {{TokWord, u"a"},
          {TokCaret, u"^"},
          {TokWord, u"b"},
          {TokColon, u":"},
          {TokWord, u"c"},
          end}},
        {u"x)", {{TokWord, u"x"}, {TokCloseParen, u")"}, end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        EXPECT_EQ(lex(c.text), c.tokens);
    }
}

// The slop token takes the tilde and 98 of the 120 digits; the other 22 become a number token.
// With the quoted text and the end token that makes four.
TEST(LexerTest, SlopKeepsAtMostNinetyEightDigits) {
    std::u16string digits(120, u'7');
    std::vector<Lexed> tokens = lex(u"\"a\"~" + digits);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1], (Lexed{TokSlop, u"~" + digits.substr(0, 98)}));
    EXPECT_EQ(tokens[2], (Lexed{TokNumber, digits.substr(98)}));
}

TEST(LexerTest, LexicalErrorsCarryColumnAndLine) {
    struct Case {
        std::u16string text;
        const char* message;
    };
    const Case cases[] = {
        {u"*test", "Unrecognized TCHAR 42 at 2::1."},
        {u"a ]", "Unrecognized TCHAR 93 at 4::1."},
        {u"a\n }", "Unrecognized TCHAR 125 at 3::2."},
        {u"\"open phrase", "Unterminated string! 32 13::1"},
        {u"x [a TO", "Unterminated inclusive range! 32 8::1"},
        {u"{a TO\nb", "Unterminated exclusive range! 32 2::2"},
        {u"a\\b", "Unrecognized escape sequence at 32 4::1"},
        {u"te\\?t", "Unrecognized escape sequence at 32 5::1"},
        {u"trailing\\", "Unrecognized escape sequence at 32 10::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        VORNIX_EXPECT_ERROR(lex(c.text), ErrorParse, c.message);
    }
}

// No end token follows a and b, because the error comes before the end of the text is reached.
TEST(LexerTest, ErrorLeavesTheTokensReadSoFarInTheList) {
    QueryParserBase parser(nullptr);
    Lexer lexer(&parser, u"a b *");
    TokenList list;
    VORNIX_EXPECT_ERROR(lexer.tokenize(&list), ErrorParse, "Unrecognized TCHAR 42 at 6::1.");
    EXPECT_EQ(drain(list), (std::vector<Lexed>{{TokWord, u"a"}, {TokWord, u"b"}}));
}

TEST(LexerTest, ReadsFromACallersReader) {
    QueryParserBase parser(nullptr);
    vornix::util::StringReader reader(u"x:y");
    {
        Lexer lexer(&parser, &reader);
        TokenList list;
        lexer.tokenize(&list);
        EXPECT_EQ(drain(list),
                  (std::vector<Lexed>{
                      {TokWord, u"x"}, {TokColon, u":"}, {TokWord, u"y"}, {TokEnd, u""}}));
    }
    // The count is read after the inner block has destroyed the lexer, so a reference it failed to
    // give back would show here.
    EXPECT_EQ(reader.getRefCount(), 1);
}

TEST(LexerTest, TokenListPeeksAnEndTokenWhenEmptyAndPutsBack) {
    TokenList list;
    // Peeking at an empty list stores the end token it makes, which is why the count is 1
    // afterwards.
    EXPECT_EQ(list.peek()->type, TokEnd);
    EXPECT_EQ(list.count(), 1);
    QueryToken* end = list.extract();
    list.append(new QueryToken(u"a", TokWord));
    // putBack inserts at the front, ahead of the word appended before it, and keeps the same token
    // object.
    list.putBack(end);
    EXPECT_EQ(list.peek(), end);
    EXPECT_EQ(drain(list), (std::vector<Lexed>{{TokEnd, u""}, {TokWord, u"a"}}));
    QueryToken* fresh = list.extract();
    EXPECT_EQ(fresh->type, TokEnd);
    delete fresh;
}

TEST(LexerTest, TokenSetCopiesAndDefaultsTheEnd) {
    QueryToken token;
    EXPECT_EQ(token.type, TokUnknown);
    EXPECT_EQ(std::u16string(token.value), u"");
    token.set(u"abc", 4, -1, TokWord);
    // An end of -1 is replaced by 3, the length of "abc".
    EXPECT_EQ(token.end, 3);
    // The source is the token's own text, so set must not lose it while replacing it.
    token.set(token.value, 1, 9, TokNumber);
    EXPECT_EQ(std::u16string(token.value), u"abc");
    EXPECT_EQ(token.end, 9);
}

TEST(LexerTest, RandomTextsEndInTokensOrParseErrors) {
    const char16_t alphabet[] = u"ab AND OR\\+-!():^\"[]{}~*?&|09 \t\n\r.\u00e9";
    // Leaves out the terminating zero of the literal; a zero drawn into a text would cut it short
    // at c_str().
    const size_t letters = sizeof(alphabet) / sizeof(alphabet[0]) - 1;
    const vornix::testsupport::TestSeed seed(20261222u);
    std::mt19937 random(seed.value);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) {
            text += alphabet[random() % letters];
        }
        SCOPED_TRACE(narrow(text));
        try {
            std::vector<Lexed> tokens = lex(text);
            // Fatal, because back() on an empty vector is undefined.
            ASSERT_FALSE(tokens.empty());
            EXPECT_EQ(tokens.back().type, TokEnd);
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorParse) << e.narrowMessage();
        }
    }
}
