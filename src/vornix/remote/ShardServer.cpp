// The gRPC server of a shard service.
#include "vornix/remote/ShardServer.h"

#include <chrono>
#include <grpcpp/grpcpp.h>

#include "vornix/remote/ShardService.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace remote {

// Puts a ShardService behind a listening gRPC port. Both constructors build the service first, so
// an index that cannot be opened throws before a port is bound, and then share start(), which
// checks the options, chooses plain or TLS credentials and binds. The builder gets only a raw
// pointer to the service; server is declared after service in the class and is therefore destroyed
// first, an order the running calls depend on.
ShardServer::ShardServer(search::Searchable* searchable, const std::string& address,
                         const ShardServerOptions& options)
    : service(new ShardService(searchable, options)), port(0) {
    start(address, options);
}

ShardServer::ShardServer(const std::string& indexPath, const std::string& address,
                         const ShardServerOptions& options)
    : service(new ShardService(indexPath, options)), port(0) {
    start(address, options);
}

void ShardServer::start(const std::string& address, const ShardServerOptions& options) {
    if (options.tlsCertificateChain.empty() != options.tlsPrivateKey.empty()) {
        throw KavrelError(ErrorIllegalArgument,
                          "a shard's TLS needs both its certificate and its private key");
    }
    if (options.maxRequestBytes < 1) {
        throw KavrelError(ErrorIllegalArgument, "a shard's request limit must be positive");
    }
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (options.tlsCertificateChain.empty()) {
        credentials = grpc::InsecureServerCredentials();
    } else {
        grpc::SslServerCredentialsOptions ssl;
        ssl.pem_key_cert_pairs.push_back({options.tlsPrivateKey, options.tlsCertificateChain});
        credentials = grpc::SslServerCredentials(ssl);
    }
    grpc::ServerBuilder builder;
    int bound = 0;
    builder.AddListeningPort(address, credentials, &bound);
    builder.SetMaxReceiveMessageSize(options.maxRequestBytes);
    builder.RegisterService(service.get());
    server = builder.BuildAndStart();
    // BuildAndStart gives null on failure, and bound stays 0 when no port was taken. For a
    // requested port 0 it receives the number the system chose, which getPort() then reports.
    if (server == nullptr || bound == 0) {
        server.reset();
        throw KavrelError(ErrorIo, ("cannot serve a shard at " + address).c_str());
    }
    port = bound;
}

ShardServer::~ShardServer() {
    shutdown();
}

void ShardServer::wait() {
    if (server != nullptr) {
        server->Wait();
    }
}

void ShardServer::shutdown() {
    if (server != nullptr) {
        // The deadline is a point in time, not a duration: calls still running when it passes are
        // cancelled.
        server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    }
}

}  // namespace remote
}  // namespace vornix
