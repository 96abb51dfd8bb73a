// The tool's own record in an index folder, "vornix-tool.json", which the index ignores.
#ifndef VORNIX_TOOLS_SIDEFILE_H
#define VORNIX_TOOLS_SIDEFILE_H

#include <optional>
#include <string>

namespace vornix {
namespace tool {

// What the tool remembers about an index between runs.
struct SideRecord {
    // The analyzer the index was last written with.
    std::string analyzer;
};

inline constexpr const char* kSideFileName = "vornix-tool.json";

// The record of the index in `indexPath`; nothing when the file is missing or unreadable.
std::optional<SideRecord> readSideFile(const std::string& indexPath);

// Replaces the record (written aside, then renamed over the old one). False when the file
// cannot be written; the index is unaffected either way.
bool writeSideFile(const std::string& indexPath, const SideRecord& record);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SIDEFILE_H
