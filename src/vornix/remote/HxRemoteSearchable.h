// The remote searchable handle: a shard served by another process, searched like a local
// index (under HxMultiSearcher, beside local searchers).
#ifndef VORNIX_REMOTE_HXREMOTESEARCHABLE_H
#define VORNIX_REMOTE_HXREMOTESEARCHABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxSearchable.h"
#include "vornix/handles/HxString.h"
#include "vornix/remote/RemoteSearchable.h"

// The snippets of one field of a shard's document, and how the shard cuts them: the records
// of HxHighlighter's kind, shared with the core.
using HxRemoteSnippet = vornix::remote::RemoteSnippet;
using HxSnippetSettings = vornix::remote::SnippetSettings;

// How a remote searchable reaches its shard.
struct HxRemoteOptions {
    // The time each call to the shard may take, in milliseconds; positive.
    int32_t deadlineMillis = 2000;
    // The shard's token, sent with every call (empty: none).
    std::string token;
    // TLS: the PEM certificates of the authorities the shard's certificate must be signed
    // by; empty: a plain connection.
    std::string tlsRootCertificates;
    // The name the shard's certificate must carry; empty: the host of the address.
    std::string tlsServerName;
};

// The shard service at an address ("HOST:PORT", as `vornix serve --grpc` prints it). Each
// call goes to the shard within the deadline; one that does not answer in time, cannot be
// reached or refuses the token fails with ErrorIo (1) naming "shard HOST:PORT". Nothing is
// remembered of a failure: a shard that comes back is used again. Lives in the vornix_remote
// library (which brings gRPC), not in the plain one. Copies share the connection. Used from
// one thread at a time.
class HxRemoteSearchable : public HxSearchable {
  public:
    // Connects at the first call. Throws: ErrorIllegalArgument (4) for an empty address or a
    // deadline that is not positive.
    explicit HxRemoteSearchable(const std::string& address,
                                const HxRemoteOptions& options = HxRemoteOptions());
    HxRemoteSearchable(const HxRemoteSearchable& other);
    HxRemoteSearchable& operator=(const HxRemoteSearchable& other);
    ~HxRemoteSearchable() override;

    std::string address() const;
    int32_t deadlineMillis() const;
    // Changes the deadline of the later calls (of every copy). Throws: ErrorIllegalArgument
    // unless millis is positive.
    void setDeadlineMillis(int32_t millis);
    // The documents of the shard's index (one call).
    int32_t maxDoc() const;
    // What the shard's owner tells about its index: for the vornix tool's shards, its record
    // of the fields and analyzers (JSON). One call.
    std::string describe() const;
    // The snippets of the shard's document doc (its own number: HxMultiSearcher::subDoc) in
    // each of fields, in order, cut and marked on the shard as HxHighlighter cuts a local
    // index's (the tool's shards do; a shard without its index's analyzer refuses with
    // ErrorUnsupportedOperation, 7). One call.
    std::vector<HxRemoteSnippet> highlight(const HxQuery& query, int32_t doc,
                                           const HxStringList& fields,
                                           const HxSnippetSettings& settings) const;
};

#endif  // VORNIX_REMOTE_HXREMOTESEARCHABLE_H
