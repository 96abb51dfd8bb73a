// The service that answers the shard protocol for one index or one local searchable.
#ifndef VORNIX_REMOTE_SHARDSERVICE_H
#define VORNIX_REMOTE_SHARDSERVICE_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "vornix/remote/shard.grpc.pb.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace search {
class IndexSearcher;
class Searchable;
}  // namespace search
namespace remote {

// What a shard service checks and tells beyond its searchable.
struct ShardServiceOptions {
    // Every call must carry it (empty: calls are not checked).
    std::string token;
    // The text the Describe call answers, asked at each such call (none: an empty text).
    std::function<std::string()> describe;
    // The analyzer the index's text fields were written with, for the Highlight call (which
    // analyses stored text again where no term vector holds its offsets); none: Highlight
    // is refused (ErrorUnsupportedOperation, 7). Shared by every call.
    std::shared_ptr<analysis::Analyzer> analyzer;
};

// Answers every call from its searchable, one call at a time (a searchable serves one
// thread). Read-only: nothing it does writes the index. A library error travels back with
// its number; see RemoteSearchable. With a token, every call must carry it in the
// "vornix-shard-token" metadata or is refused (UNAUTHENTICATED) before it is read; the
// token is never logged nor sent back.
class ShardService final : public Shard::Service {
  public:
    // Borrows the searchable: the caller keeps it alive while the service may be called.
    ShardService(search::Searchable* searchable_, ShardServiceOptions options_);
    // Opens the index in the folder indexPath and, before each call, opens it again when
    // a new commit replaced its catalogue (the searcher on the old commit is closed then).
    // Throws: the errors of opening the index.
    ShardService(const std::string& indexPath_, ShardServiceOptions options_);
    ~ShardService() override;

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
    grpc::Status Describe(grpc::ServerContext* context, const DescribeRequest* request,
                          DescribeReply* reply) override;
    // Needs an index searcher (the service over an index folder, or a borrowed one) and
    // the options' analyzer.
    grpc::Status Highlight(grpc::ServerContext* context, const HighlightRequest* request,
                           HighlightReply* reply) override;

    // Closes the searcher it opened (a borrowed one is left alone); calls fail afterwards.
    void close();

    // The metadata key of the token.
    static constexpr const char* TokenKey = "vornix-shard-token";

  private:
    // What tells one catalogue file from the next: its file's identity, size and time.
    struct Stamp {
        ino_t inode = 0;
        off_t size = 0;
        int64_t nanos = 0;
        bool operator==(const Stamp& other) const {
            return inode == other.inode && size == other.size && nanos == other.nanos;
        }
    };

    // Runs body with the searchable of the newest commit, under the lock; a library error
    // becomes a status whose message is "<number>:<message>".
    template <typename Body>
    grpc::Status answer(grpc::ServerContext* context, Body body);
    // Whether context carries the token (compared in time independent of where it differs).
    bool admitted(grpc::ServerContext* context) const;
    // The searchable to answer from: for an index folder, opened again when its catalogue
    // changed. Under the lock.
    search::Searchable* current();
    Stamp catalogueStamp() const;

    search::Searchable* searchable;
    std::string indexPath;
    std::unique_ptr<search::IndexSearcher> owned;
    Stamp openedStamp;
    ShardServiceOptions options;
    std::mutex lock;
};

}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_SHARDSERVICE_H
