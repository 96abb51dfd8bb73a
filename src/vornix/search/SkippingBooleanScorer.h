// The boolean scorer that walks documents in order and can skip.
#ifndef VORNIX_SEARCH_SKIPPINGBOOLEANSCORER_H
#define VORNIX_SEARCH_SKIPPINGBOOLEANSCORER_H

#include <cstdint>
#include <memory>

#include "vornix/search/Scorer.h"

namespace vornix {
namespace search {

class DisjunctionScorer;

// A boolean query's scorer built from a leading part that decides the matches (the
// conjunction of the required clauses, the one required clause, or, with none required,
// the disjunction of the optional ones), the optional clauses beside required ones (only
// scored, reached with skipTo from the leading part's document) and the prohibited ones
// (each candidate is checked with skipTo). The score is the sum of the matching clauses'
// scores times coord(matching clauses, clauses). Documents come in increasing order, so it
// can stand inside a conjunction. Owns its parts. explain is not supported.
class SkippingBooleanScorer : public Scorer {
  public:
    // lead_: taken; the required clauses' conjunction (its score the plain sum), the one
    // required clause, or the optional clauses' disjunction. leadClauses_: how many clauses
    // the lead stands for when it matches (ignored for a disjunction lead, which counts its
    // own). optional_, prohibited_: taken, may be null. maxCoord_: the clauses counted by
    // coordination (the required and optional ones with a scorer).
    SkippingBooleanScorer(Similarity* similarity, Scorer* lead_, int32_t leadClauses_,
                          DisjunctionScorer* optional_, DisjunctionScorer* prohibited_,
                          int32_t maxCoord_);
    ~SkippingBooleanScorer() override;

    double score() override;
    bool next() override;
    int32_t doc() const override;
    bool skipTo(int32_t target) override;
    // Throws: ErrorUnsupportedOperation (7).
    void explain(int32_t doc, Explanation* result) override;
    // "SkippingBooleanScorer".
    TCHAR* toString() override;

  private:
    // Moves the lead past documents a prohibited clause matches; false at the end.
    bool skipProhibited(bool found);

    Scorer* lead;
    DisjunctionScorer* leadDisjunction;  // lead, when it is the optional clauses' disjunction
    int32_t leadClauses;
    DisjunctionScorer* optional;
    DisjunctionScorer* prohibited;
    bool optionalLeft = true;
    bool optionalStarted = false;
    bool prohibitedLeft = true;
    bool prohibitedStarted = false;
    std::unique_ptr<double[]> coordFactors;  // by the number of matching clauses
    int32_t maxCoord;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SKIPPINGBOOLEANSCORER_H
