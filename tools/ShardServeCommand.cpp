// The shard service of the vornix tool.
#include "ShardServeCommand.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <pthread.h>
#include <string>

#include "HandleAnalyzers.h"
#include "SearchJson.h"
#include "ShardToken.h"
#include "SideFile.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxString.h"
#include "vornix/remote/ShardServer.h"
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
        // Both spellings count, "--grpc ADDR" and "--grpc=ADDR"; 7 is the length of "--grpc=", so
        // a longer option name that merely starts with "--grpc" does not match.
        if (std::strcmp(argv[i], "--grpc") == 0 || std::strncmp(argv[i], "--grpc=", 7) == 0) {
            return true;
        }
    }
    return false;
}

// The steps go from cheap to costly: the command line, then the certificate, key and token files,
// then the signal mask, and only then the index and the server. A failure in the first two
// therefore returns 1 before any index is touched.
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
    std::string certificateFile;
    std::string keyFile;
    app.add_option("--tls-cert", certificateFile,
                   "PEM file of the certificate chain: TLS on every connection (needs --tls-key)");
    app.add_option("--tls-key", keyFile, "PEM file of the certificate's private key");
    int64_t maxRequestBytes = remote::ShardServerOptions::DefaultMaxRequestBytes;
    // The range check keeps the value between 1 and 2147483647, so the later cast to int32_t loses
    // nothing.
    app.add_option("--max-request-bytes", maxRequestBytes,
                   "Largest request taken; larger ones are refused (default 4 MiB)")
        ->check(CLI::Range(int64_t(1), int64_t(std::numeric_limits<int32_t>::max())));
    try {
        // Shifted by one so that "serve" stands where the parser expects the program name and is
        // skipped; otherwise it would be taken as the INDEX argument.
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError, with exit code 0; app.exit prints the
        // help text and returns that 0.
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::cerr << "vornix serve: " << e.what()
                  << "\nusage: vornix serve --grpc ADDR:PORT INDEX\n";
        return 1;
    }
    // True when exactly one of the two is given; both or neither pass.
    if (certificateFile.empty() != keyFile.empty()) {
        std::cerr << "vornix serve: --tls-cert and --tls-key go together\n";
        return 1;
    }
    remote::ShardServerOptions options;
    options.maxRequestBytes = static_cast<int32_t>(maxRequestBytes);
    try {
        if (!certificateFile.empty()) {
            options.tlsCertificateChain = wholeFile(certificateFile);
            options.tlsPrivateKey = wholeFile(keyFile);
        }
        options.token = shardToken(tokenFile);
    } catch (const std::runtime_error& e) {
        std::cerr << "vornix serve: " << e.what() << "\n";
        return 1;
    }
    // The stop signals are taken by this thread alone; the server's threads inherit the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // This must come before the server is made, as a thread takes its mask from the thread that
    // starts it. A stop signal that arrives while the index is still being opened stays pending
    // and is picked up by sigwait below, instead of ending the process at once.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    try {
        if (!HxIndexReader::indexExists(hxFromUtf8(index))) {
            std::cerr << "error " << ErrorIo << ": no index at " << index << "\n";
            return 1;
        }
        // The clients parse their query text as this index was written: its record of the
        // fields and analyzers, read again at each request (an indexing run may add fields).
        options.describe = [index]() { return sideRecordText(indexRecord({index})); };
        // Snippets analyse stored text again as the index was written.
        const SideRecord record = indexRecord({index});
        // Built once from the record read at the start, unlike describe, which reads the record
        // anew for each request.
        std::shared_ptr<HxPerFieldAnalyzerWrapper> analyzer(
            fieldsAnalyzer(record.analyzer, record.keywordFields));
        // The aliasing constructor: the pointer is to the core analyzer, but it shares ownership
        // of the wrapper, so the wrapper lives as long as the server's options hold it.
        options.analyzer = std::shared_ptr<analysis::Analyzer>(analyzer, analyzer->coreAnalyzer());
        const std::string listen = listenAddress(address);
        remote::ShardServer server(index, listen, options);
        std::cout << "serving " << index << " at " << listen.substr(0, listen.rfind(':') + 1)
                  << server.getPort() << std::endl;
        int signal = 0;
        // Blocks here for the whole life of the service; either signal leads to the same orderly
        // stop and exit status 0.
        sigwait(&stops, &signal);
        server.shutdown();
        server.wait();
    } catch (const KavrelError& e) {
        std::cerr << "error " << e.number() << ": " << e.narrowMessage() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tool
}  // namespace vornix
