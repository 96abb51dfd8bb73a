// What the search command and the search service share: the indexes' record, the sort
// criteria, and the JSON form of a page of hits.
#ifndef VORNIX_TOOLS_SEARCHJSON_H
#define VORNIX_TOOLS_SEARCHJSON_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SearchBackend.h"
#include "SideFile.h"

namespace vornix {
namespace tool {

// What the indexes were written with: their records joined, the first index's analyzer.
// An index without a record tells its text fields by their terms; its other indexed fields
// are taken as keyword fields. A folder without an index adds nothing.
SideRecord indexRecord(const std::vector<std::string>& indexes);

// The record of a search over indexes and shard services: indexRecord(indexes) joined with
// the shards' records (`descriptions`, one per shard as OpenIndexes::describeRemotes gives
// them; an empty one is passed over), so that the query text is parsed as each of them was
// written. Throws std::runtime_error naming both when two disagree: text fields analyzed
// otherwise, or a field that is a text field in one and a keyword field in the other.
SideRecord searchRecord(const std::vector<std::string>& indexes,
                        const std::vector<std::string>& shards,
                        const std::vector<std::string>& descriptions);

// A request over `indexes` as their record tells: `fields` searched (empty: every text
// field, else "contents"), `analyzer` for the text fields (empty: the recorded one), the
// keyword fields as one term. The query and the page are the caller's.
SearchRequest recordRequest(const std::vector<std::string>& indexes, const SideRecord& record,
                            const std::vector<std::string>& fields, const std::string& analyzer);

// The criteria of FIELD[,FIELD...] ("-" before a field: descending); a field made sortable
// at indexing sorts by its copy. Throws UsageError (for `command`) when a name is empty.
std::vector<SortKey> parseSort(const std::string& sortText, const SideRecord& record,
                               const std::string& command);

// The hit's key: its first stored keyword field, else "#" and its document number.
std::string hitId(const SearchHit& hit, const SideRecord& record);

// What a reader calls the hit: its title, else its first short stored text, else the file
// name of its path; empty when none is stored.
std::string hitTitle(const SearchHit& hit, const SideRecord& record);

// Whether the corrected query is worth showing: it finds something where the query finds
// nothing, or far more.
bool worthSuggesting(const SearchResult& result);

// The page of hits ranked offset + 1 onwards as one JSON object: the total, the offset,
// the time, and per hit its number, key, title, score, stored fields, explanation (with
// `explain`) and snippet (the field and its fragments, spans as code-point offsets into
// each fragment's text); the notes of the search; the suggestion when worth showing.
nlohmann::ordered_json resultJson(const SearchResult& result, int64_t offset, bool explain,
                                  const SideRecord& record);

// The stored fields of a document as JSON, in stored order; a name that repeats gives a
// list.
nlohmann::ordered_json fieldsJson(const std::vector<StoredField>& fields);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SEARCHJSON_H
