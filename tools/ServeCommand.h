// The serve command of the vornix tool: a search service over HTTP with a JSON API.
#ifndef VORNIX_TOOLS_SERVECOMMAND_H
#define VORNIX_TOOLS_SERVECOMMAND_H

#include <cstdint>
#include <string>
#include <vector>

namespace vornix {
namespace tool {

struct ServeCommand {
    // The index folders, served as one; the first one given first.
    std::vector<std::string> indexes;
    std::string bind = "127.0.0.1";
    // 0: a free port, chosen by the system.
    int32_t port = 8080;
    // Threads answering requests; 0: one per core.
    int32_t threads = 0;
    // The origin allowed to call the API from a page of its own; empty: none.
    std::string cors;
    int64_t maxClauses = 1024;
    // Milliseconds a search may take; 0: no limit.
    int64_t timeLimitMs = 10000;
};

// Serves until SIGINT or SIGTERM; the exit status. Prints "listening on http://ADDR:PORT"
// once the port is bound. Never writes the indexes; they need not exist at the start (the
// API answers 503 until they can be opened). A port that cannot be bound throws
// UsageError.
int runServe(const ServeCommand& command);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SERVECOMMAND_H
