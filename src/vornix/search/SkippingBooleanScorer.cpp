// The boolean scorer that walks documents in order and can skip.
#include "vornix/search/SkippingBooleanScorer.h"

#include "vornix/search/DisjunctionScorer.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace search {

// Walks the documents of a leading scorer in increasing order, drops those a prohibited clause
// matches, and scores the rest. next() and skipTo() move the lead and pass the outcome to
// skipProhibited(), which settles on the next allowed document. score() then pulls the optional
// scorer up to that document, so it needs a preceding successful move. The constructor tabulates
// every coordination factor and releases the three parts itself if that throws, because the
// destructor does not run for a half-built object.
SkippingBooleanScorer::SkippingBooleanScorer(Similarity* similarity, Scorer* lead_,
                                             int32_t leadClauses_, DisjunctionScorer* optional_,
                                             DisjunctionScorer* prohibited_, int32_t maxCoord_)
    : Scorer(similarity),
      lead(lead_),
      // A required clause's own scorer may be a disjunction too; only the optional
      // clauses' one, leading when no clause is required, counts its matches here.
      leadDisjunction(leadClauses_ == 0 ? dynamic_cast<DisjunctionScorer*>(lead_) : nullptr),
      leadClauses(leadClauses_),
      optional(optional_),
      prohibited(prohibited_),
      maxCoord(maxCoord_) {
    try {
        coordFactors.reset(new double[static_cast<size_t>(maxCoord) + 1]);
        for (int32_t i = 0; i <= maxCoord; ++i) {
            coordFactors[static_cast<size_t>(i)] = similarity->coord(i, maxCoord);
        }
    } catch (...) {
        releaseRef(lead);
        releaseRef(optional);
        releaseRef(prohibited);
        throw;
    }
}

SkippingBooleanScorer::~SkippingBooleanScorer() {
    releaseRef(lead);
    releaseRef(optional);
    releaseRef(prohibited);
}

// With lead documents 3, 5, 8 and prohibited ones 5, 9: 3 passes because the prohibited side lands
// on 5, 5 is dropped, and 8 passes once that side has moved to 9.
bool SkippingBooleanScorer::skipProhibited(bool found) {
    while (found && prohibited != nullptr && prohibitedLeft) {
        const int32_t candidate = lead->doc();
        // doc() means nothing before the first move, hence the started flag. A prohibited scorer
        // already at or past the candidate stays put.
        if (!prohibitedStarted || prohibited->doc() < candidate) {
            prohibitedStarted = true;
            prohibitedLeft = prohibited->skipTo(candidate);
            if (!prohibitedLeft) {
                break;
            }
        }
        if (prohibited->doc() != candidate) {
            break;
        }
        found = lead->next();
    }
    return found;
}

bool SkippingBooleanScorer::next() {
    return skipProhibited(lead->next());
}

bool SkippingBooleanScorer::skipTo(int32_t target) {
    return skipProhibited(lead->skipTo(target));
}

int32_t SkippingBooleanScorer::doc() const {
    return lead->doc();
}

// Two required clauses summing to 1.5 plus one matching optional clause of 0.5, with maxCoord 4,
// give 2.0 * coord(3, 4).
double SkippingBooleanScorer::score() {
    const int32_t current = lead->doc();
    double sum = lead->score();
    int32_t matching = leadDisjunction != nullptr ? leadDisjunction->matchCount() : leadClauses;
    if (optional != nullptr && optionalLeft) {
        // A repeated call on the same document finds the optional scorer already there and does
        // not move it.
        if (!optionalStarted || optional->doc() < current) {
            optionalStarted = true;
            optionalLeft = optional->skipTo(current);
        }
        if (optionalLeft && optional->doc() == current) {
            sum += optional->score();
            matching += optional->matchCount();
        }
    }
    return sum * coordFactors[static_cast<size_t>(matching)];
}

void SkippingBooleanScorer::explain(int32_t, Explanation*) {
    throw KavrelError(ErrorUnsupportedOperation,
                      "UnsupportedOperationException: SkippingBooleanScorer::explain");
}

TCHAR* SkippingBooleanScorer::toString() {
    return util::duplicateText(u"SkippingBooleanScorer");
}

}  // namespace search
}  // namespace vornix
