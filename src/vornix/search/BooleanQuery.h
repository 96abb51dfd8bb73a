// The query combining sub-queries as required, prohibited and optional clauses.
#ifndef VORNIX_SEARCH_BOOLEANQUERY_H
#define VORNIX_SEARCH_BOOLEANQUERY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vornix/search/BooleanClause.h"
#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Matches the documents that match every required clause and no prohibited one; optional
// clauses add to the score, and the score is scaled by the fraction of clauses matched
// (coord). Owns its clauses. The maximum clause count is process-wide and unguarded: set it
// before queries are built.
class VORNIX_API BooleanQuery : public Query {
  public:
    BooleanQuery();
    // The boost and a copy of every clause.
    BooleanQuery(const BooleanQuery& other);
    ~BooleanQuery() override;

    // Makes a clause and adds it. Throws: ErrorTooManyClauses (10) "Too Many Clauses" at
    // the clause limit; nothing is added then and the caller keeps query.
    void add(Query* query, bool ownsQuery, bool required, bool prohibited);
    // Takes over clause. Throws: as above; the caller keeps the clause then.
    void add(BooleanClause* clause);
    // Makes room for count clauses in all, so that adding them allocates no more room.
    void reserve(size_t count) { clauses.reserve(count); }
    int32_t getClauseCount() const { return static_cast<int32_t>(clauses.size()); }
    // The i-th clause (borrowed).
    BooleanClause* getClause(int32_t i) const { return clauses[static_cast<size_t>(i)]; }
    // A new null-terminated array of the clauses, which stay owned by the query. Caller
    // frees the array with delete[].
    BooleanClause** getClauses() const;

    static uint32_t getMaxClauseCount();
    static void setMaxClauseCount(uint32_t count);

    // With one clause that is not prohibited: that clause's query resolved (a copy when it
    // stays the same), its boost times this boost. Otherwise a copy with the clauses that
    // resolve to something new replaced, or this query when none does.
    Query* resolve(index::IndexReader* reader) override;
    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // "+a -b c", boolean sub-queries in parentheses, "(...)^boost" when boost is not 1.0.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;
    Weight* _createWeight(Searcher* searcher) override;

    // "BooleanQuery".
    static const TCHAR* getClassName();

    // The weight of one search: one sub-weight per clause.
    class BooleanWeight : public Weight {
      public:
        // Makes the sub-weights. Throws: the errors of the clauses' _createWeight.
        BooleanWeight(Searcher* searcher_, BooleanQuery* query_);
        ~BooleanWeight() override;

        Query* query() override { return query_; }
        // The boolean query's boost.
        double value() override;
        // The non-prohibited sub-weights' sums times boost squared. Every sub-weight is
        // asked, so that prohibited ones have their statistics too.
        double squaredWeightSum() override;
        // norm times boost to every sub-weight; prohibited ones do not count in the sum,
        // but are normalised so that an explanation sees their matches.
        void applyNorm(double norm) override;
        // With a required clause, a scorer that walks documents in order and skips: the
        // conjunction of the required clauses (a conjunction scorer when they are all the
        // clauses), the others reached from its documents with skipTo; with none, the
        // windowed boolean scorer, or the same in-order scorer for term and phrase clauses
        // with few postings. Null when a required clause cannot match. Throws:
        // ErrorOutOfBounds (9) for more than 32 required or prohibited clauses with scorers.
        Scorer* makeScorer(index::IndexReader* reader) override;
        void explain(index::IndexReader* reader, int32_t doc, Explanation* result) override;

      private:
        // makeScorer; with inOrder, a scorer that walks documents in order and can skipTo
        // also when no clause is required (the disjunction of the optional ones), as a
        // clause of an enclosing conjunction needs.
        Scorer* makeScorer(index::IndexReader* reader, bool inOrder);
        Scorer* makeWindowedScorer(index::IndexReader* reader);
        // True when every clause is a term or a phrase and the terms' postings in reader
        // are together too few to pay for the windowed scorer's table (a rare word or a
        // phrase over a few fields); phrases of several terms count for nothing.
        bool fewPostings(index::IndexReader* reader) const;
        Searcher* searcher;
        std::vector<Weight*> subWeights;  // owned, one per clause
        BooleanQuery* query_;
    };

  private:
    std::vector<BooleanClause*> clauses;  // owned
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_BOOLEANQUERY_H
