// Reads JSON Lines documents.
#include "JsonLinesReader.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace vornix {
namespace tool {

namespace {

using Json = nlohmann::ordered_json;

const char* kindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::null:
            return "null";
        default:
            return "a number";
    }
}

}  // namespace

JsonLinesReader::JsonLinesReader(std::istream& in_, std::set<std::string> keywords_,
                                 bool storeText_, SkipHandler onSkipped_)
    : in(in_),
      keywords(std::move(keywords_)),
      storeText(storeText_),
      onSkipped(std::move(onSkipped_)) {}

bool JsonLinesReader::next(std::vector<ToolField>& fields) {
    std::string reason;
    while (std::getline(in, line)) {
        ++lineNumber_;
        bytesRead_ += int64_t(line.size()) + (in.eof() ? 0 : 1);
        if (lineNumber_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        fields.clear();
        if (parseLine(line, fields, reason)) {
            return true;
        }
        ++skippedLines_;
        if (onSkipped) {
            onSkipped(lineNumber_, reason);
        }
    }
    return false;
}

bool JsonLinesReader::parseLine(const std::string& text, std::vector<ToolField>& fields,
                                std::string& reason) {
    Json object;
    try {
        object = Json::parse(text);
    } catch (const Json::parse_error& e) {
        reason = "not a JSON object: invalid JSON at byte " + std::to_string(e.byte);
        return false;
    }
    if (!object.is_object()) {
        reason = std::string("not a JSON object: ") + kindName(object);
        return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        const Json& value = it.value();
        bool keyword = keywords.count(name) > 0;
        auto addField = [&](std::string fieldText) {
            ToolField f;
            f.name = name;
            f.value = std::move(fieldText);
            f.tokenized = !keyword;
            f.stored = keyword || storeText;
            fields.push_back(std::move(f));
        };
        if (value.is_string()) {
            addField(value.get<std::string>());
        } else if (value.is_array()) {
            for (const Json& element : value) {
                if (element.is_string()) {
                    addField(element.get<std::string>());
                }
            }
        } else if (keyword && value.is_number()) {
            addField(value.dump());
        }
    }
    return true;
}

}  // namespace tool
}  // namespace vornix
