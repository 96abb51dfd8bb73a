// The positions iterator of one segment over its ".frq" and ".prx" files.
//
// ".prx", per term, starting at the term's proximity pointer, for each document entry of the
// term's ".frq" block, Freq times:
//   PositionDelta  VarInt32  position minus the previous one in this document (first: itself),
//                            signed: -1 for a first token with position increment 0
#include "vornix/index/SegmentTermPositions.h"

#include <cstdint>

#include "vornix/index/SegmentReader.h"
#include "vornix/index/TermInfo.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {

SegmentTermPositions::SegmentTermPositions(SegmentReader* reader_)
    : SegmentTermDocs(reader_),
      prxStream(nullptr),
      prxBuffered(nullptr),
      pendingPositions(0),
      position(0) {
    prxStream = reader_->prxStream->clone();
    prxBuffered = dynamic_cast<store::BufferedIndexInput*>(prxStream);
}

SegmentTermPositions::~SegmentTermPositions() {
    SegmentTermPositions::close();
}

void SegmentTermPositions::seek(const TermInfo* info) {
    SegmentTermDocs::seek(info);
    if (info != nullptr) {
        prxStream->seek(info->proxPointer);
    }
    pendingPositions = 0;
    skippedPositions = 0;
    position = 0;
}

void SegmentTermPositions::skipPositions() {
    // The position deltas are variable-length integers: one ends at each byte below 0x80.
    if (prxBuffered != nullptr) {
        for (; skippedPositions > 0; --skippedPositions) {
            while ((prxBuffered->readByte() & 0x80) != 0) {
            }
        }
        return;
    }
    for (; skippedPositions > 0; --skippedPositions) {
        while ((prxStream->readByte() & 0x80) != 0) {
        }
    }
}

bool SegmentTermPositions::next() {
    // The positions of the document left are read only if a later one's are wanted.
    skippedPositions += pendingPositions;
    pendingPositions = 0;
    if (SegmentTermDocs::next()) {
        pendingPositions = currentFreq;
        position = 0;
        return true;
    }
    return false;
}

bool SegmentTermPositions::skipTo(int32_t target) {
    skippedPositions += pendingPositions;
    pendingPositions = 0;
    const bool found = SegmentTermDocs::skipTo(target);
    skippedPositions += takePassedFreqs();
    if (found) {
        pendingPositions = currentFreq;
        position = 0;
    }
    return found;
}

int32_t SegmentTermPositions::read(int32_t*, int32_t*, int32_t) {
    throw KavrelError(ErrorInvalidState,
                      "TermPositions does not support processing multiple documents in one "
                      "call. Use TermDocs instead.");
}

int32_t SegmentTermPositions::nextPosition() {
    // The delta is signed: a first token with position increment 0 sits at -1. Positions
    // never decrease after that and stay below 2^31; a delta of a damaged file that takes
    // the first position below -1, goes backwards or passes 2^31-1 would hand phrase
    // scorers wrong or wrapped positions.
    skipPositions();
    const bool first = pendingPositions == currentFreq;
    --pendingPositions;
    const int32_t delta =
        prxBuffered != nullptr ? prxBuffered->readVarInt32() : prxStream->readVarInt32();
    const int64_t next = static_cast<int64_t>(position) + delta;
    if (next > INT32_MAX || (first ? next < -1 : delta < 0)) {
        throw KavrelError(ErrorIo, "positions are damaged");
    }
    position = static_cast<int32_t>(next);
    return position;
}

void SegmentTermPositions::onSkippedDocument() {
    skippedPositions += currentFreq;
}

void SegmentTermPositions::seekPositions(int64_t pointer) {
    prxStream->seek(pointer);
    pendingPositions = 0;
    skippedPositions = 0;
}

void SegmentTermPositions::close() {
    SegmentTermDocs::close();
    if (prxStream != nullptr) {
        prxStream->close();
        releaseRef(prxStream);
    }
    prxBuffered = nullptr;
}

}  // namespace index
}  // namespace vornix
