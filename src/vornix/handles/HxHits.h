// The hit list handle: the ranked hits of one search, paged through by hit number.
#ifndef VORNIX_HANDLES_HXHITS_H
#define VORNIX_HANDLES_HXHITS_H

#include <cstdint>
#include <optional>

#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxFilter.h"
#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxSearchable.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxSort.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Hits;
}  // namespace search
}  // namespace vornix

// The shared record of HxHits.
class VORNIX_API HxHitsPrivate : public HxSharedData {
  public:
    HxHitsPrivate();
    // Shares the core hit list (one more reference when the record owns it).
    HxHitsPrivate(const HxHitsPrivate& other);
    HxHitsPrivate& operator=(const HxHitsPrivate&) = delete;
    ~HxHitsPrivate();

    vornix::search::Hits* core;
    bool deleteCore;
};

// The hits of a query in rank order: by score, or by the sort given. The best 100 are
// fetched at construction, more (twice as many each time) when a later hit is asked for.
// Scores are scaled so that none exceeds 1.0. The hit list keeps its own copies of the
// searcher, query, filter and sort handles it was made from, so their core objects live as
// long as it does; a searcher built on a reader handle still needs that reader open.
// Copies share the core hit list. Used from one thread at a time.
class VORNIX_API HxHits {
  public:
    // Runs the first fetch. Throws ErrorNullArgument "searcher cannot be null" for a
    // searcher handle without a core searcher; the searcher's errors.
    HxHits(const HxSearchable& searcher_, const HxQuery& query_, const HxFilter& filter_);
    HxHits(const HxSearchable& searcher_, const HxQuery& query_, const HxFilter& filter_,
           const HxSort& sort_);
    HxHits(const HxHits& other);
    HxHits& operator=(const HxHits& other);
    virtual ~HxHits();

    // The number of matching documents.
    int32_t length() const;
    // The document number of hit n. Throws ErrorOutOfBounds "Not a valid hit number: <n>"
    // outside 0 to length() - 1; the searcher's errors when more hits must be fetched.
    int32_t id(int32_t n) const;
    // The scaled score of hit n. Throws as id(n).
    double score(int32_t n) const;
    // The stored fields of hit n's document. The hit list caches the 200 most recently
    // used documents: asking for a cached hit again gives a handle on the same core
    // document. The handle keeps its core document valid after the list drops it from its
    // cache. Throws as id(n); ErrorInvalidState for a deleted document.
    HxDocument document(int32_t n) const;

    // The core hit list; the record keeps its reference.
    vornix::search::Hits* coreHits() const;

  private:
    void start();

    // Kept so that the core objects the core hit list borrows outlive it: declared before
    // the record, so they go after it.
    HxSearchable searcher;
    HxQuery query;
    HxFilter filter;
    std::optional<HxSort> sort;
    HxSharedDataPointer<HxHitsPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXHITS_H
