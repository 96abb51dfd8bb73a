// The shard protocol answered from a local searchable or an index folder.
#include "vornix/remote/ShardService.h"

#include <algorithm>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vornix/document/Document.h"
#include "vornix/handles/HxString.h"
#include "vornix/index/Term.h"
#include "vornix/remote/WireCodec.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/Highlighter.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/QueryFilter.h"
#include "vornix/search/Scorer.h"
#include "vornix/search/Searchable.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace remote {

namespace {

// Keeps every match for the reply.
class AllHits : public search::HitCollector {
  public:
    // The reply is borrowed and must outlive the collector; Search makes both live for one call.
    // Hits are appended in the order the searcher reports them, with no sorting and no limit, so
    // the reply grows with the number of matches.
    explicit AllHits(SearchReply* reply_) : reply(reply_) {}
    void collect(int32_t doc, double score) override {
        HitMsg* hit = reply->add_hits();
        hit->set_doc(doc);
        hit->set_score(score);
    }

  private:
    SearchReply* reply;
};

}  // namespace

ShardService::ShardService(search::Searchable* searchable_, ShardServiceOptions options_)
    : searchable(searchable_), options(std::move(options_)) {}

ShardService::ShardService(const std::string& indexPath_, ShardServiceOptions options_)
    : searchable(nullptr), indexPath(indexPath_), options(std::move(options_)) {
    // The stamp is read before the index is opened. Should a commit land between the two steps,
    // the stamp is older than what was opened and the next call merely opens once more; in the
    // other order that commit could go unnoticed until the one after it.
    openedStamp = catalogueStamp();
    owned.reset(new search::IndexSearcher(hxFromUtf8(indexPath)));
    searchable = owned.get();
}

ShardService::~ShardService() {
    try {
        close();
    } catch (const KavrelError&) {
        // Nothing was written; a failure of closing on the way out changes nothing.
    }
}

void ShardService::close() {
    // Waits for the call in progress, since answer() holds the same lock while its body runs. The
    // pointer is cleared before the searcher is closed, so even if closing throws, later calls
    // find the service closed (ErrorIllegalState). A second close() finds owned empty and does
    // nothing.
    std::lock_guard<std::mutex> held(lock);
    searchable = nullptr;
    if (owned != nullptr) {
        // Moved into a local so that the searcher is destroyed on leaving the block even when its
        // close() throws.
        std::unique_ptr<search::IndexSearcher> closing(std::move(owned));
        closing->close();
    }
}

ShardService::Stamp ShardService::catalogueStamp() const {
    struct stat status;
    Stamp stamp;
    // When the catalogue cannot be examined the stamp keeps its zeros, and current() reads inode 0
    // as "no catalogue to be seen" and stays with the open searcher. The time joins seconds and
    // nanoseconds in one number: 2 s and 5 ns give 2000000005.
    if (::stat((indexPath + "/segments").c_str(), &status) == 0) {
        stamp.inode = status.st_ino;
        stamp.size = status.st_size;
        stamp.nanos = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return stamp;
}

search::Searchable* ShardService::current() {
    // Expects the lock to be held already by answer(); the mutex is not recursive, so taking it
    // here again would block for good. An empty indexPath marks a borrowed searchable, which is
    // never reopened.
    if (searchable == nullptr) {
        throw KavrelError(ErrorIllegalState, "the shard service is closed");
    }
    if (indexPath.empty()) {
        return searchable;
    }
    // A commit writes its catalogue aside and renames it over the old one, so a new commit
    // is a new file. Taken before the opening: a commit racing with it is seen next time.
    const Stamp stamp = catalogueStamp();
    if (stamp == openedStamp || stamp.inode == 0) {
        return searchable;
    }
    std::unique_ptr<search::IndexSearcher> fresh;
    try {
        fresh.reset(new search::IndexSearcher(hxFromUtf8(indexPath)));
    } catch (const KavrelError& error) {
        // Only an I/O error is taken for a commit in transit; any other number goes to the caller.
        // On either way out openedStamp keeps its old value, so the stamps still differ and the
        // next call tries the opening again.
        if (error.number() != ErrorIo) {
            throw;
        }
        // The commit's files are not all there yet (or no longer): the searcher open still
        // answers, and the next call tries again.
        return searchable;
    }
    // The new searcher is in place, with its stamp, before the old one is closed, so a failing
    // close() cannot leave the service without a searcher. No call can still be using the old one,
    // because the lock covers every body from start to end.
    std::unique_ptr<search::IndexSearcher> old(std::move(owned));
    owned = std::move(fresh);
    searchable = owned.get();
    openedStamp = stamp;
    try {
        old->close();
    } catch (const KavrelError&) {
        // The old searcher changed nothing; its files are let go all the same.
    }
    return searchable;
}

template <typename Body>
grpc::Status ShardService::answer(grpc::ServerContext* context, Body body) {
    // The token is checked before the lock is taken, so a refused call neither waits for a running
    // search nor causes the index to be opened again.
    if (!admitted(context)) {
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "the shard token does not match");
    }
    try {
        // The lock spans both current() and the body: the searcher handed to the body cannot be
        // closed or replaced before the reply is filled.
        std::lock_guard<std::mutex> held(lock);
        body(current());
        return grpc::Status::OK;
    } catch (const KavrelError& error) {
        // The number goes in front of the message so that the other side can raise the same error:
        // a call after close() yields "13:the shard service is closed". bad_alloc has to be caught
        // ahead of std::exception, its base class, or it would be reported as INTERNAL.
        return grpc::Status(grpc::StatusCode::UNKNOWN,
                            std::to_string(error.number()) + ":" + error.what());
    } catch (const std::bad_alloc&) {
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "out of memory");
    } catch (const std::exception& error) {
        return grpc::Status(grpc::StatusCode::INTERNAL, error.what());
    }
}

bool ShardService::admitted(grpc::ServerContext* context) const {
    const std::string& token = options.token;
    if (token.empty()) {
        return true;
    }
    const auto& metadata = context->client_metadata();
    const auto found = metadata.find(TokenKey);
    // A metadata value is a length and a pointer, not a null-terminated string, so the equal
    // lengths tested here are what keeps the loop below within both texts.
    if (found == metadata.end() || found->second.size() != token.size()) {
        return false;
    }
    unsigned char differs = 0;
    for (size_t i = 0; i < token.size(); ++i) {
        // Each pair of bytes is XORed and the result ORed in, without leaving the loop early:
        // equal bytes add 0, while 'a' against 'b' adds 3. One nonzero bit anywhere makes the
        // final test fail.
        differs |= static_cast<unsigned char>(found->second.data()[i] ^ token[i]);
    }
    return differs == 0;
}

grpc::Status ShardService::DocFreq(grpc::ServerContext* context, const DocFreqRequest* request,
                                   DocFreqReply* reply) {
    return answer(context, [&](search::Searchable* shard) {
        // Counts are added in the order of the terms, one for each, so the caller can pair them by
        // position. An error on one term fails the whole call.
        for (const TermMsg& msg : request->terms()) {
            RefGuard<index::Term> term(wire::toTerm(msg));
            reply->add_counts(shard->docFreq(term.get()));
        }
    });
}

grpc::Status ShardService::MaxDoc(grpc::ServerContext* context, const MaxDocRequest*,
                                  MaxDocReply* reply) {
    return answer(context, [&](search::Searchable* shard) { reply->set_max_doc(shard->maxDoc()); });
}

grpc::Status ShardService::Search(grpc::ServerContext* context, const SearchRequest* request,
                                  SearchReply* reply) {
    return answer(context, [&](search::Searchable* shard) {
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        RefGuard<search::Filter> filter;
        // Only the query inside a filter travels; the QueryFilter around it is built anew for each
        // call. Without a filter the guard stays empty and the searcher is given null.
        if (request->has_filter()) {
            RefGuard<search::Query> filterQuery(wire::toQuery(request->filter()));
            filter.reset(new search::QueryFilter(filterQuery.get()));
        }
        if (request->collect_all()) {
            AllHits hits(reply);
            shard->searchCollect(query.get(), filter.get(), &hits);
            reply->set_match_count(reply->hits_size());
            return;
        }
        // More hits than the index holds find no more, and the searcher's queue is made as
        // large as asked: a request's count is cut to the index's size.
        const int32_t count = std::min(request->count(), std::max(shard->maxDoc(), 1));
        if (!request->sorted()) {
            RefGuard<search::TopDocs> top(shard->searchTop(query.get(), filter.get(), count));
            reply->set_match_count(top->matchCount);
            for (int32_t i = 0; i < top->topHitCount; ++i) {
                HitMsg* hit = reply->add_hits();
                hit->set_doc(top->topHits[i].doc);
                hit->set_score(top->topHits[i].score);
            }
            return;
        }
        // toSortFields() ends the array with a null entry. This guard frees the array alone, not
        // the SortField objects in it.
        std::unique_ptr<search::SortField*[]> fields(wire::toSortFields(request->sort()));
        RefGuard<search::Sort> sort(new search::Sort(fields.get()));
        RefGuard<search::TopFieldDocs> top(
            shard->searchSorted(query.get(), filter.get(), count, sort.get()));
        reply->set_match_count(top->matchCount);
        for (int32_t i = 0; i < top->topHitCount; ++i) {
            wire::fromFieldDoc(top->sortedDocs[i], reply->add_hits());
        }
        // The sort fields the search reports are sent back beside the hits. The separate flag is
        // needed because a repeated protobuf field cannot tell an absent list from an empty one.
        if (top->sortFields != nullptr) {
            reply->set_has_resolved_sort(true);
            wire::fromSortFields(top->sortFields, reply->mutable_resolved_sort());
        }
    });
}

grpc::Status ShardService::Doc(grpc::ServerContext* context, const DocRequest* request,
                               DocReply* reply) {
    return answer(context, [&](search::Searchable* shard) {
        RefGuard<document::Document> document(new document::Document());
        // A document that is not found is no error: the call succeeds with found false and no
        // fields.
        reply->set_found(shard->doc(request->doc(), *document.get()));
        if (reply->found()) {
            wire::fromDocument(*document.get(), reply);
        }
    });
}

grpc::Status ShardService::Explain(grpc::ServerContext* context, const ExplainRequest* request,
                                   ExplanationMsg* reply) {
    return answer(context, [&](search::Searchable* shard) {
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        std::unique_ptr<search::Explanation> explanation(new search::Explanation());
        shard->explain(query.get(), request->doc(), explanation.get());
        wire::fromExplanation(explanation.get(), reply);
    });
}

grpc::Status ShardService::Resolve(grpc::ServerContext* context, const ResolveRequest* request,
                                   ResolveReply* reply) {
    return answer(context, [&](search::Searchable* shard) {
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        search::Query* resolved = shard->resolve(query.get());
        // The same pointer back means nothing was rewritten. It must not be given to a second
        // guard, which would release the one query twice; the flag also spares sending back a tree
        // the caller already has.
        if (resolved == query.get()) {
            reply->set_changed(false);
            return;
        }
        // Guarded before the encoding, because fromQuery() throws for a kind of query the protocol
        // has no message for.
        RefGuard<search::Query> held(resolved);
        reply->set_changed(true);
        wire::fromQuery(resolved, reply->mutable_query());
    });
}

grpc::Status ShardService::Describe(grpc::ServerContext* context, const DescribeRequest*,
                                    DescribeReply* reply) {
    return answer(context, [&](search::Searchable*) {
        // Calling an empty std::function would throw, hence the test. The callback runs under the
        // service's lock, so it must not call back into this service, close() included: that would
        // deadlock.
        if (options.describe) {
            reply->set_description(options.describe());
        }
    });
}

grpc::Status ShardService::Highlight(grpc::ServerContext* context, const HighlightRequest* request,
                                     HighlightReply* reply) {
    return answer(context, [&](search::Searchable* shard) {
        auto* searcher = dynamic_cast<search::IndexSearcher*>(shard);
        // Cutting snippets needs the index reader, which only an IndexSearcher provides here, so a
        // borrowed searchable of another type is refused even when an analyzer was given.
        if (searcher == nullptr || options.analyzer == nullptr) {
            throw KavrelError(ErrorUnsupportedOperation, "the shard cuts no snippets");
        }
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        search::Highlighter highlighter(query.get(), searcher->getReader(), options.analyzer.get());
        highlighter.setFragmentSize(request->fragment_size());
        highlighter.setMaxFragments(request->max_fragments());
        highlighter.setMarkers(wire::toText(request->mark_open()),
                               wire::toText(request->mark_close()));
        highlighter.setEscapeHtml(request->escape_html());
        std::vector<search::HighlightFragment> found;
        for (const std::string& field : request->fields()) {
            const std::u16string name = wire::toText(field);
            // Every requested field gets an entry in the request's order, even one without
            // fragments; its outcome tells the caller why.
            FieldFragmentsMsg* out = reply->add_fields();
            out->set_outcome(highlighter.fragments(request->doc(), name.c_str(), found));
            for (const search::HighlightFragment& fragment : found) {
                FragmentMsg* msg = out->add_fragments();
                msg->set_text(wire::fromText(fragment.text.c_str()));
                // Each fragment is marked by itself, as a list of one, so that the marked texts
                // match the fragments one to one. The plain text and its spans are sent as well,
                // for a caller that draws its own markers.
                msg->set_marked(wire::fromText(highlighter.markedText({fragment}).c_str()));
                msg->set_score(fragment.score);
                msg->set_value_index(fragment.valueIndex);
                msg->set_start_offset(fragment.startOffset);
                msg->set_end_offset(fragment.endOffset);
                for (const search::HighlightSpan& span : fragment.spans) {
                    SpanMsg* spanMsg = msg->add_spans();
                    spanMsg->set_start(span.start);
                    spanMsg->set_end(span.end);
                }
            }
        }
    });
}

}  // namespace remote
}  // namespace vornix
