// The tool's own record in an index folder, "vornix-tool.json", which the index ignores.
#ifndef VORNIX_TOOLS_SIDEFILE_H
#define VORNIX_TOOLS_SIDEFILE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace tool {

// What the tool remembers about an index between runs. A record written by an older tool
// holds only the analyzer; the lists are empty then.
struct SideRecord {
    // The analyzer the text fields were last written with.
    std::string analyzer;
    // The tokenized fields written so far, in the order first seen.
    std::vector<std::string> textFields;
    // The fields indexed as one term (searched with the keyword analyzer).
    std::vector<std::string> keywordFields;
    // A field made sortable at indexing, and the name of its untokenized copy.
    std::map<std::string, std::string> sortable;

    // Adds the names of `other` this record lacks (the analyzer stays).
    void mergeFields(const SideRecord& other);
};

inline constexpr const char* kSideFileName = "vornix-tool.json";

// The record of the index in `indexPath`; nothing when the file is missing or unreadable.
std::optional<SideRecord> readSideFile(const std::string& indexPath);

// The record in its file's form (JSON), and back; nothing for a text that is not one.
std::string sideRecordText(const SideRecord& record);
std::optional<SideRecord> parseSideRecord(const std::string& text);

// Replaces the record (written aside, then renamed over the old one). False when the file
// cannot be written; the index is unaffected either way.
bool writeSideFile(const std::string& indexPath, const SideRecord& record);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SIDEFILE_H
