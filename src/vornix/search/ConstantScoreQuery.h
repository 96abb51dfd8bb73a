// The query matching the documents a filter allows, all with one score.
#ifndef VORNIX_SEARCH_CONSTANTSCOREQUERY_H
#define VORNIX_SEARCH_CONSTANTSCOREQUERY_H

#include <cstdint>

#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

class Filter;

// Matches every document its filter allows with the same score: the boost times the query
// normalisation, with no term statistics. Made for expansions too large to score term by
// term (a prefix or wildcard matching thousands of terms, through PrefixFilter or
// WildcardFilter): the cost is one pass over the matching postings into a bit set per
// reader, whatever the number of terms, and no clause limit applies. Holds one reference
// to the filter. Reference counted; the creator owns one reference.
class VORNIX_API ConstantScoreQuery : public Query {
  public:
    // Adds a reference to `filter`.
    explicit ConstantScoreQuery(Filter* filter_);
    ConstantScoreQuery(const ConstantScoreQuery& other);
    ~ConstantScoreQuery() override;

    // Borrowed.
    Filter* getFilter() const { return filter; }

    // The query itself: every sub-searcher resolves it alike, so combining gives a copy.
    Query* combine(Query** queries) override;
    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // "ConstantScore(" the filter's text ")" and the boost part.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;
    Weight* _createWeight(Searcher* searcher) override;
    // "ConstantScoreQuery".
    static const TCHAR* getClassName();

  private:
    Filter* filter;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_CONSTANTSCOREQUERY_H
