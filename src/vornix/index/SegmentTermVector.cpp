// Term vectors read from a segment: lookups over the sorted term texts.
#include "vornix/index/SegmentTermVector.h"

#include <cstring>

namespace vornix {
namespace index {

namespace {

// Holds one field's term texts as a null-terminated array of zero-terminated strings and answers
// lookups by binary search over it. indexOf gives an index into that array, and positionsAt and
// offsetsAt take an index in turn. The constructor copies the field name but takes over the arrays
// passed in, so the destructors free all of them.
TCHAR* copyText(const TCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    TCHAR* copy = new TCHAR[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(TCHAR));
    return copy;
}

// Code-unit order of two zero-terminated texts.
int32_t compareTexts(const TCHAR* a, const TCHAR* b) {
    // Testing only a for its end is enough, because when b ends first the units differ. A prefix
    // sorts first: "ab" against "abc" gives 0 - 99 = -99.
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int32_t>(*a) - static_cast<int32_t>(*b);
}

}  // namespace

SegmentTermVector::SegmentTermVector(const TCHAR* field_, TCHAR** termTexts_,
                                     Array<int32_t>* freqs_)
    : field(copyText(field_)), termTexts(termTexts_), cachedSize(-1), freqs(freqs_) {}

SegmentTermVector::~SegmentTermVector() {
    delete[] field;
    // The closing null is the only mark of the array's end, here and in size().
    if (termTexts != nullptr) {
        for (TCHAR** text = termTexts; *text != nullptr; ++text) {
            delete[] * text;
        }
        delete[] termTexts;
    }
    if (freqs != nullptr) {
        freqs->deleteValues();
        delete freqs;
    }
}

int32_t SegmentTermVector::size() const {
    if (termTexts == nullptr) {
        return 0;
    }
    // A negative cachedSize means not counted yet, so the texts are walked once and an empty
    // vector caches 0.
    if (cachedSize < 0) {
        int32_t n = 0;
        while (termTexts[n] != nullptr) {
            ++n;
        }
        cachedSize = n;
    }
    return cachedSize;
}

// Works only while the texts are sorted in compareTexts order. With "a", "c", "e" and the term
// "d", mid 1 is smaller so lo becomes 2, then mid 2 is larger so hi becomes 1, and the result is
// -1.
int32_t SegmentTermVector::indexOf(const TCHAR* term) const {
    if (termTexts == nullptr) {
        return -1;
    }
    int32_t lo = 0;
    int32_t hi = size() - 1;
    while (hi >= lo) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t c = compareTexts(termTexts[mid], term);
        if (c == 0) {
            return mid;
        }
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

Array<int32_t>* SegmentTermVector::indexesOf(const TCHAR* const* texts, int32_t start,
                                             int32_t count) const {
    Array<int32_t>* result = new Array<int32_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        // start shifts only the reading side: start 2 and count 3 read texts[2] to texts[4] into
        // values[0] to values[2], with -1 for a text not found.
        result->values[i] = indexOf(texts[start + i]);
    }
    return result;
}

SegmentTermPositionVector::SegmentTermPositionVector(const TCHAR* field_, TCHAR** termTexts_,
                                                     Array<int32_t>* freqs_,
                                                     Array<Array<int32_t>>* positions_,
                                                     Array<Array<TermVectorOffsetInfo>>* offsets_)
    : SegmentTermVector(field_, termTexts_, freqs_), positions(positions_), offsets(offsets_) {}

SegmentTermPositionVector::~SegmentTermPositionVector() {
    deleteNestedArray(positions);
    deleteNestedArray(offsets);
}

const Array<int32_t>* SegmentTermPositionVector::positionsAt(int32_t index) const {
    static const Array<int32_t> empty;
    if (positions == nullptr) {
        return nullptr;
    }
    // Null means the vector has no positions at all, while an index out of range, such as the -1
    // from indexOf, gets the shared empty array. Either result stays owned here and must not be
    // freed by the caller.
    if (index < 0 || index >= positions->length) {
        return &empty;
    }
    return &positions->values[index];
}

const Array<TermVectorOffsetInfo>* SegmentTermPositionVector::offsetsAt(int32_t index) const {
    static const Array<TermVectorOffsetInfo> empty;
    if (offsets == nullptr) {
        return nullptr;
    }
    if (index < 0 || index >= offsets->length) {
        return &empty;
    }
    return &offsets->values[index];
}

}  // namespace index
}  // namespace vornix
