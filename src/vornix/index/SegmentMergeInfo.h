// A cursor over one reader's terms, shared by the multi-term enumerator and the merger.
#ifndef VORNIX_INDEX_SEGMENTMERGEINFO_H
#define VORNIX_INDEX_SEGMENTMERGEINFO_H

#include <cstdint>
#include <memory>

#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

class IndexReader;
class Term;
class TermEnum;
class TermPositions;

// One reader's term enumerator with the reader's first document number (base) in a combined
// numbering. Owns the enumerator, the positions iterator and the document map; the reader is
// borrowed. One thread.
class SegmentMergeInfo : public vornix::debug::VornixBase {
  public:
    // Takes over the caller's reference to termEnum and holds its current term.
    SegmentMergeInfo(int32_t base, TermEnum* termEnum, IndexReader* reader);
    ~SegmentMergeInfo() override;
    SegmentMergeInfo(const SegmentMergeInfo&) = delete;
    SegmentMergeInfo& operator=(const SegmentMergeInfo&) = delete;

    // Advances the enumerator; false (and term null) when it is exhausted.
    bool next();
    // Maps each document to its number among the non-deleted ones (-1 when deleted); null
    // when the reader has no deletions. Made once; owned here.
    const int32_t* docMap();
    // The reader's positions iterator, made on first call; owned here.
    TermPositions* positions();
    // Closes the positions iterator and the enumerator and drops the term.
    void close();

    Term* term;  // one reference held; null when exhausted
    int32_t base;
    IndexReader* reader;  // not owned
    TermEnum* termEnum;   // owned

  private:
    std::unique_ptr<int32_t[]> map;
    bool mapMade;
    TermPositions* postings;  // owned
};

// A priority queue of cursors: the top has the smallest term and, among equal terms, the
// smallest base. Releases its elements when cleared or destroyed.
class SegmentMergeQueue {
  public:
    explicit SegmentMergeQueue(int32_t capacity);
    ~SegmentMergeQueue();
    SegmentMergeQueue(const SegmentMergeQueue&) = delete;
    SegmentMergeQueue& operator=(const SegmentMergeQueue&) = delete;

    // Adds a cursor, taking over the caller's reference. Requires: size() < capacity.
    void put(SegmentMergeInfo* info);
    // The top cursor (borrowed), or null when empty.
    SegmentMergeInfo* top() const { return count > 0 ? heap[1] : nullptr; }
    // Removes the top cursor and hands its reference to the caller; null when empty.
    SegmentMergeInfo* pop();
    // Restores the order after the top cursor's term changed.
    void adjustTop();
    int32_t size() const { return count; }
    // Closes and releases every cursor.
    void clear();

  private:
    static bool lessThan(SegmentMergeInfo* a, SegmentMergeInfo* b);
    void upHeap();
    void downHeap();

    std::unique_ptr<SegmentMergeInfo*[]> heap;  // 1-based
    int32_t count;
    int32_t capacity;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTMERGEINFO_H
