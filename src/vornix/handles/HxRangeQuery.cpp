// The range query handle over the core range query.
#include "vornix/handles/HxRangeQuery.h"

#include "vornix/search/RangeQuery.h"

using vornix::search::RangeQuery;

// Builds a core range query from the core terms of two bounds and keeps copies of the bound
// handles. The base is initialised first, so when the core constructor throws, no bound handle has
// been copied yet. The bound getters read the kept handles, while isInclusive and getField ask the
// core; their casts hold because this constructor stores a RangeQuery.
HxRangeQuery::HxRangeQuery(const HxTerm& lowerTerm_, const HxTerm& upperTerm_, bool inclusive)
    : HxQuery(new RangeQuery(lowerTerm_.coreTerm(), upperTerm_.coreTerm(), inclusive)),
      lowerTerm(lowerTerm_),
      upperTerm(upperTerm_) {}

HxRangeQuery::HxRangeQuery(const HxRangeQuery& other) = default;
HxRangeQuery& HxRangeQuery::operator=(const HxRangeQuery& other) = default;
HxRangeQuery::~HxRangeQuery() = default;

HxTerm HxRangeQuery::getLowerTerm() const {
    return lowerTerm;
}

HxTerm HxRangeQuery::getUpperTerm() const {
    return upperTerm;
}

bool HxRangeQuery::isInclusive() const {
    return static_cast<const RangeQuery*>(priv->core)->isInclusive();
}

HxString HxRangeQuery::getField() const {
    return fromTcharArray(static_cast<const RangeQuery*>(priv->core)->getField());
}

HxString HxRangeQuery::getClassName() {
    return fromTcharArray(RangeQuery::getClassName());
}
