// The commands of the vornix tool, apart from their option parsing.
#ifndef VORNIX_TOOLS_COMMANDS_H
#define VORNIX_TOOLS_COMMANDS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace tool {

// A command line that parsed but asks for something impossible; exit status 1.
class UsageError : public std::runtime_error {
  public:
    UsageError(std::string command_, const std::string& message)
        : std::runtime_error(message), command(std::move(command_)) {}
    std::string command;
};

struct IndexCommand {
    std::string index;
    std::vector<std::string> paths;
    // "-" reads standard input; empty: index `paths`.
    std::string jsonl;
    bool create = false;
    // Empty: the analyzer recorded for the index, else the default.
    std::string analyzer;
    std::vector<std::string> keywords;
    // Tokenized fields that also get an untokenized copy, for sorting.
    std::vector<std::string> sortable;
    bool noStore = false;
    bool storeContents = false;
    // Negative: the writer's default.
    int64_t mergeFactor = -1;
    int64_t maxBufferedDocs = -1;
    // The memory budget in MiB, used unless maxBufferedDocs is given.
    double ramBufferMB = 64;
    // Seconds between commits under the memory budget; 0: only as segments are written.
    double commitEverySeconds = 60;
    // Threads inverting documents; 0: the cores, at most 8.
    int64_t threads = 0;
    // Positive: at the end, merge down to at most this many segments.
    int64_t maxSegments = -1;
    int64_t maxFieldLength = -1;
    bool noCompound = false;
    bool optimize = false;
    // Adds every document; otherwise a document replaces the one holding its key (the
    // path of a file, the first keyword field of a JSON Lines document).
    bool append = false;
    // Skipped JSON lines make the run fail (exit status 2).
    bool strict = false;
};

// A library failure of an index run, with the line saying how many documents of the run
// are committed, which the report ends with.
class IndexRunFailure : public std::runtime_error {
  public:
    IndexRunFailure(const KavrelError& error_, std::string committedLine_)
        : std::runtime_error(error_.narrowMessage()),
          error(error_),
          committedLine(std::move(committedLine_)) {}
    KavrelError error;
    std::string committedLine;
};

// Each command writes what it reports to `out`, which the caller prints only when the
// command succeeds; notes about skipped input go to standard error as they happen.
// Library failures arrive as KavrelError, impossible requests as UsageError.

// Returns the exit status: 0; 2 when a path given could not be read or (with strict) a
// line was skipped, after indexing the rest; 130 when interrupted (what was added is
// committed and the count of committed documents reported). A library failure arrives as
// IndexRunFailure.
int runIndex(const IndexCommand& command, std::string& out);
void runInfo(const std::string& index, std::string& out);
// All terms in term order, or with top > 0 the `top` most frequent, most frequent first.
void runTerms(const std::string& index, const std::string& field, int64_t top, std::string& out);
void runDelete(const std::string& index, const std::string& field, const std::string& text,
               std::string& out);
void runOptimize(const std::string& index, std::string& out);
void runMerge(const std::string& index, const std::vector<std::string>& sources, std::string& out);
// Refuses (std::runtime_error) while a holder of the index's locks runs on this host,
// unless `force`.
void runUnlock(const std::string& index, bool force, std::string& out);

// Makes SIGINT and SIGTERM ask a running index command to stop after the current
// document and close the index cleanly.
void installStopHandlers();

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_COMMANDS_H
