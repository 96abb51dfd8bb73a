// The service that answers the shard protocol for one local searchable.
#ifndef VORNIX_REMOTE_SHARDSERVICE_H
#define VORNIX_REMOTE_SHARDSERVICE_H

#include <mutex>

#include "vornix/remote/shard.grpc.pb.h"

namespace vornix {
namespace search {
class Searchable;
}  // namespace search
namespace remote {

// Answers every call from its searchable, one call at a time (a searchable serves one
// thread). Read-only: nothing it does writes the index. A library error travels back with
// its number; see RemoteSearchable. Borrows the searchable: the caller keeps it alive
// while the service may be called.
class ShardService final : public Shard::Service {
  public:
    explicit ShardService(search::Searchable* searchable_) : searchable(searchable_) {}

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

  private:
    search::Searchable* searchable;
    std::mutex lock;
};

}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_SHARDSERVICE_H
