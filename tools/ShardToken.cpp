// The shard token and certificate files of the tool.
#include "ShardToken.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vornix {
namespace tool {

std::string shardToken(const std::string& tokenFile) {
    if (tokenFile.empty()) {
        const char* fromEnvironment = std::getenv("VORNIX_SHARD_TOKEN");
        // An unset variable gives a null pointer, from which a std::string must not be built,
        // hence the empty text.
        return fromEnvironment != nullptr ? fromEnvironment : "";
    }
    std::ifstream in(tokenFile);
    std::string token;
    // A named file that fails here is an error; the environment variable is not tried in its
    // place.
    if (!in || !std::getline(in, token) || token.empty()) {
        throw std::runtime_error("no token in the first line of " + tokenFile);
    }
    return token;
}

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    if (in) {
        all << in.rdbuf();
    }
    // The emptiness test is needed apart from the stream's state: copying an empty file sets the
    // fail bit on `all`, not on `in`.
    if (!in || all.str().empty()) {
        throw std::runtime_error("cannot read " + path);
    }
    return all.str();
}

}  // namespace tool
}  // namespace vornix
