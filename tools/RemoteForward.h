// Hands command lines that serve or reach other processes to the tool's second build.
#ifndef VORNIX_TOOLS_REMOTEFORWARD_H
#define VORNIX_TOOLS_REMOTEFORWARD_H

namespace vornix {
namespace tool {

// True when the command line serves (over HTTP, or shards over gRPC) or searches shards:
// serve, search with --remote.
bool needsRemoteTool(int argc, char** argv);

// The tool comes in two builds of one source: "vornix", which loads neither the HTTP server
// with OpenSSL nor gRPC (most of a process's start), and "vornix-remote" beside it, which
// does. For such a command line, runs vornix-remote in place of this process with the same
// arguments; returns only when it cannot (not installed beside this program), and the
// command then fails with a message saying so.
void runRemoteToolFor(int argc, char** argv);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_REMOTEFORWARD_H
