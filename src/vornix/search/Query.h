// The query tree and the weight a query makes for one search.
#ifndef VORNIX_SEARCH_QUERY_H
#define VORNIX_SEARCH_QUERY_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace util {
class StringBuffer;
}  // namespace util
namespace search {

class Explanation;
class Scorer;
class Searcher;
class Similarity;
class Weight;

// What to match: a tree of query objects. Running a query resolves it into primitive
// queries for a reader, makes a Weight of the resolved form, and a Scorer per reader from
// the weight. A search never changes the caller's query, so one query may serve many
// searches (one thread at a time: reference counts are shared). Reference counted; the
// creator owns one reference.
class VORNIX_API Query : public debug::VornixBase {
  public:
    ~Query() override = default;

    // The query rewritten into primitive queries for reader: this query itself when nothing
    // changes, otherwise a new query the caller owns.
    virtual Query* resolve(index::IndexReader* reader);
    // Combines several resolved forms of this query (a null-terminated array). Throws:
    // ErrorUnsupportedOperation (7) unless the class provides it.
    virtual Query* combine(Query** queries);
    // A new, independent query equal to this one: sub-queries and clauses are copied, terms
    // are shared by reference. Caller owns it.
    virtual Query* copy() const = 0;
    // The class's constant name text, used for type tests ("TermQuery", "BooleanQuery"...).
    virtual const TCHAR* getQueryName() const = 0;
    // The query in the query language; terms of `field` go without their field prefix
    // (null or empty field: every term has its prefix). Caller frees with delete[].
    virtual TCHAR* toString(const TCHAR* field) const = 0;
    virtual bool equals(const Query* other) const = 0;
    virtual int32_t hashCode() const = 0;
    // Makes the weight of this (resolved) query for one search. Caller owns it.
    // Throws: ErrorUnsupportedOperation (7) unless the class provides it.
    virtual Weight* _createWeight(Searcher* searcher);

    double getBoost() const { return boost; }
    void setBoost(double boost_) { boost = boost_; }
    // Whether getQueryName() is `name`, by pointer or by text.
    bool instanceOf(const TCHAR* name) const;
    // toString with every term prefixed by its field. Caller frees with delete[].
    TCHAR* toString() const;
    // "termField:" unless field names the same field: the start of a query's text form.
    static void appendFieldPrefix(util::StringBuffer& buffer, const TCHAR* field,
                                  const TCHAR* termField);
    // "^" and the boost with one decimal unless it is 1.0: the end of a text form.
    static void appendBoost(util::StringBuffer& buffer, double boost);
    // The searcher's similarity (borrowed).
    Similarity* similarityFor(Searcher* searcher) const;
    // Resolves the query with the searcher, makes the weight and normalises it. The caller
    // owns the weight and, when the weight's query differs from this query, that query too:
    // release both after the search (see releaseWeight).
    Weight* prepareWeight(Searcher* searcher);
    // Releases a weight from prepareWeight on this query together with its resolved query.
    void releaseWeight(Weight*& weight);

  protected:
    Query() : boost(1.0) {}
    Query(const Query& other) : debug::VornixBase(other), boost(other.boost) {}
    Query& operator=(const Query&) = delete;

    double boost;
};

// What a query computes once per search: idf values and the normalised query weight. Lives
// for one search, belongs to the searcher that made it, and borrows its query.
class VORNIX_API Weight : public debug::VornixBase {
  public:
    ~Weight() override = default;

    // The query the weight belongs to (borrowed).
    virtual Query* query() = 0;
    // The final value after normalisation.
    virtual double value() = 0;
    // The sum of squares of the raw query weights, before normalisation.
    virtual double squaredWeightSum() = 0;
    // Takes the query normalisation factor.
    virtual void applyNorm(double norm) = 0;
    // The scorer of this weight over reader, or null when the query cannot match there.
    // Caller owns it.
    virtual Scorer* makeScorer(index::IndexReader* reader) = 0;
    // Fills result (the caller's node) with doc's score and its derivation.
    virtual void explain(index::IndexReader* reader, int32_t doc, Explanation* result) = 0;
    // "Weight" unless a class says more. Caller frees with delete[].
    virtual TCHAR* toString();
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_QUERY_H
