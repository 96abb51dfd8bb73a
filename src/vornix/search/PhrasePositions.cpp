// The phrase cursor over one term's positions.
#include "vornix/search/PhrasePositions.h"

#include "vornix/index/IndexReader.h"

namespace vornix {
namespace search {

namespace {

// Moves one phrase term through its documents and their positions. next() and skipTo() both finish
// in settle(), which takes the new document or ends the cursor; startPositions() must follow each
// move, so that pendingCount belongs to the current document.
const int32_t NoMoreDocs = 2147483647;

}  // namespace

PhrasePositions::PhrasePositions(index::TermPositions* positionsIterator_, int32_t phraseOffset_)
    : doc(-1),
      position(0),
      pendingCount(0),
      phraseOffset(phraseOffset_),
      positionsIterator(positionsIterator_),
      nextInList(nullptr) {}

PhrasePositions::~PhrasePositions() {
    releaseIterator();
}

void PhrasePositions::releaseIterator() {
    if (positionsIterator != nullptr) {
        positionsIterator->close();
        releaseRef(positionsIterator);
    }
}

bool PhrasePositions::next() {
    return settle(positionsIterator != nullptr && positionsIterator->next());
}

bool PhrasePositions::skipTo(int32_t target) {
    return settle(positionsIterator != nullptr && positionsIterator->skipTo(target));
}

bool PhrasePositions::settle(bool moved) {
    if (moved) {
        doc = positionsIterator->doc();
        position = 0;
        return true;
    }
    releaseIterator();
    // The largest int32_t makes an ended cursor sort behind the real documents in PhraseQueue.
    doc = NoMoreDocs;
    return false;
}

void PhrasePositions::startPositions() {
    pendingCount = positionsIterator->freq();
    advancePosition();
}

bool PhrasePositions::advancePosition() {
    if (pendingCount > 0) {
        --pendingCount;
        // A term at phrase offset 1 found at position 6 gives 5, the same as the offset 0 term
        // found at position 5.
        position = positionsIterator->nextPosition() - phraseOffset;
        return true;
    }
    return false;
}

}  // namespace search
}  // namespace vornix
