// The service that answers the shard protocol for one local searchable.
#ifndef VORNIX_REMOTE_SHARDSERVICE_H
#define VORNIX_REMOTE_SHARDSERVICE_H

#include <mutex>
#include <string>
#include <utility>

#include "vornix/remote/shard.grpc.pb.h"

namespace vornix {
namespace search {
class Searchable;
}  // namespace search
namespace remote {

// Answers every call from its searchable, one call at a time (a searchable serves one
// thread). Read-only: nothing it does writes the index. A library error travels back with
// its number; see RemoteSearchable. With a token, every call must carry it in the
// "vornix-shard-token" metadata or is refused (UNAUTHENTICATED) before it is read; the
// token is never logged nor sent back. Borrows the searchable: the caller keeps it alive
// while the service may be called.
class ShardService final : public Shard::Service {
  public:
    // An empty token: calls are not checked.
    ShardService(search::Searchable* searchable_, std::string token_)
        : searchable(searchable_), token(std::move(token_)) {}

    grpc::Status DocFreq(grpc::ServerContext* context, const DocFreqRequest* request,
                         DocFreqReply* reply) override;
    grpc::Status MaxDoc(grpc::ServerContext* context, const MaxDocRequest* request,
                        MaxDocReply* reply) override;
    grpc::Status Search(grpc::ServerContext* context, const SearchRequest* request,
                        SearchReply* reply) override;
    grpc::Status Doc(grpc::ServerContext* context, const DocRequest* request,
                     DocReply* reply) override;
    grpc::Status Explain(grpc::ServerContext* context, const ExplainRequest* request,
                         ExplanationMsg* reply) override;
    grpc::Status Resolve(grpc::ServerContext* context, const ResolveRequest* request,
                         ResolveReply* reply) override;

    // The metadata key of the token.
    static constexpr const char* TokenKey = "vornix-shard-token";

  private:
    // Whether context carries the token (compared in time independent of where it differs).
    bool admitted(grpc::ServerContext* context) const;

    search::Searchable* searchable;
    std::string token;
    std::mutex lock;
};

}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_SHARDSERVICE_H
