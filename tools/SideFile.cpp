// The tool's own record in an index folder.
#include "SideFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace vornix {
namespace tool {

std::optional<SideRecord> readSideFile(const std::string& indexPath) {
    std::ifstream in(fs::path(indexPath) / kSideFileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("analyzer") || !j["analyzer"].is_string()) {
        return std::nullopt;
    }
    return SideRecord{j["analyzer"].get<std::string>()};
}

bool writeSideFile(const std::string& indexPath, const SideRecord& record) {
    fs::path target = fs::path(indexPath) / kSideFileName;
    fs::path temp = target;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        nlohmann::json j = {{"analyzer", record.analyzer}};
        out << j.dump(1) << "\n";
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
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace tool
}  // namespace vornix
