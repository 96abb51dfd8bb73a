// The term vectors read from a segment's ".tvf".
#ifndef VORNIX_INDEX_SEGMENTTERMVECTOR_H
#define VORNIX_INDEX_SEGMENTTERMVECTOR_H

#include <cstdint>

#include "vornix/index/TermFreqVector.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {

// A term vector without positions or offsets. Owns a copy of the field name, the term
// texts and the frequencies.
class VORNIX_API SegmentTermVector : public virtual TermFreqVector {
  public:
    // Takes over `termTexts_` (new[] array of new[] texts ending in null, or null) and
    // `freqs_` (or null, with its values); copies the field name.
    SegmentTermVector(const TCHAR* field_, TCHAR** termTexts_, Array<int32_t>* freqs_);
    SegmentTermVector(const SegmentTermVector&) = delete;
    SegmentTermVector& operator=(const SegmentTermVector&) = delete;
    ~SegmentTermVector() override;

    const TCHAR* fieldName() const override { return field; }
    int32_t size() const override;
    const TCHAR* const* terms() const override { return termTexts; }
    const Array<int32_t>* termFrequencies() const override { return freqs; }
    // Binary search over the sorted texts.
    int32_t indexOf(const TCHAR* term) const override;
    Array<int32_t>* indexesOf(const TCHAR* const* texts, int32_t start,
                              int32_t count) const override;
    TermPositionVector* asPositionVector() override { return nullptr; }

  protected:
    TCHAR* field;
    TCHAR** termTexts;
    mutable int32_t cachedSize;
    Array<int32_t>* freqs;
};

// A term vector with positions and/or offsets. Owns the nested arrays as well.
class VORNIX_API SegmentTermPositionVector : public SegmentTermVector, public TermPositionVector {
  public:
    // Takes over everything given; `positions_` and `offsets_` may be null (with their
    // inner arrays' values allocated with new[]).
    SegmentTermPositionVector(const TCHAR* field_, TCHAR** termTexts_, Array<int32_t>* freqs_,
                              Array<Array<int32_t>>* positions_,
                              Array<Array<TermVectorOffsetInfo>>* offsets_);
    ~SegmentTermPositionVector() override;

    const TCHAR* fieldName() const override { return field; }
    int32_t size() const override { return SegmentTermVector::size(); }
    const TCHAR* const* terms() const override { return termTexts; }
    const Array<int32_t>* termFrequencies() const override { return freqs; }
    int32_t indexOf(const TCHAR* term) const override { return SegmentTermVector::indexOf(term); }
    Array<int32_t>* indexesOf(const TCHAR* const* texts, int32_t start,
                              int32_t count) const override {
        return SegmentTermVector::indexesOf(texts, start, count);
    }
    TermPositionVector* asPositionVector() override { return this; }

    const Array<int32_t>* positionsAt(int32_t index) const override;
    const Array<TermVectorOffsetInfo>* offsetsAt(int32_t index) const override;

  private:
    Array<Array<int32_t>>* positions;
    Array<Array<TermVectorOffsetInfo>>* offsets;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTTERMVECTOR_H
