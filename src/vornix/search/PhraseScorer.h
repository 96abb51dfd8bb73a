// The scorers of phrase queries: the shared document walk, exact and sloppy matching.
#ifndef VORNIX_SEARCH_PHRASESCORER_H
#define VORNIX_SEARCH_PHRASESCORER_H

#include <cstdint>
#include <vector>

#include "vornix/search/Scorer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class TermPositions;
}  // namespace index
namespace search {

class PhrasePositions;
class PhraseQueue;
class Weight;

// Walks the documents that hold every term of a phrase and scores those whose phrase
// frequency is not 0 by tf(phraseFreq) x weight x norm. One cursor leads, moving to its next
// document; the others are tried on it in turn with skipTo, and the first that passes it
// sends the lead there, so a document is ruled out by the first term that lacks it and
// positions are read only where every term stands. Owns the cursors and their iterators;
// borrows weight and norms. Moves forward only; one thread at a time.
class VORNIX_API PhraseScorer : public Scorer {
  public:
    ~PhraseScorer() override;

    double score() override;
    bool next() override;
    int32_t doc() const override;
    bool skipTo(int32_t target) override;
    // Advances to doc; the tf part of its score ("tf(phraseFreq=...)"). The scorer cannot
    // score afterwards.
    void explain(int32_t doc, Explanation* result) override;
    // "scorer(" + the weight's text + ")".
    TCHAR* toString() override;

    // The phrase frequency of the current document, all cursors standing on it.
    virtual double phraseFrequency() = 0;

    // Orders the cursors by costs[i], term i's document count or an estimate of it, the
    // least first (term order among equals): the first leads and the others are tried in
    // that order, so the rarest terms rule documents out before the common ones move.
    // Without it, term order. Requires: before the first next or skipTo; termCount costs.
    void orderBy(const int32_t* costs);

  protected:
    // Takes the termCount iterators; offsets[i] is term i's offset in the phrase.
    PhraseScorer(Weight* weight_, index::TermPositions** iterators, const int32_t* offsets,
                 int32_t termCount, Similarity* similarity, const uint8_t* norms_);

    // The cursor list emptied and rebuilt from the queue, in queue order.
    void listFromQueue();
    // The first cursor moves to the end of the list.
    void rotateFirst();

    const uint8_t* norms;
    Weight* weight;
    double phraseFreq;
    bool remaining;
    double weightFactor;
    PhrasePositions* listHead;
    PhrasePositions* listTail;
    PhraseQueue* queue;

  private:
    // From the lead's document on, the first document every cursor stands on and whose
    // phrase frequency is not 0; false at the end.
    bool doNext();

    std::vector<PhrasePositions*> order;  // the cursors of the list, the lead first
};

// Counts the exact occurrences of the phrase.
class VORNIX_API ExactPhraseScorer : public PhraseScorer {
  public:
    ExactPhraseScorer(Weight* weight_, index::TermPositions** iterators, const int32_t* offsets,
                      int32_t termCount, Similarity* similarity, const uint8_t* norms_);
    double phraseFrequency() override;
};

// Sums 1 / (matchLength + 1) over the occurrences whose terms lie within slop position
// moves of the phrase.
class VORNIX_API SloppyPhraseScorer : public PhraseScorer {
  public:
    SloppyPhraseScorer(Weight* weight_, index::TermPositions** iterators, const int32_t* offsets,
                       int32_t termCount, Similarity* similarity, int32_t slop_,
                       const uint8_t* norms_);
    double phraseFrequency() override;

  private:
    int32_t slop;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_PHRASESCORER_H
