// A searchable that lives in another process: the shard service at an address.
#ifndef VORNIX_REMOTE_REMOTESEARCHABLE_H
#define VORNIX_REMOTE_REMOTESEARCHABLE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vornix/search/Highlighter.h"
#include "vornix/search/Searchable.h"

namespace grpc {
class Channel;
class ClientContext;
class Status;
}  // namespace grpc

namespace vornix {
namespace remote {

// How a remote searchable reaches its shard.
struct RemoteOptions {
    static constexpr int32_t DefaultDeadlineMillis = 2000;

    // The time each call may take; positive.
    int32_t deadlineMillis = DefaultDeadlineMillis;
    // Sent with every call (empty: none).
    std::string token;
    // TLS: the PEM certificates of the authorities the shard's certificate must be signed
    // by; empty: a plain connection.
    std::string tlsRootCertificates;
    // The name the shard's certificate must carry; empty: the host of the address.
    std::string tlsServerName;
};

// The snippets of one field of a shard's document, cut on the shard by search::Highlighter.
struct RemoteSnippet {
    // A search::Highlighter::Outcome.
    int32_t outcome = 0;
    std::vector<search::HighlightFragment> fragments;
    // Each fragment's text with the markers around its spans (escaped as asked).
    std::vector<std::u16string> marked;
};

// How the shard cuts and marks snippets (see search::Highlighter).
struct SnippetSettings {
    int32_t fragmentSize = 160;
    int32_t maxFragments = 3;
    std::u16string markOpen = u"<b>";
    std::u16string markClose = u"</b>";
    bool escapeHtml = true;
};

class SearchReply;
class SearchRequest;
class ShardStub;

// Implements every searchable call as one call to the shard service at address
// ("HOST:PORT"), each bounded by the deadline. Queries travel as their tree: term,
// boolean, phrase, prefix, wildcard, fuzzy and range queries with their boosts; a filter
// must be a query filter, a sort made of field, score and document criteria.
// Errors name the shard: a shard that does not answer within the deadline or cannot be
// reached throws ErrorIo (1) "shard ADDRESS: ..."; an error the shard's searcher raised
// arrives with its own number, the message prefixed the same way; a request larger than the
// shard takes throws ErrorIllegalArgument (4) "shard ADDRESS: the request is too large ...";
// a query, filter or sort the protocol cannot carry throws ErrorUnsupportedOperation (7). Nothing
// is remembered of a failure: the next call tries the shard again (the channel reconnects by
// itself). One thread at a time.
class RemoteSearchable : public search::Searchable {
  public:
    static constexpr int32_t DefaultDeadlineMillis = RemoteOptions::DefaultDeadlineMillis;

    // Makes the channel; connects at the first call. Throws: ErrorIllegalArgument (4) for
    // an empty address or a deadline that is not positive.
    explicit RemoteSearchable(const std::string& address_,
                              int32_t deadlineMillis_ = DefaultDeadlineMillis);
    RemoteSearchable(const std::string& address_, const RemoteOptions& options);
    ~RemoteSearchable() override;
    RemoteSearchable(const RemoteSearchable&) = delete;
    RemoteSearchable& operator=(const RemoteSearchable&) = delete;

    search::TopFieldDocs* searchSorted(search::Query* query, search::Filter* filter, int32_t n,
                                       search::Sort* sort) override;
    search::TopDocs* searchTop(search::Query* query, search::Filter* filter, int32_t n) override;
    // Fetches every match in one call, then passes each to collector.
    void searchCollect(search::Query* query, search::Filter* filter,
                       search::HitCollector* collector) override;
    // What the shard's owner tells about its index (ShardServiceOptions::describe).
    std::string describe();
    // The snippets of document doc (the shard's own number) in each of fields, in order, as
    // a search::Highlighter over the shard's index cuts them for query; one call. Throws:
    // ErrorUnsupportedOperation (7) for a query the protocol cannot carry and from a shard
    // that cuts no snippets (no analyzer given to its service); the errors of other calls.
    std::vector<RemoteSnippet> highlight(search::Query* query, int32_t doc,
                                         const std::vector<std::u16string>& fields,
                                         const SnippetSettings& settings);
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
