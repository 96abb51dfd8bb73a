// The query matching the documents that contain one term, and its weight.
#ifndef VORNIX_SEARCH_TERMQUERY_H
#define VORNIX_SEARCH_TERMQUERY_H

#include <cstdint>

#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Matches the documents holding `term`; holds one reference to the term. A copy shares the
// term and copies the boost.
class VORNIX_API TermQuery : public Query {
  public:
    // Takes a reference to term_.
    explicit TermQuery(index::Term* term_);
    TermQuery(const TermQuery& other);
    ~TermQuery() override;

    // The term; with addRef the caller receives a reference of its own.
    index::Term* getTerm(bool addRef) const;

    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // "field:text^boost": no field prefix for terms of `field`, no "^" part for boost 1.0.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;
    Weight* _createWeight(Searcher* searcher) override;

    // "TermQuery".
    static const TCHAR* getClassName();

    // The weight of one search: idf of the term, the query weight and the normalised value.
    class TermWeight : public Weight {
      public:
        // All borrowed.
        TermWeight(Searcher* searcher_, TermQuery* query_, index::Term* term_);

        Query* query() override { return query_; }
        double value() override { return value_; }
        double squaredWeightSum() override;
        void applyNorm(double norm) override;
        // Null when the reader gives no postings iterator.
        Scorer* makeScorer(index::IndexReader* reader) override;
        // A product of the query part (boost, idf, queryNorm) and the field part (tf, idf,
        // fieldNorm). A document outside the reader gets a norm of 0.0.
        void explain(index::IndexReader* reader, int32_t doc, Explanation* result) override;
        // "weight(TermQuery)".
        TCHAR* toString() override;
        // The searcher's document frequency of the term, found by squaredWeightSum; -1
        // before.
        int32_t searcherDocFreq() const { return docFreq; }

      private:
        Searcher* searcher;
        double value_;
        double idfValue;
        double queryNormValue;
        double queryWeight;
        TermQuery* query_;
        index::Term* term;
        int32_t docFreq;  // the searcher's, found for the idf; -1 before
    };

  private:
    index::Term* term;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_TERMQUERY_H
