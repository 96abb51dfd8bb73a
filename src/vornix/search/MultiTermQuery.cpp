// Expansion of pattern queries into boolean queries of term queries.
#include "vornix/search/MultiTermQuery.h"

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/FilteredTermEnum.h"
#include "vornix/search/TermQuery.h"
#include "vornix/util/Equators.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Turns a pattern query into a boolean query over plain term queries. resolve() walks the
// enumerator from makeEnum(), hands each accepted term to addTermClause() and lets
// singleClauseOrAll() drop the boolean wrapper when one clause is left; combine() joins expansions
// made separately. A guard holds each new object until its next owner has accepted it, so a throw
// at the clause limit leaks nothing.
MultiTermQuery::MultiTermQuery(index::Term* term_) : term(term_) {
    term->addRef();
}

// The copy gets a term object of its own with the same field and text, not a further reference to
// the shared one.
MultiTermQuery::MultiTermQuery(const MultiTermQuery& other)
    : Query(other), term(new index::Term(other.term->field(), other.term->text())) {}

MultiTermQuery::~MultiTermQuery() {
    releaseRef(term);
}

index::Term* MultiTermQuery::getTerm(bool addRef) const {
    if (addRef) {
        term->addRef();
    }
    return term;
}

void MultiTermQuery::addTermClause(BooleanQuery* query, index::Term* term, double boost) {
    RefGuard<TermQuery> termQuery(new TermQuery(term));
    termQuery->setBoost(boost);
    query->add(termQuery.get(), true, false, false);
    // Given up only after add() succeeded; if add() throws, the guard still releases the term
    // query.
    termQuery.take();
}

Query* MultiTermQuery::singleClauseOrAll(BooleanQuery* expansion) {
    if (expansion->getClauseCount() == 1 && !expansion->getClause(0)->prohibited) {
        BooleanClause* only = expansion->getClause(0);
        Query* result = only->query;
        if (!only->ownsQuery) {
            result->addRef();
        }
        // Must precede the release of the boolean query, or the clause would drop the reference
        // now meant for the caller.
        only->ownsQuery = false;
        releaseRef(expansion);
        return result;
    }
    return expansion;
}

Query* MultiTermQuery::resolve(index::IndexReader* reader) {
    FilteredTermEnum* terms = makeEnum(reader);
    TermEnumCloser closer(terms);
    RefGuard<BooleanQuery> expansion(new BooleanQuery());
    // The term is read before the first next(), so the enumerator must arrive already placed on
    // its first term, or give null when it has none.
    do {
        index::Term* accepted = terms->term(false);
        if (accepted != nullptr) {
            terms->rememberTerm();
            // A query boost of 2.0 and a closeness of 0.5 give the clause a boost of 1.0.
            addTermClause(expansion.get(), accepted, boost * terms->closeness());
        }
    } while (terms->next());
    return singleClauseOrAll(expansion.take());
}

Query* MultiTermQuery::combine(Query** queries) {
    return mergeExpansions(queries);
}

Query* MultiTermQuery::mergeExpansions(Query** queries) {
    RefGuard<BooleanQuery> merged(new BooleanQuery());
    for (Query** q = queries; q != nullptr && *q != nullptr; ++q) {
        if ((*q)->instanceOf(BooleanQuery::getClassName())) {
            BooleanQuery* expansion = static_cast<BooleanQuery*>(*q);
            for (int32_t i = 0; i < expansion->getClauseCount(); ++i) {
                // Clauses are copied without looking for duplicates: a term found in two
                // expansions yields two clauses, and both count towards the limit.
                RefGuard<BooleanClause> clause(expansion->getClause(i)->copy());
                merged->add(clause.get());
                clause.take();
            }
        } else {
            RefGuard<Query> single((*q)->copy());
            merged->add(single.get(), true, false, false);
            single.take();
        }
    }
    return merged.take();
}

void MultiTermQuery::appendFieldAndText(util::StringBuffer& buffer, const TCHAR* field) const {
    appendFieldPrefix(buffer, field, term->field());
    buffer.append(term->text());
}

}  // namespace search
}  // namespace vornix
