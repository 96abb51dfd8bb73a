// The prefix query handle over the core prefix query.
#include "vornix/handles/HxPrefixQuery.h"

#include "vornix/search/PrefixQuery.h"

using vornix::search::PrefixQuery;

// Wraps a core prefix query built from the term's core term, and keeps the term handle beside it
// so that getPrefix can answer without asking the core query.
HxPrefixQuery::HxPrefixQuery(const HxTerm& prefix)
    : HxQuery(new PrefixQuery(prefix.coreTerm())), term(prefix) {}

HxPrefixQuery::HxPrefixQuery(const HxPrefixQuery& other) = default;
HxPrefixQuery& HxPrefixQuery::operator=(const HxPrefixQuery& other) = default;
HxPrefixQuery::~HxPrefixQuery() = default;

HxTerm HxPrefixQuery::getPrefix() const {
    return term;
}

HxString HxPrefixQuery::getClassName() {
    return fromTcharArray(PrefixQuery::getClassName());
}
