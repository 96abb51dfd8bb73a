// Hands command lines that reach shards over gRPC to the tool's remote build.
#ifndef VORNIX_TOOLS_REMOTEFORWARD_H
#define VORNIX_TOOLS_REMOTEFORWARD_H

namespace vornix {
namespace tool {

// True when the command line searches or serves shards over gRPC: search with --remote,
// serve with --grpc.
bool needsRemoteTool(int argc, char** argv);

// The tool comes in two builds of one source: "vornix", which does not load gRPC (most of
// its start), and "vornix-remote" beside it, which does. For a command line that needs
// gRPC, runs vornix-remote in place of this process with the same arguments; returns only
// when it cannot (not installed beside this program), and the command then fails as in a
// build without shards.
void runRemoteToolFor(int argc, char** argv);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_REMOTEFORWARD_H
