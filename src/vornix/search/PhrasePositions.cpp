// The phrase cursor over one term's positions.
#include "vornix/search/PhrasePositions.h"

#include "vornix/index/IndexReader.h"

namespace vornix {
namespace search {

namespace {

const int32_t NoMoreDocs = 2147483647;

}  // namespace

PhrasePositions::PhrasePositions(index::TermPositions* positionsIterator_, int32_t phraseOffset_)
    : doc(0),
      position(0),
      pendingCount(0),
      phraseOffset(phraseOffset_),
      positionsIterator(positionsIterator_),
      nextInList(nullptr) {}

PhrasePositions::~PhrasePositions() {
    if (positionsIterator != nullptr) {
        positionsIterator->close();
        releaseRef(positionsIterator);
    }
}

bool PhrasePositions::next() {
    if (positionsIterator != nullptr && positionsIterator->next()) {
        doc = positionsIterator->doc();
        position = 0;
        return true;
    }
    if (positionsIterator != nullptr) {
        positionsIterator->close();
        releaseRef(positionsIterator);
    }
    doc = NoMoreDocs;
    return false;
}

bool PhrasePositions::skipTo(int32_t target) {
    if (positionsIterator != nullptr && positionsIterator->skipTo(target)) {
        doc = positionsIterator->doc();
        position = 0;
        return true;
    }
    if (positionsIterator != nullptr) {
        positionsIterator->close();
        releaseRef(positionsIterator);
    }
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
        position = positionsIterator->nextPosition() - phraseOffset;
        return true;
    }
    return false;
}

}  // namespace search
}  // namespace vornix
