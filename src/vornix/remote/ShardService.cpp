// The shard protocol answered from a local searchable.
#include "vornix/remote/ShardService.h"

#include <memory>
#include <string>
#include <vector>

#include "vornix/document/Document.h"
#include "vornix/index/Term.h"
#include "vornix/remote/WireCodec.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/FieldDoc.h"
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

// Runs body under the service's lock; a library error becomes a status whose message is
// "<number>:<message>", anything else an internal error.
template <typename Body>
grpc::Status answer(bool admitted, std::mutex& lock, Body body) {
    if (!admitted) {
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "the shard token does not match");
    }
    try {
        std::lock_guard<std::mutex> held(lock);
        body();
        return grpc::Status::OK;
    } catch (const KavrelError& error) {
        return grpc::Status(grpc::StatusCode::UNKNOWN,
                            std::to_string(error.number()) + ":" + error.what());
    } catch (const std::bad_alloc&) {
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "out of memory");
    } catch (const std::exception& error) {
        return grpc::Status(grpc::StatusCode::INTERNAL, error.what());
    }
}

// Keeps every match for the reply.
class AllHits : public search::HitCollector {
  public:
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

bool ShardService::admitted(grpc::ServerContext* context) const {
    if (token.empty()) {
        return true;
    }
    const auto& metadata = context->client_metadata();
    const auto found = metadata.find(TokenKey);
    if (found == metadata.end() || found->second.size() != token.size()) {
        return false;
    }
    unsigned char differs = 0;
    for (size_t i = 0; i < token.size(); ++i) {
        differs |= static_cast<unsigned char>(found->second.data()[i] ^ token[i]);
    }
    return differs == 0;
}

grpc::Status ShardService::DocFreq(grpc::ServerContext* context, const DocFreqRequest* request,
                                   DocFreqReply* reply) {
    return answer(admitted(context), lock, [&] {
        for (const TermMsg& msg : request->terms()) {
            RefGuard<index::Term> term(wire::toTerm(msg));
            reply->add_counts(searchable->docFreq(term.get()));
        }
    });
}

grpc::Status ShardService::MaxDoc(grpc::ServerContext* context, const MaxDocRequest*,
                                  MaxDocReply* reply) {
    return answer(admitted(context), lock, [&] { reply->set_max_doc(searchable->maxDoc()); });
}

grpc::Status ShardService::Search(grpc::ServerContext* context, const SearchRequest* request,
                                  SearchReply* reply) {
    return answer(admitted(context), lock, [&] {
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        RefGuard<search::Filter> filter;
        if (request->has_filter()) {
            RefGuard<search::Query> filterQuery(wire::toQuery(request->filter()));
            filter.reset(new search::QueryFilter(filterQuery.get()));
        }
        if (request->collect_all()) {
            AllHits hits(reply);
            searchable->searchCollect(query.get(), filter.get(), &hits);
            reply->set_match_count(reply->hits_size());
            return;
        }
        if (!request->sorted()) {
            RefGuard<search::TopDocs> top(
                searchable->searchTop(query.get(), filter.get(), request->count()));
            reply->set_match_count(top->matchCount);
            for (int32_t i = 0; i < top->topHitCount; ++i) {
                HitMsg* hit = reply->add_hits();
                hit->set_doc(top->topHits[i].doc);
                hit->set_score(top->topHits[i].score);
            }
            return;
        }
        std::unique_ptr<search::SortField*[]> fields(wire::toSortFields(request->sort()));
        RefGuard<search::Sort> sort(new search::Sort(fields.get()));
        RefGuard<search::TopFieldDocs> top(
            searchable->searchSorted(query.get(), filter.get(), request->count(), sort.get()));
        reply->set_match_count(top->matchCount);
        for (int32_t i = 0; i < top->topHitCount; ++i) {
            wire::fromFieldDoc(top->sortedDocs[i], reply->add_hits());
        }
        if (top->sortFields != nullptr) {
            reply->set_has_resolved_sort(true);
            wire::fromSortFields(top->sortFields, reply->mutable_resolved_sort());
        }
    });
}

grpc::Status ShardService::Doc(grpc::ServerContext* context, const DocRequest* request,
                               DocReply* reply) {
    return answer(admitted(context), lock, [&] {
        RefGuard<document::Document> document(new document::Document());
        reply->set_found(searchable->doc(request->doc(), *document.get()));
        if (reply->found()) {
            wire::fromDocument(*document.get(), reply);
        }
    });
}

grpc::Status ShardService::Explain(grpc::ServerContext* context, const ExplainRequest* request,
                                   ExplanationMsg* reply) {
    return answer(admitted(context), lock, [&] {
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        std::unique_ptr<search::Explanation> explanation(new search::Explanation());
        searchable->explain(query.get(), request->doc(), explanation.get());
        wire::fromExplanation(explanation.get(), reply);
    });
}

grpc::Status ShardService::Resolve(grpc::ServerContext* context, const ResolveRequest* request,
                                   ResolveReply* reply) {
    return answer(admitted(context), lock, [&] {
        RefGuard<search::Query> query(wire::toQuery(request->query()));
        search::Query* resolved = searchable->resolve(query.get());
        if (resolved == query.get()) {
            reply->set_changed(false);
            return;
        }
        RefGuard<search::Query> held(resolved);
        reply->set_changed(true);
        wire::fromQuery(resolved, reply->mutable_query());
    });
}

}  // namespace remote
}  // namespace vornix
