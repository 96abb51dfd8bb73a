// Reads the benchmark corpus for the peer indexers: one JSON object a line.
#ifndef VORNIX_PEERS_JSONLINES_H
#define VORNIX_PEERS_JSONLINES_H

#include <cstdint>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace peers {

// One document: the text of its "id" and its other string fields, in file order.
struct Document {
    std::string id;
    std::vector<std::pair<std::string, std::string>> fields;
};

// Calls onDocument(const Document&) for every line that holds a JSON object; lines that
// don't are counted and skipped. Returns the number of skipped lines.
template <class F>
int64_t readJsonLines(const std::string& path, F onDocument) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << path << "\n";
        std::exit(2);
    }
    std::string line;
    Document doc;
    int64_t skipped = 0;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) {
            ++skipped;
            continue;
        }
        doc.id.clear();
        doc.fields.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            const nlohmann::json& value = it.value();
            if (!value.is_string()) {
                continue;
            }
            const std::string& text = value.get_ref<const std::string&>();
            if (it.key() == "id") {
                doc.id = text;
            } else {
                doc.fields.emplace_back(it.key(), text);
            }
        }
        onDocument(doc);
    }
    return skipped;
}

}  // namespace peers

#endif  // VORNIX_PEERS_JSONLINES_H
