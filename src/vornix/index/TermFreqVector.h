// The term vector interfaces: one field of one document as its distinct terms.
#ifndef VORNIX_INDEX_TERMFREQVECTOR_H
#define VORNIX_INDEX_TERMFREQVECTOR_H

#include <cstdint>

#include "vornix/index/Array.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

class TermPositionVector;

// The start and end character offsets of one occurrence of a term.
struct VORNIX_API TermVectorOffsetInfo {
    int32_t startOffset = 0;
    int32_t endOffset = 0;

    TermVectorOffsetInfo() = default;
    TermVectorOffsetInfo(int32_t startOffset_, int32_t endOffset_)
        : startOffset(startOffset_), endOffset(endOffset_) {}
    bool operator==(const TermVectorOffsetInfo& other) const {
        return startOffset == other.startOffset && endOffset == other.endOffset;
    }
};

// The distinct terms of one field of one document with their frequencies. Vectors handed
// out by readers belong to the caller, who deletes them; what the accessors return is
// borrowed from the vector. One thread at a time.
class VORNIX_API TermFreqVector : public vornix::debug::VornixBase {
  public:
    ~TermFreqVector() override = default;

    virtual const TCHAR* fieldName() const = 0;
    // Number of distinct terms.
    virtual int32_t size() const = 0;
    // The terms in ascending code-unit order, ending in a null entry; null when there are
    // none. Borrowed.
    virtual const TCHAR* const* terms() const = 0;
    // Entry i is the frequency of term i; null when there are no terms. Borrowed.
    virtual const Array<int32_t>* termFrequencies() const = 0;
    // The index of the term text, or -1.
    virtual int32_t indexOf(const TCHAR* term) const = 0;
    // count entries, entry i = indexOf(texts[start + i]). Caller frees the values with
    // deleteValues() and the array with delete.
    virtual Array<int32_t>* indexesOf(const TCHAR* const* texts, int32_t start,
                                      int32_t count) const = 0;
    // The position view of this vector, or null when it holds neither positions nor
    // offsets. Borrowed: the same object.
    virtual TermPositionVector* asPositionVector() = 0;
};

// A term vector that also holds the positions and/or the offsets of each term's
// occurrences.
class VORNIX_API TermPositionVector : public virtual TermFreqVector {
  public:
    ~TermPositionVector() override = default;

    // The positions of term `index` in stored order; null when positions were not stored,
    // an empty array for an index out of range. Borrowed.
    virtual const Array<int32_t>* positionsAt(int32_t index) const = 0;
    // The offsets of term `index` in occurrence order; null when offsets were not stored,
    // an empty array for an index out of range. Borrowed.
    virtual const Array<TermVectorOffsetInfo>* offsetsAt(int32_t index) const = 0;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMFREQVECTOR_H
