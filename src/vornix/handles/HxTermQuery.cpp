// The term query handle over the core term query.
#include "vornix/handles/HxTermQuery.h"

#include "vornix/search/TermQuery.h"

using vornix::search::TermQuery;

// Builds the core query on the term's core object and keeps the term handle beside it, so getTerm
// can return a handle sharing that core term without asking the core query.
HxTermQuery::HxTermQuery(const HxTerm& term_)
    : HxQuery(new TermQuery(term_.coreTerm())), term(term_) {}

HxTermQuery::HxTermQuery(const HxTermQuery& other) = default;
HxTermQuery& HxTermQuery::operator=(const HxTermQuery& other) = default;
HxTermQuery::~HxTermQuery() = default;

HxTerm HxTermQuery::getTerm() const {
    return term;
}

HxString HxTermQuery::getClassName() {
    return fromTcharArray(TermQuery::getClassName());
}
