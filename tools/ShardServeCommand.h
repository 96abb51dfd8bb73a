// `vornix serve --grpc ADDR:PORT INDEX`: one index served as a shard to remote searchers.
#ifndef VORNIX_TOOLS_SHARDSERVECOMMAND_H
#define VORNIX_TOOLS_SHARDSERVECOMMAND_H

namespace vornix {
namespace tool {

// True when the command line asks for the shard service (serve with --grpc).
bool wantsShardServe(int argc, char** argv);
// Parses the command line, opens the index read-only and serves it until SIGINT or SIGTERM;
// prints "serving INDEX at HOST:PORT" once it listens. The shared token every call must
// carry comes from --token-file (the file's first line) or else the VORNIX_SHARD_TOKEN
// environment variable; it is never printed. Returns the exit status (0 after a
// stop signal, 1 for a usage error or an index or address that cannot be used).
int runShardServe(int argc, char** argv);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SHARDSERVECOMMAND_H
