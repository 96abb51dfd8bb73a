// The gRPC server of a shard service.
#include "vornix/remote/ShardServer.h"

#include <chrono>
#include <grpcpp/grpcpp.h>

#include "vornix/remote/ShardService.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace remote {

ShardServer::ShardServer(search::Searchable* searchable, const std::string& address,
                         const std::string& token)
    : service(new ShardService(searchable, token)), port(0) {
    grpc::ServerBuilder builder;
    int bound = 0;
    builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &bound);
    builder.RegisterService(service.get());
    server = builder.BuildAndStart();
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
        server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    }
}

}  // namespace remote
}  // namespace vornix
