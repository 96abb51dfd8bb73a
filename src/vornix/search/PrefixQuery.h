// The query matching the terms of a field that start with a prefix.
#ifndef VORNIX_SEARCH_PREFIXQUERY_H
#define VORNIX_SEARCH_PREFIXQUERY_H

#include <cstdint>

#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Expands into every term of the prefix term's field whose text starts with the prefix
// text. Holds a reference to the prefix term; a copy shares it.
class VORNIX_API PrefixQuery : public Query {
  public:
    // Takes a reference to prefix_.
    explicit PrefixQuery(index::Term* prefix_);
    PrefixQuery(const PrefixQuery& other);
    ~PrefixQuery() override;

    // The prefix term; with addRef the caller receives a reference of its own.
    index::Term* getPrefix(bool addRef) const;

    // A boolean query of one optional term query per matching term (the caller owns it),
    // or the term query alone when one term matches. Throws: KavrelError 10
    // (ErrorTooManyClauses) "Too Many Clauses" past the clause limit; the errors of the
    // term dictionary.
    Query* resolve(index::IndexReader* reader) override;
    Query* combine(Query** queries) override;
    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // field:prefix*^boost, the field part left out for `field`.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;

    // "PrefixQuery".
    static const TCHAR* getClassName();

  private:
    index::Term* prefix;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_PREFIXQUERY_H
