// The query base: resolution, type tests, weight preparation.
#include "vornix/search/Query.h"

#include "vornix/search/Searchable.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Provides the default behaviour of queries and turns a query into a weight ready for scoring.
// prepareWeight resolves the query, creates the weight and normalises it; releaseWeight undoes
// this and must be called on the same query, because it compares against this to decide what to
// release. By default a query resolves to itself, while combine and _createWeight throw.
Query* Query::resolve(index::IndexReader*) {
    return this;
}

Query* Query::combine(Query**) {
    throw KavrelError(ErrorUnsupportedOperation, "UnsupportedOperationException: Query::combine");
}

Weight* Query::_createWeight(Searcher*) {
    throw KavrelError(ErrorUnsupportedOperation,
                      "UnsupportedOperationException: Query::_createWeight");
}

// Compares the exact query name, not the class hierarchy; the pointer test spares the text
// comparison.
bool Query::instanceOf(const TCHAR* name) const {
    const TCHAR* own = getQueryName();
    if (own == name) {
        return true;
    }
    return own != nullptr && name != nullptr && util::compareText(own, name) == 0;
}

TCHAR* Query::toString() const {
    return toString(u"");
}

Similarity* Query::similarityFor(Searcher* searcher) const {
    return searcher->getSimilarity();
}

Weight* Query::prepareWeight(Searcher* searcher) {
    Query* resolved = searcher->resolve(this);
    // Owned here only when resolution made a new query.
    RefGuard<Query> resolvedGuard(resolved != this ? resolved : nullptr);
    // Declared after the query guard, so if a later step throws, the weight is released before the
    // query it may refer to.
    RefGuard<Weight> weight(resolved->_createWeight(searcher));
    // The sum has to be taken first, as the norm applied to the weight is derived from it.
    double sum = weight->squaredWeightSum();
    double norm = similarityFor(searcher)->queryNorm(sum);
    weight->applyNorm(norm);
    // The weight refers to the new query, so its reference is handed on for releaseWeight to drop.
    // Otherwise the guard releases it on return.
    if (weight->query() == resolved) {
        resolvedGuard.take();
    }
    return weight.take();
}

void Query::releaseWeight(Weight*& weight) {
    if (weight == nullptr) {
        return;
    }
    // Fetched first, since the weight may be gone after its release.
    Query* resolved = weight->query();
    if (resolved != this) {
        releaseRef(resolved);
    }
    releaseRef(weight);
}

TCHAR* Weight::toString() {
    return util::duplicateText(u"Weight");
}

void Query::appendFieldPrefix(util::StringBuffer& buffer, const TCHAR* field,
                              const TCHAR* termField) {
    if (field == nullptr || util::compareText(field, termField) != 0) {
        buffer.append(termField);
        buffer.append(u":");
    }
}

void Query::appendBoost(util::StringBuffer& buffer, double boost) {
    if (boost != 1.0) {
        buffer.append(u"^");
        buffer.appendFloat(boost, 1);
    }
}

}  // namespace search
}  // namespace vornix
