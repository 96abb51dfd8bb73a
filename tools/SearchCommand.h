// The search command of the vornix tool: a query over one index or several, ranked hits out.
#ifndef VORNIX_TOOLS_SEARCHCOMMAND_H
#define VORNIX_TOOLS_SEARCHCOMMAND_H

#include <cstdint>
#include <string>
#include <vector>

namespace vornix {
namespace tool {

struct SearchCommand {
    // The index folders, the first one given first.
    std::vector<std::string> indexes;
    // The query's words, joined by single spaces before parsing.
    std::vector<std::string> query;
    // Empty: each field with the analyzer recorded at indexing, else the default.
    std::string analyzer;
    int64_t maxClauses = 1024;
    // The fields searched for words without a field prefix; empty: every text field.
    std::vector<std::string> fields;
    int64_t limit = 10;
    int64_t offset = 0;
    // FIELD[,FIELD...], "-" before a field for descending; empty: by relevance.
    std::string sort;
    bool json = false;
    bool explain = false;
    bool noSnippets = false;
    // "OPEN,CLOSE": the texts around a matched word of a snippet; empty: bold on a
    // terminal, "[" and "]" otherwise.
    std::string mark;
    // Whether standard output is a terminal.
    bool terminal = false;
    // Shard services ("HOST:PORT") searched after the indexes.
    std::vector<std::string> remotes;
    // Answer from the shards that answered, naming the others.
    bool partial = false;
    // Milliseconds each call to a shard may take.
    int64_t deadlineMs = 2000;
    // The shards' token: the file's first line (empty: VORNIX_SHARD_TOKEN, if set).
    std::string tokenFile;
    // PEM file of the authorities the shards' certificates are signed by: TLS (empty: plain).
    std::string tlsCa;
};

// Appends the hits ranked offset + 1 to offset + limit to `out`: plain, a line with the
// page, the total and the time, then per hit "RANK. SCORE  ID  TITLE" and an indented
// snippet line; or one JSON object. With partial answers from shards, a line (or the
// object's "missing" list) names the shards that did not answer. Library failures arrive as
// KavrelError (a shard that does not answer: error 1 naming it), a malformed --sort or
// --mark as UsageError, unreadable token or certificate files and shards that disagree on
// their fields as std::runtime_error.
void runSearch(const SearchCommand& command, std::string& out);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SEARCHCOMMAND_H
