// The indexes' record, sort criteria and JSON hits shared by the search command and service.
#include "SearchJson.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "Commands.h"
#include "IndexBackend.h"

namespace vornix {
namespace tool {

namespace {

// The first value stored under `name`, so a field stored twice yields its earlier value. Null
// means the hit has no such field, which callers tell apart from a field stored as an empty
// string. The pointer aims into `hit.fields` and is good only while those stay unchanged.
const std::string* storedValue(const SearchHit& hit, const std::string& name) {
    for (const StoredField& field : hit.fields) {
        if (field.name == name) {
            return &field.value;
        }
    }
    return nullptr;
}

}  // namespace

SideRecord indexRecord(const std::vector<std::string>& indexes) {
    SideRecord joined;
    bool first = true;
    for (const std::string& index : indexes) {
        // Skipped before `first` is looked at, so the analyzer comes from the first folder that
        // does hold an index, even when it is second in the list.
        if (!indexExists(index)) {
            continue;
        }
        std::optional<SideRecord> record = readSideFile(index);
        // A record without text fields is treated like a missing one as far as fields go: they are
        // worked out from the index itself, and the recorded analyzer is carried over.
        if (!record || record->textFields.empty()) {
            SideRecord guessed;
            guessed.analyzer = record ? record->analyzer : std::string();
            guessed.textFields = guessTextFields(index);
            for (const FieldSummary& field : describeIndex(index).fields) {
                // An indexed field that the guess did not take for text becomes a keyword field;
                // one that is not indexed is not added here.
                if (field.indexed && std::find(guessed.textFields.begin(), guessed.textFields.end(),
                                               field.name) == guessed.textFields.end()) {
                    guessed.keywordFields.push_back(field.name);
                }
            }
            record = guessed;
        }
        // The analyzers of later indexes are dropped without a comparison; only searchRecord
        // checks agreement, and only for shards.
        if (first) {
            joined.analyzer = record->analyzer;
            first = false;
        }
        joined.mergeFields(*record);
    }
    // Covers a recorded name that is not in the list as well as the case where no index was read,
    // so the result carries a name the tool knows. The list must not be empty, as its first entry
    // is taken.
    const auto& names = analyzerNames();
    if (std::find(names.begin(), names.end(), joined.analyzer) == names.end()) {
        joined.analyzer = names.front();
    }
    return joined;
}

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Throws when `other` (from `source`) reads a field otherwise than `joined` (from `first`).
void checkAgreement(const SideRecord& joined, const std::string& first, const SideRecord& other,
                    const std::string& source) {
    // The caller runs this before mergeFields, so the new record is held against what was gathered
    // so far and not against a record that already contains it.
    if (other.analyzer != joined.analyzer) {
        throw std::runtime_error(first + " and " + source + " disagree: text fields analyzed by " +
                                 joined.analyzer + " and by " + other.analyzer);
    }
    // The clash can lie either way round, hence two passes: here `tag` is text in the new record
    // and a keyword so far, below the reverse. A field that only one side knows passes both.
    for (const std::string& field : other.textFields) {
        if (holds(joined.keywordFields, field)) {
            throw std::runtime_error(first + " and " + source + " disagree: " + field +
                                     " is a keyword field in one, a text field in the other");
        }
    }
    for (const std::string& field : other.keywordFields) {
        if (holds(joined.textFields, field)) {
            throw std::runtime_error(first + " and " + source + " disagree: " + field +
                                     " is a text field in one, a keyword field in the other");
        }
    }
}

}  // namespace

SideRecord searchRecord(const std::vector<std::string>& indexes,
                        const std::vector<std::string>& shards,
                        const std::vector<std::string>& descriptions) {
    if (shards.empty()) {
        return indexRecord(indexes);
    }
    std::optional<SideRecord> joined;
    std::string first;
    // indexRecord gives a record even when no folder holds an index. Without this test that
    // made-up default would be compared with the first shard's analyzer and could refuse a search
    // over shards alone.
    if (std::any_of(indexes.begin(), indexes.end(), indexExists)) {
        joined = indexRecord(indexes);
        first = indexes.front();
    }
    // The two lists are matched by position; the second bound keeps a shorter list of descriptions
    // from being read past its end.
    for (size_t i = 0; i < shards.size() && i < descriptions.size(); ++i) {
        if (descriptions[i].empty()) {
            continue;
        }
        const std::string source = "shard " + shards[i];
        std::optional<SideRecord> record = parseSideRecord(descriptions[i]);
        if (!record) {
            throw std::runtime_error(source + " tells no record of its fields");
        }
        // With no local index, the first shard that describes itself sets the record that the
        // later ones must agree with.
        if (!joined) {
            joined = record;
            first = source;
            continue;
        }
        checkAgreement(*joined, first, *record, source);
        joined->mergeFields(*record);
    }
    // No index and no description: the empty list gives a record without fields but with the
    // default analyzer, from which recordRequest falls back to "contents".
    if (!joined) {
        joined = indexRecord({});
    }
    return *joined;
}

SearchRequest recordRequest(const std::vector<std::string>& indexes, const SideRecord& record,
                            const std::vector<std::string>& fields, const std::string& analyzer) {
    SearchRequest request;
    request.indexes = indexes;
    request.fields = fields;
    if (request.fields.empty()) {
        request.fields = record.textFields;
    }
    if (request.fields.empty()) {
        request.fields.push_back("contents");
    }
    request.analyzer = analyzer.empty() ? record.analyzer : analyzer;
    request.keywordFields = record.keywordFields;
    return request;
}

std::vector<SortKey> parseSort(const std::string& sortText, const SideRecord& record,
                               const std::string& command) {
    std::vector<SortKey> keys;
    if (sortText.empty()) {
        return keys;
    }
    // Each round takes the text up to the next comma. "-date,title" gives `date` descending, then
    // `title` ascending. A trailing comma leaves an empty last item, which is refused, as is a
    // lone "-".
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
            throw UsageError(command, "--sort: a field name is empty in '" + sortText + "'");
        }
        // Looked up after the "-" is gone, since the record lists plain field names. A field
        // without a sortable copy is sorted by its own name.
        auto copy = record.sortable.find(item);
        keys.push_back(SortKey{copy != record.sortable.end() ? copy->second : item, descending});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return keys;
}

nlohmann::ordered_json fieldsJson(const std::vector<StoredField>& fields) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const StoredField& field : fields) {
        auto found = out.find(field.name);
        // The value's shape follows the count: one value stays a string, the second turns it into
        // a list, later ones are appended. Values "a", "b", "c" go from "a" to ["a","b"] to
        // ["a","b","c"].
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

std::string hitId(const SearchHit& hit, const SideRecord& record) {
    // The record's order of keyword fields decides, not the order in which the hit stores them.
    for (const std::string& name : record.keywordFields) {
        if (const std::string* value = storedValue(hit, name)) {
            return *value;
        }
    }
    return "#" + std::to_string(hit.doc);
}

std::string hitTitle(const SearchHit& hit, const SideRecord& record) {
    constexpr size_t ShortText = 100;
    // A stored title is taken whatever its length; the limits below apply only to text standing in
    // for one.
    if (const std::string* title = storedValue(hit, "title")) {
        return *title;
    }
    for (const StoredField& field : hit.fields) {
        const bool keyword = std::find(record.keywordFields.begin(), record.keywordFields.end(),
                                       field.name) != record.keywordFields.end();
        // Keyword fields are passed over because hitId already shows one as the key. The limit
        // counts bytes, so text outside ASCII reaches it with fewer than 100 characters.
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

bool worthSuggesting(const SearchResult& result) {
    // "Far more" means at least four times: with 3 hits, a suggestion finding 12 is shown and one
    // finding 11 is not. With no hits, a single one is enough.
    return !result.suggestion.empty() && result.suggestionTotal > 0 &&
           (result.total == 0 || result.suggestionTotal >= 4 * result.total);
}

// `offset` is only reported: `result.hits` must already be the page that starts there. Members
// appear in the order they are added, as the JSON type is the ordered one.
nlohmann::ordered_json resultJson(const SearchResult& result, int64_t offset, bool explain,
                                  const SideRecord& record) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SearchHit& hit : result.hits) {
        nlohmann::ordered_json item = {{"doc", hit.doc},
                                       {"id", hitId(hit, record)},
                                       {"title", hitTitle(hit, record)},
                                       {"score", hit.score},
                                       {"fields", fieldsJson(hit.fields)}};
        if (explain) {
            item["explanation"] = hit.explanation;
        }
        // An empty field name marks a hit without a snippet; the member is then left out instead
        // of being sent empty.
        if (!hit.snippetField.empty()) {
            nlohmann::ordered_json fragments = nlohmann::ordered_json::array();
            for (const SnippetFragment& fragment : hit.fragments) {
                nlohmann::ordered_json spans = nlohmann::ordered_json::array();
                for (const SnippetSpan& span : fragment.spans) {
                    // Two numbers in braces become a JSON list, so a span from 3 to 8 is sent as
                    // [3,8].
                    spans.push_back({span.start, span.end});
                }
                fragments.push_back({{"text", fragment.text}, {"spans", std::move(spans)}});
            }
            item["snippet"] = {{"field", hit.snippetField}, {"fragments", std::move(fragments)}};
        }
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json object = {{"total", result.total},
                                     {"offset", offset},
                                     {"millis", result.millis},
                                     {"hits", std::move(list)}};
    if (!result.notes.empty()) {
        object["notes"] = result.notes;
    }
    // Both members appear only when a shard is missing, so a reader can take the absence of
    // "partial" as a complete answer.
    if (!result.missing.empty()) {
        object["partial"] = true;
        object["missing"] = result.missing;
    }
    if (worthSuggesting(result)) {
        object["suggestion"] = result.suggestion;
        object["suggestion_total"] = result.suggestionTotal;
    }
    return object;
}

}  // namespace tool
}  // namespace vornix
