// The hit list handle over the core hit list.
#include "vornix/handles/HxHits.h"

#include "vornix/document/Document.h"
#include "vornix/search/Hits.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

using vornix::search::Hits;

// Runs a search through a core hit list and hands out its hits by rank. Both constructors store
// copies of the handles first and then call start(), which builds the core list from those copies.
// The accessors afterwards ask that list, and copies of the handle share it.
HxHitsPrivate::HxHitsPrivate() : core(nullptr), deleteCore(true) {}

HxHitsPrivate::HxHitsPrivate(const HxHitsPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxHitsPrivate::~HxHitsPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxHits::HxHits(const HxSearchable& searcher_, const HxQuery& query_, const HxFilter& filter_)
    : searcher(searcher_), query(query_), filter(filter_) {
    start();
}

HxHits::HxHits(const HxSearchable& searcher_, const HxQuery& query_, const HxFilter& filter_,
               const HxSort& sort_)
    : searcher(searcher_), query(query_), filter(filter_), sort(sort_) {
    start();
}

HxHits::HxHits(const HxHits& other) = default;
HxHits& HxHits::operator=(const HxHits& other) = default;
HxHits::~HxHits() = default;

void HxHits::start() {
    // Checked before the record exists, so a null searcher throws without a core hit list being
    // built.
    if (searcher.coreSearchable() == nullptr) {
        throw KavrelError(ErrorNullArgument, "searcher cannot be null");
    }
    priv.reset(new HxHitsPrivate);
    // The pointers come from the member handles, which live as long as the list. Without a sort
    // the core gets null and ranks by score.
    priv->core = new Hits(searcher.coreSearchable(), query.coreQuery(), filter.coreFilter(),
                          sort ? sort->coreSort() : nullptr);
}

Hits* HxHits::coreHits() const {
    return priv->core;
}

int32_t HxHits::length() const {
    return priv->core->length();
}

// Turns a rank into a document number: n counts from 0 in hit order, while the result is the
// number within the index.
int32_t HxHits::id(int32_t n) const {
    return priv->core->id(n);
}

double HxHits::score(int32_t n) const {
    return priv->core->score(n);
}

HxDocument HxHits::document(int32_t n) const {
    // The pointer comes without a reference for the caller. The handle made with deleteCore true
    // will release one, so addRef must supply it.
    vornix::document::Document* document = priv->core->document(n);
    HxDocument handle = HxDocument::fromCore(document, true);
    // The handle holds a reference of its own, so the document outlives its eviction.
    document->addRef();
    return handle;
}
