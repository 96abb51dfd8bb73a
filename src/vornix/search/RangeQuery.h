// The query matching the terms of a field between two bounds.
#ifndef VORNIX_SEARCH_RANGEQUERY_H
#define VORNIX_SEARCH_RANGEQUERY_H

#include <cstdint>

#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Expands into every term of one field from the lower bound to the upper bound (code-unit
// order), both included or both excluded. An absent lower bound starts at the beginning of
// the field, an absent upper bound runs to its end. Holds references to its bound terms; a
// copy shares them.
class VORNIX_API RangeQuery : public Query {
  public:
    // Takes references to the bounds given. Throws: KavrelError 4 (ErrorIllegalArgument)
    // "At least one term must be non-null" when both are null, "Both terms must be for the
    // same field" when their fields differ.
    RangeQuery(index::Term* lowerTerm_, index::Term* upperTerm_, bool inclusive_);
    RangeQuery(const RangeQuery& other);
    ~RangeQuery() override;

    // The bounds; with addRef the caller receives a reference of its own. The lower bound
    // is never null; the upper one is null for an open range.
    index::Term* getLowerTerm(bool addRef) const;
    index::Term* getUpperTerm(bool addRef) const;
    bool isInclusive() const { return inclusive; }
    // The field of the bounds (interned).
    const TCHAR* getField() const;

    // A boolean query of one optional term query per term in range, also when one or none
    // is. Caller owns it. Throws: KavrelError 10 (ErrorTooManyClauses) "Too Many Clauses"
    // past the clause limit; the errors of the term dictionary.
    Query* resolve(index::IndexReader* reader) override;
    Query* combine(Query** queries) override;
    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // field:[lower TO upper]^boost ({...} when exclusive; NULL for an absent upper bound).
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;

    // "RangeQuery".
    static const TCHAR* getClassName();

  private:
    index::Term* lowerTerm;
    index::Term* upperTerm;
    bool inclusive;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_RANGEQUERY_H
