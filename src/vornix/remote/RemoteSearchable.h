// A searchable that lives in another process: the shard service at an address.
#ifndef VORNIX_REMOTE_REMOTESEARCHABLE_H
#define VORNIX_REMOTE_REMOTESEARCHABLE_H

#include <cstdint>
#include <memory>
#include <string>

#include "vornix/search/Searchable.h"

namespace grpc {
class Channel;
class ClientContext;
class Status;
}  // namespace grpc

namespace vornix {
namespace remote {

class SearchReply;
class SearchRequest;
class ShardStub;

// Implements every searchable call as one call to the shard service at address
// ("HOST:PORT"), each bounded by the deadline. Queries travel as their tree: term,
// boolean, phrase, prefix, wildcard, fuzzy and range queries with their boosts; a filter
// must be a query filter, a sort made of field, score and document criteria.
// Errors name the shard: a shard that does not answer within the deadline or cannot be
// reached throws ErrorIo (1) "shard ADDRESS: ..."; an error the shard's searcher raised
// arrives with its own number, the message prefixed the same way; a query, filter or sort
// the protocol cannot carry throws ErrorUnsupportedOperation (7). Nothing is remembered of
// a failure: the next call tries the shard again (the channel reconnects by itself). One
// thread at a time.
class RemoteSearchable : public search::Searchable {
  public:
    static constexpr int32_t DefaultDeadlineMillis = 2000;

    // Makes the channel; connects at the first call. Throws: ErrorIllegalArgument (4) for
    // an empty address.
    explicit RemoteSearchable(const std::string& address_,
                              int32_t deadlineMillis_ = DefaultDeadlineMillis);
    ~RemoteSearchable() override;
    RemoteSearchable(const RemoteSearchable&) = delete;
    RemoteSearchable& operator=(const RemoteSearchable&) = delete;

    search::TopFieldDocs* searchSorted(search::Query* query, search::Filter* filter, int32_t n,
                                       search::Sort* sort) override;
    search::TopDocs* searchTop(search::Query* query, search::Filter* filter, int32_t n) override;
    // Fetches every match in one call, then passes each to collector.
    void searchCollect(search::Query* query, search::Filter* filter,
                       search::HitCollector* collector) override;
    // Drops the channel; later calls throw ErrorIllegalState (13). The shard keeps running.
    void close() override;
    int32_t docFreq(index::Term* term) override;
    // The counts of terms[0..count-1] in one call, into counts.
    void docFreqs(index::Term** terms, int32_t count, int32_t* counts);
    int32_t maxDoc() override;
    bool doc(int32_t n, document::Document& document) override;
    search::Query* resolve(search::Query* query) override;
    void explain(search::Query* query, int32_t doc, search::Explanation* result) override;

    const std::string& getAddress() const { return address; }
    int32_t getDeadlineMillis() const { return deadlineMillis; }
    // Throws: ErrorIllegalArgument (4) unless millis is positive.
    void setDeadlineMillis(int32_t millis);
    // The token sent with every call (empty: none). A shard whose token differs refuses
    // each call: ErrorIo (1) "shard ADDRESS: refused: ...".
    void setToken(const std::string& token_) { token = token_; }

  private:
    ShardStub& stub();
    // One search call. Throws: as check().
    SearchReply search(const SearchRequest& request);
    void prepare(grpc::ClientContext& context) const;
    // Throws the error status stands for, naming the shard; returns when it is OK.
    void check(const grpc::Status& status) const;

    std::string address;
    int32_t deadlineMillis;
    std::string token;
    std::unique_ptr<ShardStub> stub_;
};

}  // namespace remote
}  // namespace vornix

#endif  // VORNIX_REMOTE_REMOTESEARCHABLE_H
