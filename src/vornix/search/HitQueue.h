// The bounded heap that keeps the best scored documents of a top-n search.
#ifndef VORNIX_SEARCH_HITQUEUE_H
#define VORNIX_SEARCH_HITQUEUE_H

#include <cstdint>

#include "vornix/search/TopDocs.h"
#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

// A min-heap of ScoredDoc values stored by value in slots 1 to size(): the top is the
// lowest score and, among equal scores, the highest document number. One search at a time.
class VORNIX_API HitQueue : public debug::VornixBase {
  public:
    // A negative capacity counts as 0.
    explicit HitQueue(int32_t capacity_);
    ~HitQueue() override;
    HitQueue(const HitQueue&) = delete;
    HitQueue& operator=(const HitQueue&) = delete;

    // Throws: ErrorOutOfBounds (9) "add is out of bounds" when the queue is full.
    void push(const ScoredDoc& scoredDoc);
    // Adds when there is room, or replaces the top when scoredDoc is not below it; false
    // when refused.
    bool offer(const ScoredDoc& scoredDoc);
    // Throws: ErrorOutOfBounds (9) "Attempted to access empty hitqueue::top" when empty.
    const ScoredDoc& top() const;
    // Removes and returns the least entry. Throws: as top().
    ScoredDoc pop();
    int32_t size() const { return count; }

    // a scores lower, or equally with a higher document number.
    static bool lessThan(const ScoredDoc& a, const ScoredDoc& b) {
        return a.score < b.score || (a.score == b.score && a.doc > b.doc);
    }

  private:
    void upHeap();
    void downHeap();

    ScoredDoc* heap;
    int32_t capacity;
    int32_t count;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_HITQUEUE_H
