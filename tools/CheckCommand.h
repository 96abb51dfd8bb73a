// The check command of the vornix tool: reads a whole index and says what is damaged.
#ifndef VORNIX_TOOLS_CHECKCOMMAND_H
#define VORNIX_TOOLS_CHECKCOMMAND_H

#include <string>

namespace vornix {
namespace tool {

// Checks the index in the folder `index` and appends the report to `out`: plain lines, or
// with `json` one JSON object. Returns the exit status: 0 when the index is sound (files
// it does not use are reported as warnings), 2 when it is damaged (the report is printed
// all the same). A folder that is missing or holds no index file fails with KavrelError.
int runCheck(const std::string& index, bool json, bool quick, std::string& out);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_CHECKCOMMAND_H
