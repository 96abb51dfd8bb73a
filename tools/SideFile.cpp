// The tool's own record in an index folder.
#include "SideFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace vornix {
namespace tool {

namespace {

// Keeps the order first seen and drops repeats within `more` too, as each name is sought in the
// growing list: [a, b] with [b, c, c] gives [a, b, c].
void addMissing(std::vector<std::string>& names, const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
}

// The strings of j[key] when it is a list; other entries are passed over.
std::vector<std::string> stringList(const nlohmann::json& j, const char* key) {
    std::vector<std::string> names;
    auto found = j.find(key);
    if (found != j.end() && found->is_array()) {
        for (const auto& item : *found) {
            if (item.is_string()) {
                names.push_back(item.get<std::string>());
            }
        }
    }
    return names;
}

}  // namespace

void SideRecord::mergeFields(const SideRecord& other) {
    addMissing(textFields, other.textFields);
    addMissing(keywordFields, other.keywordFields);
    for (const auto& [field, copy] : other.sortable) {
        // emplace leaves an existing entry alone, so a field already sortable keeps the copy name
        // recorded here, whatever `other` says.
        sortable.emplace(field, copy);
    }
}

std::optional<SideRecord> parseSideRecord(const std::string& text) {
    // With exceptions turned off, malformed text gives a discarded value, which is no object and
    // so fails the test below. The test asks contains() before j["analyzer"], because operator[]
    // on a missing key would insert a null.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("analyzer") || !j["analyzer"].is_string()) {
        return std::nullopt;
    }
    SideRecord record;
    record.analyzer = j["analyzer"].get<std::string>();
    record.textFields = stringList(j, "text_fields");
    record.keywordFields = stringList(j, "keyword_fields");
    auto sortable = j.find("sortable");
    if (sortable != j.end() && sortable->is_object()) {
        for (auto it = sortable->begin(); it != sortable->end(); ++it) {
            // An entry whose value is not a string is passed over without giving up the rest of
            // the record.
            if (it.value().is_string()) {
                record.sortable.emplace(it.key(), it.value().get<std::string>());
            }
        }
    }
    return record;
}

std::string sideRecordText(const SideRecord& record) {
    // ordered_json keeps the keys in the order written here; the plain json type would sort them
    // by name.
    nlohmann::ordered_json j = {{"analyzer", record.analyzer},
                                {"text_fields", record.textFields},
                                {"keyword_fields", record.keywordFields},
                                {"sortable", record.sortable}};
    return j.dump(1) + "\n";
}

std::optional<SideRecord> readSideFile(const std::string& indexPath) {
    std::ifstream in(fs::path(indexPath) / kSideFileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSideRecord(text.str());
}

bool writeSideFile(const std::string& indexPath, const SideRecord& record) {
    fs::path target = fs::path(indexPath) / kSideFileName;
    fs::path temp = target;
    // Appends to the file name, giving "vornix-tool.json.new" in the same folder, so the rename
    // stays within one file system and can replace the old record in one step.
    temp += ".new";
    {
        // The block closes the stream before the rename, so the file is complete and no longer
        // open when it takes its final name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << sideRecordText(record);
        // Pushes the buffered text out now, so that a full disk shows in the stream's state while
        // the old record is still in place.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        // This reuses ec, so the reason for the failed rename is lost; the caller learns only that
        // the write failed, and the old record stays.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace tool
}  // namespace vornix
