// The search command: parses the query, searches the indexes and prints the hits.
#include "SearchCommand.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "Commands.h"
#include "SideFile.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Searchable.h"
#include "vornix/vornix.h"

namespace vornix {
namespace tool {

namespace {

std::unique_ptr<HxAnalyzer> analyzerNamed(const std::string& name) {
    if (name == "simple") {
        return std::make_unique<HxSimpleAnalyzer>();
    }
    if (name == "whitespace") {
        return std::make_unique<HxWhitespaceAnalyzer>();
    }
    if (name == "stop") {
        return std::make_unique<HxStopAnalyzer>();
    }
    if (name == "keyword") {
        return std::make_unique<HxKeywordAnalyzer>();
    }
    return std::make_unique<HxStandardAnalyzer>();
}

// The analyzer asked for, else the one the first index was written with, else the default.
std::string chooseAnalyzer(const SearchCommand& c) {
    if (!c.analyzer.empty()) {
        return c.analyzer;
    }
    if (auto record = readSideFile(c.indexes.front())) {
        const auto& names = analyzerNames();
        if (std::find(names.begin(), names.end(), record->analyzer) != names.end()) {
            return record->analyzer;
        }
    }
    return analyzerNames().front();
}

// The criteria of --sort, or nothing for a search by relevance.
std::optional<HxSort> parseSort(const std::string& sortText) {
    if (sortText.empty()) {
        return std::nullopt;
    }
    HxStringList names;
    std::vector<bool> reverse;
    size_t start = 0;
    while (true) {
        const size_t comma = sortText.find(',', start);
        std::string item = sortText.substr(start, comma == std::string::npos ? comma : comma - start);
        const bool descending = !item.empty() && item[0] == '-';
        if (descending) {
            item.erase(0, 1);
        }
        if (item.empty()) {
            throw UsageError("search", "--sort: a field name is empty in '" + sortText + "'");
        }
        names.push_back(hxFromUtf8(item));
        reverse.push_back(descending);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    HxSort sort;
    sort.setSort(names, reverse);
    return sort;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

// The stored fields of a document, in their stored order; a name that repeats gives a list.
nlohmann::ordered_json storedFields(const HxDocument& doc) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto* node = doc.coreDocument()->fieldList(); node != nullptr; node = node->next) {
        const document::Field* field = node->field;
        if (field->stringValue() == nullptr) {
            continue;
        }
        const std::string name = hxToUtf8(fromTcharArray(field->name()));
        const std::string value = hxToUtf8(fromTcharArray(field->stringValue()));
        auto found = out.find(name);
        if (found == out.end()) {
            out[name] = value;
        } else if (found->is_array()) {
            found->push_back(value);
        } else {
            *found = nlohmann::ordered_json::array({*found, value});
        }
    }
    return out;
}

// The name a plain hit line shows: the stored path, else the stored id.
std::string hitName(HxDocument& doc) {
    HxString name = doc.get(u"path");
    if (name.empty()) {
        name = doc.get(u"id");
    }
    return hxToUtf8(name);
}

std::string explanationText(const HxSearchable& searcher, const HxQuery& query, int32_t doc) {
    search::Explanation explanation;
    searcher.coreSearchable()->explain(query.coreQuery(), doc, &explanation);
    return hxToUtf8(fromTcharArray(explanation.toText(), true));
}

std::string fourDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

void printHits(const SearchCommand& c, const HxSearchable& searcher, const HxQuery* query,
               std::optional<HxHits>& hits, std::string& out) {
    const int32_t total = hits ? hits->length() : 0;
    const int64_t end = std::min<int64_t>(total, c.offset + c.limit);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    if (!c.json) {
        out += std::to_string(total) + " hits\n";
    }
    for (int64_t rank = c.offset; rank < end; ++rank) {
        const auto n = static_cast<int32_t>(rank);
        const int32_t doc = hits->id(n);
        const double score = hits->score(n);
        HxDocument stored = hits->document(n);
        if (c.json) {
            nlohmann::ordered_json hit = {
                {"doc", doc}, {"score", score}, {"fields", storedFields(stored)}};
            if (c.explain) {
                hit["explanation"] = explanationText(searcher, *query, doc);
            }
            list.push_back(std::move(hit));
            continue;
        }
        std::string line =
            std::to_string(rank + 1) + " " + fourDecimals(score) + " " + std::to_string(doc);
        const std::string name = hitName(stored);
        if (!name.empty()) {
            line += " " + name;
        }
        out += line + "\n";
        if (c.explain) {
            std::string text = explanationText(searcher, *query, doc);
            size_t start = 0;
            while (start < text.size()) {
                size_t stop = text.find('\n', start);
                if (stop == std::string::npos) {
                    stop = text.size();
                }
                out += "    " + text.substr(start, stop - start) + "\n";
                start = stop + 1;
            }
        }
    }
    if (c.json) {
        nlohmann::ordered_json result = {{"total", total}, {"hits", std::move(list)}};
        out += result.dump() + "\n";
    }
}

}  // namespace

void runSearch(const SearchCommand& c, std::string& out) {
    const std::optional<HxSort> sort = parseSort(c.sort);
    std::unique_ptr<HxAnalyzer> analyzer = analyzerNamed(chooseAnalyzer(c));
    HxBooleanQuery::setMaxClauseCount(static_cast<uint32_t>(c.maxClauses));

    std::vector<HxIndexSearcher> searchers;
    searchers.reserve(c.indexes.size());
    // Closes every searcher opened so far, also when a later step fails.
    struct Closer {
        std::vector<HxIndexSearcher>& searchers;
        ~Closer() {
            for (HxIndexSearcher& searcher : searchers) {
                try {
                    searcher.close();
                } catch (...) {
                    // A failure on its way out matters more than one of closing.
                }
            }
        }
    } closer{searchers};
    for (const std::string& index : c.indexes) {
        const HxString path = hxFromUtf8(index);
        if (!HxIndexReader::indexExists(path)) {
            const std::string message = "no index at " + index;
            throw KavrelError(ErrorIo, message.c_str());
        }
        searchers.emplace_back(path);
    }
    std::optional<HxMultiSearcher> multi;
    if (searchers.size() > 1) {
        std::vector<HxSearchable*> all;
        for (HxIndexSearcher& searcher : searchers) {
            all.push_back(&searcher);
        }
        multi.emplace(all);
    }
    const HxSearcher& searcher = multi ? static_cast<const HxSearcher&>(*multi) : searchers[0];

    HxQueryParser parser(hxFromUtf8(c.field), *analyzer);
    std::unique_ptr<HxQuery> query(parser.parse(hxFromUtf8(joinWords(c.query))));
    std::optional<HxHits> hits;
    // A text of stop words only asks for nothing: no hits.
    if (query) {
        hits.emplace(sort ? searcher.search(*query, *sort) : searcher.search(*query));
    }
    printHits(c, searcher, query.get(), hits, out);
}

}  // namespace tool
}  // namespace vornix
