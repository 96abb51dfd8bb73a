// The terms of several readers merged into one enumeration.
#ifndef VORNIX_INDEX_MULTITERMENUM_H
#define VORNIX_INDEX_MULTITERMENUM_H

#include <cstdint>
#include <vector>

#include "vornix/index/SegmentMergeInfo.h"
#include "vornix/index/TermEnum.h"

namespace vornix {
namespace index {

class IndexReader;

// Walks the union of the sub-readers' terms in term order; docFreq() is the sum over the
// sub-readers that hold the term. The sub-readers' enumerators standing on the current term
// stay on it until the next next(), so that rememberTerm() reaches each of them. Made by
// MultiReader::terms(); the caller owns it. One thread.
class MultiTermEnum : public TermEnum {
  public:
    // subReaders is null-terminated and starts has an entry per sub-reader; neither is kept.
    // With t, the enumerator stands on the smallest term >= t; without, before the first.
    MultiTermEnum(IndexReader** subReaders, const int32_t* starts, Term* t);
    ~MultiTermEnum() override;

    bool next() override;
    Term* term(bool own) override;
    Term* term() override;
    int32_t docFreq() const override;
    // Each sub-reader's enumerator standing on the current term remembers it.
    void rememberTerm() override;
    void close() override;
    const char* className() const override;

  private:
    // Moves the cursors of onCurrent on, putting back into the queue those with terms left.
    void advanceCurrent();

    SegmentMergeQueue queue;
    // The cursors standing on the current term, out of the queue (one reference each).
    std::vector<SegmentMergeInfo*> onCurrent;
    Term* currentTerm;  // one reference held
    int32_t currentDocFreq;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_MULTITERMENUM_H
