// The parser's messages in plain words.
#include "PlainErrors.h"

#include <gtest/gtest.h>

namespace vornix {
namespace tool {
namespace {

// Passes parser messages through plainParseMessage and compares the exact wording that comes back.
// The table covers messages with a column, messages without one and a text that matches no known
// form.
TEST(PlainErrorsTest, ParserMessagesBecomePlainWordsWithTheirColumn) {
    // In "32 14::1" the number right before "::" is the column shown, 14; the other two do not
    // reach the plain text. "TCHAR 1 at 3::1." yields both a character code, 1, and column 3. The
    // last row has a position as well, yet stays as it is because its wording is unknown.
    const struct {
        const char* library;
        const char* plain;
    } cases[] = {
        {"Unterminated string! 32 14::1",
         "unterminated quote at column 14: the query ends before its closing '\"'"},
        {"Unterminated inclusive range! 32 10::1",
         "unterminated range at column 10: the query ends before its closing ']'"},
        {"Unterminated exclusive range! 32 8::1",
         "unterminated range at column 8: the query ends before its closing '}'"},
        {"Unrecognized escape sequence at 32 5::1",
         "a backslash escapes nothing at column 5 (write '\\\\' for a backslash)"},
        {"Unrecognized TCHAR 1 at 3::1.", "unexpected character (code 1) at column 3"},
        {"Error: Unexpected end of program",
         "the query ends too early: an operator, '(' or field name lacks what follows it"},
        {"Error: Unexpected QueryToken: 12, expected: 3",
         "the query has an operator or bracket where a word was expected"},
        {"No query given.", "the query is empty"},
        // Unknown texts pass unchanged.
        {"something else 3::1", "something else 3::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(c.plain, plainParseMessage(c.library));
    }
}

}  // namespace
}  // namespace tool
}  // namespace vornix
