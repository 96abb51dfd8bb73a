// The search command: chooses the fields and analyzers, asks the backend, prints the hits.
#include "SearchCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "Commands.h"
#include "IndexBackend.h"
#include "SearchBackend.h"
#include "SideFile.h"

namespace vornix {
namespace tool {

namespace {

// What the indexes were written with: their records joined, the first index's analyzer.
// An index without a record tells its text fields by their terms; its other indexed fields
// are taken as keyword fields.
SideRecord indexRecord(const std::vector<std::string>& indexes) {
    SideRecord joined;
    bool first = true;
    for (const std::string& index : indexes) {
        if (!indexExists(index)) {
            continue;
        }
        std::optional<SideRecord> record = readSideFile(index);
        if (!record || record->textFields.empty()) {
            SideRecord guessed;
            guessed.analyzer = record ? record->analyzer : std::string();
            guessed.textFields = guessTextFields(index);
            for (const FieldSummary& field : describeIndex(index).fields) {
                if (field.indexed && std::find(guessed.textFields.begin(), guessed.textFields.end(),
                                               field.name) == guessed.textFields.end()) {
                    guessed.keywordFields.push_back(field.name);
                }
            }
            record = guessed;
        }
        if (first) {
            joined.analyzer = record->analyzer;
            first = false;
        }
        joined.mergeFields(*record);
    }
    const auto& names = analyzerNames();
    if (std::find(names.begin(), names.end(), joined.analyzer) == names.end()) {
        joined.analyzer = names.front();
    }
    return joined;
}

// The criteria of --sort; a field made sortable at indexing sorts by its copy.
std::vector<SortKey> parseSort(const std::string& sortText, const SideRecord& record) {
    std::vector<SortKey> keys;
    if (sortText.empty()) {
        return keys;
    }
    size_t start = 0;
    while (true) {
        const size_t comma = sortText.find(',', start);
        std::string item =
            sortText.substr(start, comma == std::string::npos ? comma : comma - start);
        const bool descending = !item.empty() && item[0] == '-';
        if (descending) {
            item.erase(0, 1);
        }
        if (item.empty()) {
            throw UsageError("search", "--sort: a field name is empty in '" + sortText + "'");
        }
        auto copy = record.sortable.find(item);
        keys.push_back(SortKey{copy != record.sortable.end() ? copy->second : item, descending});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return keys;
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

// The stored fields of a hit as JSON, in stored order; a name that repeats gives a list.
nlohmann::ordered_json fieldsJson(const SearchHit& hit) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const StoredField& field : hit.fields) {
        auto found = out.find(field.name);
        if (found == out.end()) {
            out[field.name] = field.value;
        } else if (found->is_array()) {
            found->push_back(field.value);
        } else {
            *found = nlohmann::ordered_json::array({*found, field.value});
        }
    }
    return out;
}

const std::string* storedValue(const SearchHit& hit, const std::string& name) {
    for (const StoredField& field : hit.fields) {
        if (field.name == name) {
            return &field.value;
        }
    }
    return nullptr;
}

// The hit's key: its first stored keyword field, else its document number.
std::string hitId(const SearchHit& hit, const SideRecord& record) {
    for (const std::string& name : record.keywordFields) {
        if (const std::string* value = storedValue(hit, name)) {
            return *value;
        }
    }
    return "#" + std::to_string(hit.doc);
}

// What a reader calls the hit: its title, else its first short stored text, else the file
// name of its path.
std::string hitTitle(const SearchHit& hit, const SideRecord& record) {
    constexpr size_t ShortText = 100;
    if (const std::string* title = storedValue(hit, "title")) {
        return *title;
    }
    for (const StoredField& field : hit.fields) {
        const bool keyword = std::find(record.keywordFields.begin(), record.keywordFields.end(),
                                       field.name) != record.keywordFields.end();
        if (!keyword && !field.value.empty() && field.value.size() <= ShortText &&
            field.value.find('\n') == std::string::npos) {
            return field.value;
        }
    }
    if (const std::string* path = storedValue(hit, "path")) {
        return std::filesystem::path(*path).filename().string();
    }
    return std::string();
}

// The snippet of a hit on one line: its fragments marked, joined by an ellipsis.
std::string snippetLine(const SearchHit& hit) {
    std::string line;
    for (const SnippetFragment& fragment : hit.fragments) {
        if (!line.empty()) {
            line += " \u2026 ";
        }
        // One line: each run of blanks and line ends becomes one space.
        for (char c : fragment.marked) {
            const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            if (!blank) {
                line += c;
            } else if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        }
    }
    return line;
}

std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string pageLine(const SearchCommand& c, const SearchResult& result) {
    const std::string time = fixed("%.1f ms", result.millis);
    if (result.total == 0) {
        return "no hits, " + time + "\n";
    }
    if (result.hits.empty()) {
        return "no hits from " + std::to_string(c.offset + 1) + " (" +
               std::to_string(result.total) + " in all), " + time + "\n";
    }
    return "hits " + std::to_string(c.offset + 1) + "-" +
           std::to_string(c.offset + int64_t(result.hits.size())) + " of " +
           std::to_string(result.total) + ", " + time + "\n";
}

// Whether the corrected query is worth showing: it finds something where the query finds
// nothing, or far more.
bool worthSuggesting(const SearchResult& result) {
    return !result.suggestion.empty() && result.suggestionTotal > 0 &&
           (result.total == 0 || result.suggestionTotal >= 4 * result.total);
}

void printPlain(const SearchCommand& c, const SearchResult& result, const SideRecord& record,
                std::string& out) {
    out += pageLine(c, result);
    for (const std::string& note : result.notes) {
        out += "note: " + note + "\n";
    }
    if (worthSuggesting(result)) {
        out += "did you mean: " + result.suggestion + "\n";
    }
    int64_t rank = c.offset;
    for (const SearchHit& hit : result.hits) {
        ++rank;
        std::string line =
            std::to_string(rank) + ". " + fixed("%.4f", hit.score) + "  " + hitId(hit, record);
        const std::string title = hitTitle(hit, record);
        if (!title.empty()) {
            line += "  " + title;
        }
        out += line + "\n";
        const std::string snippet = snippetLine(hit);
        if (!snippet.empty()) {
            out += "   " + snippet + "\n";
        }
        size_t start = 0;
        const std::string& text = hit.explanation;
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

void printJson(const SearchCommand& c, const SearchResult& result, std::string& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SearchHit& hit : result.hits) {
        nlohmann::ordered_json item = {
            {"doc", hit.doc}, {"score", hit.score}, {"fields", fieldsJson(hit)}};
        if (c.explain) {
            item["explanation"] = hit.explanation;
        }
        if (!hit.snippetField.empty()) {
            nlohmann::ordered_json fragments = nlohmann::ordered_json::array();
            for (const SnippetFragment& fragment : hit.fragments) {
                nlohmann::ordered_json spans = nlohmann::ordered_json::array();
                for (const SnippetSpan& span : fragment.spans) {
                    spans.push_back({span.start, span.end});
                }
                fragments.push_back({{"text", fragment.text}, {"spans", std::move(spans)}});
            }
            item["snippet"] = {{"field", hit.snippetField}, {"fragments", std::move(fragments)}};
        }
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json object = {{"total", result.total},
                                     {"offset", c.offset},
                                     {"millis", result.millis},
                                     {"hits", std::move(list)}};
    if (!result.notes.empty()) {
        object["notes"] = result.notes;
    }
    if (worthSuggesting(result)) {
        object["suggestion"] = result.suggestion;
        object["suggestion_total"] = result.suggestionTotal;
    }
    out += object.dump() + "\n";
}

}  // namespace

void runSearch(const SearchCommand& c, std::string& out) {
    const SideRecord record = indexRecord(c.indexes);
    SearchRequest request;
    request.indexes = c.indexes;
    request.query = joinWords(c.query);
    request.fields = c.fields;
    if (request.fields.empty()) {
        request.fields = record.textFields;
    }
    if (request.fields.empty()) {
        request.fields.push_back("contents");
    }
    request.analyzer = c.analyzer.empty() ? record.analyzer : c.analyzer;
    request.keywordFields = record.keywordFields;
    request.sort = parseSort(c.sort, record);
    request.maxClauses = static_cast<int32_t>(c.maxClauses);
    request.offset = c.offset;
    request.limit = c.limit;
    request.explain = c.explain;
    request.snippets = !c.noSnippets;
    request.suggest = true;
    if (!c.json) {
        // One line a hit: two short fragments.
        request.maxFragments = 2;
        request.fragmentSize = 100;
    }
    if (!c.mark.empty()) {
        const size_t comma = c.mark.find(',');
        if (comma == std::string::npos || c.mark.find(',', comma + 1) != std::string::npos) {
            throw UsageError("search", "--mark: give OPEN,CLOSE, as in --mark '<b>,</b>'");
        }
        request.markOpen = c.mark.substr(0, comma);
        request.markClose = c.mark.substr(comma + 1);
    } else if (c.terminal && !c.json) {
        request.markOpen = "\033[1m";
        request.markClose = "\033[0m";
    }
    const SearchResult result = search(request);
    if (c.json) {
        printJson(c, result, out);
    } else {
        printPlain(c, result, record, out);
    }
}

}  // namespace tool
}  // namespace vornix
