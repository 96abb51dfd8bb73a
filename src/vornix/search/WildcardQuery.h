// The query matching the terms of a field that fit a pattern with * and ?.
#ifndef VORNIX_SEARCH_WILDCARDQUERY_H
#define VORNIX_SEARCH_WILDCARDQUERY_H

#include <cstdint>

#include "vornix/search/MultiTermQuery.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Expands into the terms its pattern (? one code unit, * any run) matches. A copy holds a
// new term of the same field and text.
class VORNIX_API WildcardQuery : public MultiTermQuery {
  public:
    // Takes a reference to term_.
    explicit WildcardQuery(index::Term* term_);
    WildcardQuery(const WildcardQuery& other) = default;

    FilteredTermEnum* makeEnum(index::IndexReader* reader) override;
    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // field:pattern^boost, the field part left out for `field`.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;

    // "WildcardQuery".
    static const TCHAR* getClassName();
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_WILDCARDQUERY_H
