// The query parser's messages in plain words.
#include "PlainErrors.h"

#include <regex>

namespace vornix {
namespace tool {

// Compares the message with a fixed list of patterns, one rule after another, and answers with the
// wording of the first rule that matches, filled in with the numbers its pattern captured. A
// message that fits no rule is returned as it came, so a caller can pass any message through.
std::string plainParseMessage(const std::string& library) {
    struct Rule {
        std::regex pattern;
        // "$1" stands for the first group, the column (or the character code).
        const char* plain;
    };
    // The patterns are compiled once, on the first call, and kept, since building a std::regex
    // costs far more than matching with it.
    static const Rule rules[] = {
        {std::regex(R"(^Unterminated string! \d+ (\d+)::\d+$)"),
         "unterminated quote at column $1: the query ends before its closing '\"'"},
        {std::regex(R"(^Unterminated inclusive range! \d+ (\d+)::\d+$)"),
         "unterminated range at column $1: the query ends before its closing ']'"},
        {std::regex(R"(^Unterminated exclusive range! \d+ (\d+)::\d+$)"),
         "unterminated range at column $1: the query ends before its closing '}'"},
        {std::regex(R"(^Unrecognized escape sequence at \d+ (\d+)::\d+$)"),
         "a backslash escapes nothing at column $1 (write '\\\\' for a backslash)"},
        {std::regex(R"(^Unrecognized TCHAR (\d+) at (\d+)::\d+\.$)"),
         "unexpected character (code $1) at column $2"},
        {std::regex(R"(^Error: Unexpected end of program$)"),
         "the query ends too early: an operator, '(' or field name lacks what follows it"},
        {std::regex(R"(^Error: Unexpected QueryToken: .*$)"),
         "the query has an operator or bracket where a word was expected"},
        {std::regex(R"(^Error: Query nested too deeply$)"), "the query nests brackets too deeply"},
        {std::regex(R"(^Clause cannot be both required and prohibited$)"),
         "a word cannot be both required (+) and excluded (-)"},
        {std::regex(R"(^No query given\.$)"), "the query is empty"},
    };
    for (const Rule& rule : rules) {
        std::smatch match;
        // The whole message must fit the pattern, so a text that merely contains a known phrase is
        // left alone.
        if (std::regex_match(library, match, rule.pattern)) {
            // Fills $1 and $2 from the captured groups: "Unrecognized TCHAR 94 at 7::1." gives
            // "unexpected character (code 94) at column 7".
            return match.format(rule.plain);
        }
    }
    return library;
}

}  // namespace tool
}  // namespace vornix
