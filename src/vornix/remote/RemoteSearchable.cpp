// Searchable calls sent to a shard service.
#include "vornix/remote/RemoteSearchable.h"

#include <chrono>
#include <cstdlib>
#include <grpcpp/grpcpp.h>

#include "vornix/index/Term.h"
#include "vornix/remote/ShardService.h"
#include "vornix/remote/WireCodec.h"
#include "vornix/remote/shard.grpc.pb.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/Query.h"
#include "vornix/search/QueryFilter.h"
#include "vornix/search/Scorer.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace remote {

// The generated stub behind a forward-declarable name.
class ShardStub {
  public:
    // The generated stub shares ownership of the channel, so the channel lives on after the
    // constructor's own pointer to it is gone.
    explicit ShardStub(std::shared_ptr<grpc::Channel> channel) : stub(Shard::NewStub(channel)) {}
    std::unique_ptr<Shard::Stub> stub;
};

namespace {

// The request for query and filter.
SearchRequest searchRequest(search::Query* query, search::Filter* filter) {
    SearchRequest request;
    wire::fromQuery(query, request.mutable_query());
    if (filter == nullptr) {
        return request;
    }
    // What travels is the query inside the filter, so another kind of filter has nothing that
    // could be written into the message. It is refused here, before a call is made, rather than
    // dropped, which would return matches the filter should have removed.
    const auto* queryFilter = dynamic_cast<const search::QueryFilter*>(filter);
    if (queryFilter == nullptr) {
        throw KavrelError(ErrorUnsupportedOperation,
                          "a remote shard can only be sent a filter made from a query");
    }
    wire::fromQuery(queryFilter->getQuery(), request.mutable_filter());
    return request;
}

}  // namespace

namespace {

// Lets the constructor that takes a bare deadline delegate to the one that takes options; the
// other options keep their defaults.
RemoteOptions withDeadline(int32_t deadlineMillis) {
    RemoteOptions options;
    options.deadlineMillis = deadlineMillis;
    return options;
}

}  // namespace

RemoteSearchable::RemoteSearchable(const std::string& address_, int32_t deadlineMillis_)
    : RemoteSearchable(address_, withDeadline(deadlineMillis_)) {}

// Checks come first and the channel last: an empty address or a deadline that is not positive
// throws before a channel is created.
RemoteSearchable::RemoteSearchable(const std::string& address_, const RemoteOptions& options)
    : address(address_), deadlineMillis(DefaultDeadlineMillis), token(options.token) {
    if (address.empty()) {
        throw KavrelError(ErrorIllegalArgument, "a remote shard needs an address");
    }
    // Going through the setter applies the same check as a later change, so an option of 0 fails
    // here and the default set above does not hide it.
    setDeadlineMillis(options.deadlineMillis);
    grpc::ChannelArguments arguments;
    // A shard that restarts is found again within a second, not after gRPC's long default
    // backoff.
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
    // Together the three values bound the wait between connection attempts: it starts at about 100
    // ms and grows to about 1000 ms at most.
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 100);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
    // Answers come from a shard the caller chose; a search collecting every match may be
    // larger than gRPC's default limit.
    arguments.SetMaxReceiveMessageSize(-1);
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    // The certificates alone decide between a plain and a TLS connection. Without them
    // tlsServerName is not looked at, so setting only the name does not turn TLS on.
    if (options.tlsRootCertificates.empty()) {
        credentials = grpc::InsecureChannelCredentials();
    } else {
        grpc::SslCredentialsOptions ssl;
        ssl.pem_root_certs = options.tlsRootCertificates;
        credentials = grpc::SslCredentials(ssl);
        if (!options.tlsServerName.empty()) {
            arguments.SetSslTargetNameOverride(options.tlsServerName);
        }
    }
    // The channel is built from the arguments as they stand at this point, so the backoff, the
    // message limit and the name override must all be set before it.
    stub_.reset(new ShardStub(grpc::CreateCustomChannel(address, credentials, arguments)));
}

RemoteSearchable::~RemoteSearchable() = default;

// The new value counts from the next prepare() on, because each call turns it into a fixed point
// in time of its own.
void RemoteSearchable::setDeadlineMillis(int32_t millis) {
    if (millis <= 0) {
        throw KavrelError(ErrorIllegalArgument, "a shard's deadline must be positive");
    }
    deadlineMillis = millis;
}

// Remote calls reach the generated stub through here, so after close() they fail with
// ErrorIllegalState instead of following a null pointer.
ShardStub& RemoteSearchable::stub() {
    if (stub_ == nullptr) {
        throw KavrelError(ErrorIllegalState, "the remote searchable is closed");
    }
    return *stub_;
}

// Gives one call its deadline and token. A gRPC client context serves a single call, so each
// method creates a new one. They prepare it after filling the request, which keeps the time spent
// on encoding out of the deadline.
void RemoteSearchable::prepare(grpc::ClientContext& context) const {
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::milliseconds(deadlineMillis));
    // Without a token no metadata entry is sent at all, rather than one with an empty value.
    if (!token.empty()) {
        context.AddMetadata(ShardService::TokenKey, token);
    }
}

// Turns a failed status into a KavrelError and returns only on success, so the code after a
// check() may rely on the reply. The message starts with the shard's address, which tells a caller
// with several shards which one failed. The number stays ErrorIo unless a branch below finds a
// more exact one.
void RemoteSearchable::check(const grpc::Status& status) const {
    if (status.ok()) {
        return;
    }
    std::string message = "shard " + address + ": ";
    int32_t number = ErrorIo;
    switch (status.error_code()) {
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            message += "no answer within " + std::to_string(deadlineMillis) + " ms";
            break;
        case grpc::StatusCode::UNAUTHENTICATED:
            message += "refused: " + status.error_message();
            break;
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            // gRPC's refusal of a message over the receiver's limit; else the shard ran out
            // of memory.
            if (status.error_message().find("larger than max") != std::string::npos) {
                // The caller can cure this by sending a smaller request, so it counts as a bad
                // argument and not as an I/O failure.
                number = ErrorIllegalArgument;
                message +=
                    "the request is too large for the shard (" + status.error_message() + ")";
            } else {
                message += status.error_message();
            }
            break;
        case grpc::StatusCode::UNAVAILABLE:
            message += "unavailable (" + status.error_message() + ")";
            break;
        case grpc::StatusCode::UNKNOWN: {
            // "<number>:<message>" from the shard's searcher.
            const std::string& text = status.error_message();
            const size_t colon = text.find(':');
            char* end = nullptr;
            const long parsed = std::strtol(text.c_str(), &end, 10);
            // The number counts only if strtol stopped exactly at the first colon. "7:no such
            // thing" gives error 7 with the text "no such thing". For "bad:thing" strtol stops at
            // the start, not at the colon, so the whole text is kept under ErrorIo. The test for a
            // positive value also turns away "0:x" and ":x", where strtol reads no digits yet
            // already stands at the colon.
            if (colon != std::string::npos && end == text.c_str() + colon && parsed > 0) {
                number = static_cast<int32_t>(parsed);
                message += text.substr(colon + 1);
            } else {
                message += text;
            }
            break;
        }
        default:
            // Other codes keep ErrorIo and pass on gRPC's own text.
            message += status.error_message();
            break;
    }
    throw KavrelError(number, message.c_str());
}

search::TopDocs* RemoteSearchable::searchTop(search::Query* query, search::Filter* filter,
                                             int32_t n) {
    SearchRequest request = searchRequest(query, filter);
    request.set_count(n);
    const SearchReply reply = search(request);
    const auto count = static_cast<size_t>(reply.hits_size());
    // The unique_ptr frees the array if reading the hits throws; release() below hands it over to
    // the result.
    std::unique_ptr<search::ScoredDoc[]> hits(new search::ScoredDoc[count]);
    for (size_t i = 0; i < count; ++i) {
        hits[i].doc = reply.hits(static_cast<int>(i)).doc();
        hits[i].score = reply.hits(static_cast<int>(i)).score();
    }
    // The first number is the shard's own count of matches, the last is how many hits this reply
    // carries; the two may differ, as the request limits the hits to n.
    return new search::TopDocs(reply.match_count(), hits.release(), static_cast<int32_t>(count));
}

search::TopFieldDocs* RemoteSearchable::searchSorted(search::Query* query, search::Filter* filter,
                                                     int32_t n, search::Sort* sort) {
    SearchRequest request = searchRequest(query, filter);
    request.set_count(n);
    // The flag is set even when sort is null, so the shard can tell this request from that of
    // searchTop().
    request.set_sorted(true);
    wire::fromSortFields(sort != nullptr ? sort->getSort() : nullptr, request.mutable_sort());
    const SearchReply reply = search(request);
    const auto count = static_cast<size_t>(reply.hits_size());
    // The trailing () sets every entry to null. If a conversion fails part-way, the cleanup loop
    // runs over all entries and so must not meet uninitialised pointers.
    std::unique_ptr<search::FieldDoc*[]> docs(new search::FieldDoc*[count]());
    search::SortField** fields = nullptr;
    // The unique_ptr would free only the array, not the documents its entries point to, so a
    // failure has to release those by hand before it is passed on.
    try {
        for (size_t i = 0; i < count; ++i) {
            docs[i] = wire::toFieldDoc(reply.hits(static_cast<int>(i)));
        }
        // Without a resolved sort in the reply, fields stays null and the result is built with
        // null sort fields.
        if (reply.has_resolved_sort()) {
            fields = wire::toSortFields(reply.resolved_sort());
        }
    } catch (...) {
        for (size_t i = 0; i < count; ++i) {
            releaseRef(docs[i]);
        }
        throw;
    }
    return new search::TopFieldDocs(reply.match_count(), docs.release(),
                                    static_cast<int32_t>(count), fields);
}

// Asks for every match in a single reply and feeds the collector from it afterwards. A failed call
// therefore throws before the collector has seen a hit, and the whole set of matches is held in
// memory meanwhile.
void RemoteSearchable::searchCollect(search::Query* query, search::Filter* filter,
                                     search::HitCollector* collector) {
    SearchRequest request = searchRequest(query, filter);
    request.set_collect_all(true);
    const SearchReply reply = search(request);
    for (const HitMsg& hit : reply.hits()) {
        collector->collect(hit.doc(), hit.score());
    }
}

// The common path of the three kinds of search, which differ only in how they fill the request and
// read the reply. A reply returned from here belongs to a call that succeeded.
SearchReply RemoteSearchable::search(const SearchRequest& request) {
    SearchReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->Search(&context, request, &reply));
    return reply;
}

// Later calls then fail in stub(); closing again changes nothing.
void RemoteSearchable::close() {
    stub_.reset();
}

// Sends all the terms in one call, which saves a round trip per term. Answers are matched by
// position: counts[i] belongs to terms[i].
void RemoteSearchable::docFreqs(index::Term** terms, int32_t count, int32_t* counts) {
    DocFreqRequest request;
    for (int32_t i = 0; i < count; ++i) {
        wire::fromTerm(terms[i], request.add_terms());
    }
    DocFreqReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->DocFreq(&context, request, &reply));
    // The loop below reads exactly count entries. A shorter reply would be read past its end and a
    // longer one could not be matched to the terms, so both are refused before the caller's array
    // is touched.
    if (reply.counts_size() != count) {
        throw KavrelError(ErrorIo, ("shard " + address + ": a wrong number of counts").c_str());
    }
    for (int32_t i = 0; i < count; ++i) {
        counts[i] = reply.counts(i);
    }
}

int32_t RemoteSearchable::docFreq(index::Term* term) {
    int32_t count = 0;
    // A batch of one: the addresses of the parameter and the local serve as arrays of length 1.
    docFreqs(&term, 1, &count);
    return count;
}

int32_t RemoteSearchable::maxDoc() {
    MaxDocReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->MaxDoc(&context, MaxDocRequest(), &reply));
    return reply.max_doc();
}

bool RemoteSearchable::doc(int32_t n, document::Document& document) {
    DocRequest request;
    request.set_doc(n);
    DocReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->Doc(&context, request, &reply));
    // For a document the shard does not find, the caller's document is left as it was and the
    // result is false; that is not an error.
    if (reply.found()) {
        wire::toDocument(reply, document);
    }
    return reply.found();
}

search::Query* RemoteSearchable::resolve(search::Query* query) {
    ResolveRequest request;
    wire::fromQuery(query, request.mutable_query());
    ResolveReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->Resolve(&context, request, &reply));
    // An unchanged query comes back as the very pointer passed in, otherwise as a query built from
    // the reply. Comparing the result with the argument tells the two cases apart, which matters
    // before deleting either of them.
    return reply.changed() ? wire::toQuery(reply.query()) : query;
}

std::string RemoteSearchable::describe() {
    DescribeReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->Describe(&context, DescribeRequest(), &reply));
    return reply.description();
}

// The settings travel with the request because the shard does the cutting and marking; this side
// only converts the texts and copies the offsets, scores and spans into the core's records.
std::vector<RemoteSnippet> RemoteSearchable::highlight(search::Query* query, int32_t doc,
                                                       const std::vector<std::u16string>& fields,
                                                       const SnippetSettings& settings) {
    HighlightRequest request;
    wire::fromQuery(query, request.mutable_query());
    request.set_doc(doc);
    for (const std::u16string& field : fields) {
        request.add_fields(wire::fromText(field.c_str()));
    }
    request.set_fragment_size(settings.fragmentSize);
    request.set_max_fragments(settings.maxFragments);
    request.set_mark_open(wire::fromText(settings.markOpen.c_str()));
    request.set_mark_close(wire::fromText(settings.markClose.c_str()));
    request.set_escape_html(settings.escapeHtml);
    HighlightReply reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->Highlight(&context, request, &reply));
    // Snippets carry no field name, so the caller pairs them with fields by position. A reply with
    // another number of entries would break that pairing and is refused.
    if (reply.fields_size() != static_cast<int>(fields.size())) {
        throw KavrelError(ErrorIo,
                          ("shard " + address + ": a wrong number of snippet fields").c_str());
    }
    std::vector<RemoteSnippet> snippets;
    for (const FieldFragmentsMsg& field : reply.fields()) {
        RemoteSnippet snippet;
        snippet.outcome = field.outcome();
        for (const FragmentMsg& msg : field.fragments()) {
            search::HighlightFragment fragment;
            fragment.text = wire::toText(msg.text());
            fragment.valueIndex = msg.value_index();
            fragment.startOffset = msg.start_offset();
            fragment.endOffset = msg.end_offset();
            fragment.score = msg.score();
            for (const SpanMsg& span : msg.spans()) {
                search::HighlightSpan place;
                place.start = span.start();
                place.end = span.end();
                fragment.spans.push_back(place);
            }
            // The two lists run in parallel: marked[k] is the marked text of fragments[k], so both
            // must grow in the same turn. The fragment is moved from here, which is why the next
            // line reads msg.
            snippet.fragments.push_back(std::move(fragment));
            snippet.marked.push_back(wire::toText(msg.marked()));
        }
        snippets.push_back(std::move(snippet));
    }
    return snippets;
}

void RemoteSearchable::explain(search::Query* query, int32_t doc, search::Explanation* result) {
    ExplainRequest request;
    wire::fromQuery(query, request.mutable_query());
    request.set_doc(doc);
    ExplanationMsg reply;
    grpc::ClientContext context;
    prepare(context);
    check(stub().stub->Explain(&context, request, &reply));
    // The caller's result is written only after the check, so a failed call leaves it untouched.
    wire::toExplanation(reply, result);
}

}  // namespace remote
}  // namespace vornix
