// The shared token of the shard services, as the tool takes it from a file or its
// environment.
#ifndef VORNIX_TOOLS_SHARDTOKEN_H
#define VORNIX_TOOLS_SHARDTOKEN_H

#include <string>

namespace vornix {
namespace tool {

// The first line of tokenFile, or (no file named) the VORNIX_SHARD_TOKEN environment
// variable, or empty when neither is given. Throws std::runtime_error naming the file when
// it cannot be read or its first line is empty; the token itself is never in a message.
std::string shardToken(const std::string& tokenFile);

// The whole of the file at path (PEM certificates and keys). Throws std::runtime_error
// naming the file when it cannot be read or is empty.
std::string wholeFile(const std::string& path);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SHARDTOKEN_H
