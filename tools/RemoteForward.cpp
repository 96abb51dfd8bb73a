// Hands command lines that serve or reach other processes to the tool's second build.
#include "RemoteForward.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace vornix {
namespace tool {

namespace {

// Whether an argument after the subcommand is the option, alone or as "--name=VALUE".
bool hasOption(int argc, char** argv, const char* name) {
    const size_t length = std::strlen(name);
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 &&
            (argv[i][length] == 0 || argv[i][length] == '=')) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool needsRemoteTool(int argc, char** argv) {
    if (argc < 2) {
        return false;
    }
    return (std::strcmp(argv[1], "search") == 0 && hasOption(argc, argv, "--remote")) ||
           std::strcmp(argv[1], "serve") == 0;
}

void runRemoteToolFor(int argc, char** argv) {
    (void)argc;
    // Beside this program's own file, whatever name it was started by.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return;
    }
    std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return;
    }
    path.resize(slash + 1);
    path += "vornix-remote";
    ::execv(path.c_str(), argv);
}

}  // namespace tool
}  // namespace vornix
