// A running shard service: the gRPC server answering for one index at one address.
#ifndef VORNIX_REMOTE_SHARDSERVER_H
#define VORNIX_REMOTE_SHARDSERVER_H

#include <cstdint>
#include <memory>
#include <string>

#include "vornix/remote/ShardService.h"

namespace grpc {
class Server;
}  // namespace grpc

namespace vornix {
namespace search {
class Searchable;
}  // namespace search
namespace remote {

// How a shard server listens and what it accepts.
struct ShardServerOptions : ShardServiceOptions {
    static constexpr int32_t DefaultMaxRequestBytes = 4 * 1024 * 1024;

    // TLS: the server's certificate chain and private key, PEM text; both empty: plain
    // connections.
    std::string tlsCertificateChain;
    std::string tlsPrivateKey;
    // The largest request taken, in bytes; a larger one is refused (RESOURCE_EXHAUSTED)
    // before it is read.
    int32_t maxRequestBytes = DefaultMaxRequestBytes;
};

// Serves an index at address ("HOST:PORT"; port 0 picks a free one) from the moment it is
// made until shutdown() or destruction. With a token, calls without it are refused (see
// ShardService).
class ShardServer {
  public:
    // Serves searchable, borrowed: the caller keeps it alive longer.
    // Throws: ErrorIo (1) when the address cannot be bound; ErrorIllegalArgument (4) for a
    // certificate without its key (or the other way round) or a limit below 1.
    ShardServer(search::Searchable* searchable, const std::string& address,
                const ShardServerOptions& options = ShardServerOptions());
    // Serves the index in the folder indexPath, opened again for the calls after a new
    // commit. Throws: as above, and the errors of opening the index.
    ShardServer(const std::string& indexPath, const std::string& address,
                const ShardServerOptions& options = ShardServerOptions());
    ~ShardServer();
    ShardServer(const ShardServer&) = delete;
    ShardServer& operator=(const ShardServer&) = delete;

    // The port bound.
    int32_t getPort() const { return port; }
    // Blocks until shutdown() is called from another thread.
    void wait();
    // Stops taking calls; calls in progress are given a second to finish.
    void shutdown();

  private:
    void start(const std::string& address, const ShardServerOptions& options);

    std::unique_ptr<ShardService> service;
    std::unique_ptr<grpc::Server> server;
    int32_t port;
};

}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_SHARDSERVER_H
