// Restricting a search to the documents another query matches.
#ifndef VORNIX_SEARCH_QUERYFILTER_H
#define VORNIX_SEARCH_QUERYFILTER_H

#include <cstdint>

#include "vornix/search/Filter.h"
#include "vornix/search/Scorer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

class Query;

// Allows every document its query matches, whatever the score. Owns a copy of the query.
// Keeps nothing between calls; one thread at a time per filter (the query is searched).
class VORNIX_API QueryFilter : public Filter {
  public:
    // Copies query.
    explicit QueryFilter(const Query* query_);
    QueryFilter(const QueryFilter& other);
    QueryFilter& operator=(const QueryFilter&) = delete;
    ~QueryFilter() override;

    Filter* copy() const override;
    // A new set of the matching documents; the caller deletes it. Throws: the errors of the
    // query's search.
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // "QueryFilter(<query text>)".
    TCHAR* toString() const override;

    const Query* getQuery() const { return query; }

    // Sets the bit of every document it is given.
    class QFHitCollector : public HitCollector {
      public:
        // bits_ is borrowed.
        explicit QFHitCollector(util::BitSet* bits_) : bits(bits_) {}
        void collect(int32_t doc, double score) override;

      private:
        util::BitSet* bits;
    };

  private:
    Query* query;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_QUERYFILTER_H
