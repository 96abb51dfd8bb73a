// The shard service of the vornix tool.
#include "ShardServeCommand.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>

#include "vornix/handles/HxString.h"
#include "vornix/remote/ShardServer.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace tool {

namespace {

// "PORT" and ":PORT" bind the loopback address only; "HOST:PORT" binds HOST.
std::string listenAddress(const std::string& given) {
    const size_t colon = given.rfind(':');
    if (colon == std::string::npos) {
        return "127.0.0.1:" + given;
    }
    if (colon == 0) {
        return "127.0.0.1" + given;
    }
    return given;
}

}  // namespace

bool wantsShardServe(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0) {
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--grpc") == 0 || std::strncmp(argv[i], "--grpc=", 7) == 0) {
            return true;
        }
    }
    return false;
}

int runShardServe(int argc, char** argv) {
    CLI::App app("Serve one index as a shard over gRPC, read-only", "vornix serve");
    std::string address;
    std::string index;
    app.add_option("--grpc", address,
                   "ADDR:PORT to listen at (PORT or :PORT: 127.0.0.1; port 0: a free one)")
        ->required();
    app.add_option("INDEX", index, "Index folder")->required();
    std::string tokenFile;
    app.add_option("--token-file", tokenFile,
                   "File whose first line is the token every call must carry (default: the "
                   "VORNIX_SHARD_TOKEN environment variable; neither: no token)");
    try {
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::cerr << "vornix serve: " << e.what()
                  << "\nusage: vornix serve --grpc ADDR:PORT INDEX\n";
        return 1;
    }
    std::string token;
    if (!tokenFile.empty()) {
        std::ifstream in(tokenFile);
        if (!in || !std::getline(in, token) || token.empty()) {
            std::cerr << "vornix serve: no token in the first line of " << tokenFile << "\n";
            return 1;
        }
    } else if (const char* fromEnvironment = std::getenv("VORNIX_SHARD_TOKEN")) {
        token = fromEnvironment;
    }
    // The stop signals are taken by this thread alone; the server's threads inherit the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    try {
        std::unique_ptr<search::IndexSearcher> searcher(
            new search::IndexSearcher(hxFromUtf8(index)));
        const std::string listen = listenAddress(address);
        remote::ShardServer server(searcher.get(), listen, token);
        std::cout << "serving " << index << " at " << listen.substr(0, listen.rfind(':') + 1)
                  << server.getPort() << std::endl;
        int signal = 0;
        sigwait(&stops, &signal);
        server.shutdown();
        server.wait();
        searcher->close();
    } catch (const KavrelError& e) {
        std::cerr << "error " << e.number() << ": " << e.narrowMessage() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tool
}  // namespace vornix
