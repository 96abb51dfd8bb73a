// The query parser's messages in plain words.
#ifndef VORNIX_TOOLS_PLAINERRORS_H
#define VORNIX_TOOLS_PLAINERRORS_H

#include <string>

namespace vornix {
namespace tool {

// The parser's message `library` (error 5) said in plain words with the column it names,
// e.g. "Unterminated string! 32 14::1" becomes "unterminated quote at column 14: the query
// ends before its closing '\"'"; a message it does not know comes back unchanged.
std::string plainParseMessage(const std::string& library);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_PLAINERRORS_H
