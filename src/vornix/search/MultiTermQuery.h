// The base of the queries that expand a pattern term over the term dictionary.
#ifndef VORNIX_SEARCH_MULTITERMQUERY_H
#define VORNIX_SEARCH_MULTITERMQUERY_H

#include <cstdint>

#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace util {
class StringBuffer;
}  // namespace util
namespace search {

class BooleanQuery;
class FilteredTermEnum;

// A query over every term its enumerator accepts: resolution replaces it with a boolean
// query of one optional term query per accepted term, boosted by the query's boost times
// the enumerator's closeness. Holds a reference to the pattern term. Every expansion is
// bounded by the boolean clause limit.
class VORNIX_API MultiTermQuery : public Query {
  public:
    ~MultiTermQuery() override;

    // The pattern term; with addRef the caller receives a reference of its own.
    index::Term* getTerm(bool addRef) const;

    // The expansion: a boolean query the caller owns, or, when exactly one term was
    // accepted, that term's query alone. Throws: KavrelError 10 (ErrorTooManyClauses)
    // "Too Many Clauses" past the clause limit (nothing is returned then); the errors of
    // the term dictionary.
    Query* resolve(index::IndexReader* reader) override;
    // mergeExpansions of the queries.
    Query* combine(Query** queries) override;

    // The enumerator of the accepted terms. Caller owns it (close, then release).
    virtual FilteredTermEnum* makeEnum(index::IndexReader* reader) = 0;

    // Adds to query an optional clause owning a new term query on term with boost.
    // Throws: KavrelError 10 at the clause limit (query unchanged).
    static void addTermClause(BooleanQuery* query, index::Term* term, double boost);
    // Takes the caller's expansion: the query of its only clause when it has exactly one
    // and that clause is not prohibited (the boolean query is released), else expansion.
    static Query* singleClauseOrAll(BooleanQuery* expansion);
    // A new boolean query holding a copy of every clause of every boolean query in the
    // null-terminated list, in order; any other query joins as an optional clause over a
    // copy of it. Throws: KavrelError 10 past the clause limit.
    static Query* mergeExpansions(Query** queries);

  protected:
    // Takes a reference to term_.
    explicit MultiTermQuery(index::Term* term_);
    MultiTermQuery(const MultiTermQuery& other);

    // "field:" unless field is the term's, then the term text: the start of the text form.
    void appendFieldAndText(util::StringBuffer& buffer, const TCHAR* field) const;

    index::Term* term;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_MULTITERMQUERY_H
