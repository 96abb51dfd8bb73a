// The per-term cursor of a phrase scorer and the queue that orders the cursors.
#ifndef VORNIX_SEARCH_PHRASEPOSITIONS_H
#define VORNIX_SEARCH_PHRASEPOSITIONS_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/PriorityQueue.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {
class TermPositions;
}  // namespace index
namespace search {

// Walks the documents and positions of one phrase term. `position` is the term's position
// minus its offset in the phrase, so the terms of an exact occurrence share one value;
// `doc` is -1 before the first move.
// Owns its positions iterator; belongs to one phrase scorer.
class VORNIX_API PhrasePositions : public debug::VornixBase {
  public:
    // Takes the iterator.
    PhrasePositions(index::TermPositions* positionsIterator_, int32_t phraseOffset_);
    ~PhrasePositions() override;
    PhrasePositions(const PhrasePositions&) = delete;
    PhrasePositions& operator=(const PhrasePositions&) = delete;

    // The next document; false (doc 2147483647, iterator closed and released) at the end.
    bool next();
    // The first document at or after target; false (doc 2147483647) at the end.
    bool skipTo(int32_t target);
    // Starts reading the positions of the current document and takes the first.
    void startPositions();
    // The next position of the current document; false when there is none.
    bool advancePosition();

    int32_t doc;
    int32_t position;
    int32_t pendingCount;
    int32_t phraseOffset;
    index::TermPositions* positionsIterator;
    PhrasePositions* nextInList;

  private:
    // After a step of the iterator: takes its document when it moved, else ends the cursor.
    bool settle(bool moved);
    // Closes and releases the iterator, if any.
    void releaseIterator();
};

// Orders phrase cursors by document, then position; holds them without owning them.
class VORNIX_API PhraseQueue : public util::PriorityQueue<PhrasePositions*> {
  public:
    explicit PhraseQueue(int32_t capacity) { initialize(capacity, false); }

  protected:
    bool lessThan(PhrasePositions* a, PhrasePositions* b) override {
        if (a->doc == b->doc) {
            return a->position < b->position;
        }
        return a->doc < b->doc;
    }
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_PHRASEPOSITIONS_H
