// A running shard service: the gRPC server answering for one searchable at one address.
#ifndef VORNIX_REMOTE_SHARDSERVER_H
#define VORNIX_REMOTE_SHARDSERVER_H

#include <cstdint>
#include <memory>
#include <string>

namespace grpc {
class Server;
}  // namespace grpc

namespace vornix {
namespace search {
class Searchable;
}  // namespace search
namespace remote {

class ShardService;

// Serves searchable (borrowed: the caller keeps it alive longer) at address ("HOST:PORT";
// port 0 picks a free one) from the moment it is made until shutdown() or destruction.
// With a token, calls without it are refused (see ShardService).
class ShardServer {
  public:
    // Throws: ErrorIo (1) when the address cannot be bound.
    ShardServer(search::Searchable* searchable, const std::string& address,
                const std::string& token = std::string());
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
    std::unique_ptr<ShardService> service;
    std::unique_ptr<grpc::Server> server;
    int32_t port;
};

}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_SHARDSERVER_H
