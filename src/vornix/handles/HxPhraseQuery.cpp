// The phrase query handle over the core phrase query.
#include "vornix/handles/HxPhraseQuery.h"

#include "vornix/search/PhraseQuery.h"

using vornix::search::PhraseQuery;

// Builds a phrase in two places: the core query and a list of term handles that getTerms returns.
// Both addTerm overloads change the list first and the core second. Non-const access to priv gives
// a shared handle its own record but the same core, so a term added through one copy reaches the
// common core but just that copy's list.
HxPhraseQuery::HxPhraseQuery() : HxQuery(new PhraseQuery()) {}

HxPhraseQuery::HxPhraseQuery(const HxPhraseQuery& other) = default;
HxPhraseQuery& HxPhraseQuery::operator=(const HxPhraseQuery& other) = default;
HxPhraseQuery::~HxPhraseQuery() = default;

void HxPhraseQuery::addTerm(const HxTerm& term) {
    terms.push_back(term);
    static_cast<PhraseQuery*>(priv->core)->addTerm(term.coreTerm());
}

void HxPhraseQuery::addTerm(const HxTerm& term, int32_t position) {
    const auto count = static_cast<int64_t>(terms.size());
    // Clamps to a valid insertion point: with 3 terms, position -2 gives 0, 1 gives 1 and 7 gives
    // 3. The core still gets the unclamped position.
    const int64_t index = position <= 0 ? 0 : (position >= count ? count : position);
    terms.insert(terms.begin() + static_cast<std::ptrdiff_t>(index), term);
    static_cast<PhraseQuery*>(priv->core)->addTerm(term.coreTerm(), position);
}

int32_t HxPhraseQuery::getSlop() const {
    return static_cast<const PhraseQuery*>(priv->core)->getSlop();
}

void HxPhraseQuery::setSlop(int32_t slop) {
    static_cast<PhraseQuery*>(priv->core)->setSlop(slop);
}

HxString HxPhraseQuery::getFieldName() const {
    return fromTcharArray(static_cast<const PhraseQuery*>(priv->core)->getFieldName());
}

std::vector<HxTerm> HxPhraseQuery::getTerms() const {
    return terms;
}

HxString HxPhraseQuery::getClassName() {
    return fromTcharArray(PhraseQuery::getClassName());
}
