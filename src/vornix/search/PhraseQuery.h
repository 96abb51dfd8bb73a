// The query matching a sequence of terms of one field at given relative positions.
#ifndef VORNIX_SEARCH_PHRASEQUERY_H
#define VORNIX_SEARCH_PHRASEQUERY_H

#include <cstdint>
#include <vector>

#include "vornix/search/Query.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Matches documents in which its terms occur at their offsets relative to each other:
// exactly with slop 0, else within `slop` position moves, scored by the phrase frequency.
// Holds one reference to each term; all terms share one field. A phrase of one term is
// weighted as that term's query. Reference counted; one thread at a time builds it.
class VORNIX_API PhraseQuery : public Query {
  public:
    PhraseQuery();
    // The boost, slop, field and offsets, and new references to the same terms.
    PhraseQuery(const PhraseQuery& other);
    ~PhraseQuery() override;

    // Adds term at offset 0 when the phrase is empty, else one past the last offset.
    // Throws: as addTerm(term, offset).
    void addTerm(index::Term* term);
    // Adds term (new reference) at offset. Throws: KavrelError 4 (ErrorIllegalArgument)
    // "All phrase terms must be in the same field: <field>" when term's field is not the
    // phrase's; the query is unchanged then.
    void addTerm(index::Term* term, int32_t offset);

    int32_t getSlop() const { return slop; }
    void setSlop(int32_t slop_) { slop = slop_; }
    // The interned field of the terms, or null while there are none.
    const TCHAR* getFieldName() const { return fieldName; }
    // The terms in order, then a null entry. The terms stay the query's (borrowed); caller
    // frees the array with delete[].
    index::Term** getTerms() const;
    // One offset per term. Caller frees with delete[].
    int32_t* getPositionOffsets() const;
    int32_t termCount() const { return static_cast<int32_t>(terms.size()); }

    Query* copy() const override;
    const TCHAR* getQueryName() const override;
    // field:"t1 t2"~slop^boost; the field part left out for `field`. An empty phrase gives
    // the empty text.
    TCHAR* toString(const TCHAR* field) const override;
    using Query::toString;
    bool equals(const Query* other) const override;
    int32_t hashCode() const override;
    Weight* _createWeight(Searcher* searcher) override;

    // "PhraseQuery".
    static const TCHAR* getClassName();

    // The weight of one phrase search: the summed idf of the terms, the query weight and
    // its normalised value. Borrows the searcher and the query.
    class PhraseWeight : public Weight {
      public:
        PhraseWeight(Searcher* searcher_, PhraseQuery* query_);

        Query* query() override { return query_; }
        double value() override { return value_; }
        double squaredWeightSum() override;
        void applyNorm(double norm) override;
        // Null for a phrase without terms or when a term has no positions iterator.
        // Caller owns the scorer.
        Scorer* makeScorer(index::IndexReader* reader) override;
        void explain(index::IndexReader* reader, int32_t doc, Explanation* result) override;
        // "weight(PhraseQuery)".
        TCHAR* toString() override;

      private:
        Searcher* searcher;
        double value_;
        double idfValue;
        double queryNormValue;
        double queryWeight;
        PhraseQuery* query_;
        // The searcher's document frequency of each term, found for the idf; empty before.
        std::vector<int32_t> docFreqs;
    };

  private:
    std::vector<int32_t> offsets;
    int32_t slop;
    const TCHAR* fieldName;
    std::vector<index::Term*> terms;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_PHRASEQUERY_H
