// The query matching the terms of a field within an edit distance of a term.
#ifndef VORNIX_SEARCH_FUZZYQUERY_H
#define VORNIX_SEARCH_FUZZYQUERY_H

#include <cstdint>

#include "vornix/search/MultiTermQuery.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Expands into the terms whose similarity to its term (1 - edit distance / the shorter
// length, after a shared prefix of prefixLength units) is above minimumSimilarity; each
// clause's boost is scaled by how far above. A copy holds a new term of the same field and
// text.
class VORNIX_API FuzzyQuery : public MultiTermQuery {
  public:
    // Takes a reference to term_. Throws: KavrelError 4 (ErrorIllegalArgument)
    // "minimumSimilarity > 1", "minimumSimilarity < 0", or "prefixLength >=
    // term.textLength()" (so an empty term is refused); the query is not made.
    FuzzyQuery(index::Term* term_, double minimumSimilarity_ = DefaultMinSimilarity,
               int32_t prefixLength_ = 0);
    FuzzyQuery(const FuzzyQuery& other) = default;

    double getMinSimilarity() const { return minimumSimilarity; }
    int32_t getPrefixLength() const { return prefixLength; }

    FilteredTermEnum* makeEnum(index::IndexReader* reader) override;
    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // field:text^boost~similarity, the field part left out for `field`.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;

    // "FuzzyQuery".
    static const TCHAR* getClassName();

    static constexpr double DefaultMinSimilarity = 0.5;

  private:
    double minimumSimilarity;
    int32_t prefixLength;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FUZZYQUERY_H
