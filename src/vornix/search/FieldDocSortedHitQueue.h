// The queue that merges the sorted hits of several searchers by their stored sort values.
#ifndef VORNIX_SEARCH_FIELDDOCSORTEDHITQUEUE_H
#define VORNIX_SEARCH_FIELDDOCSORTEDHITQUEUE_H

#include <cstdint>

#include "vornix/search/FieldDoc.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/PriorityQueue.h"

namespace vornix {
namespace search {

class SortField;

// Keeps the best `size` FieldDoc records by their sort values under resolved criteria (no
// automatic ones), worst on top. Owns the records it holds and its criteria. One merge at a
// time; setSortFields alone is guarded.
class VORNIX_API FieldDocSortedHitQueue
    : public util::PriorityQueue<FieldDoc*, util::Deletor::Object> {
  public:
    // Takes over sortFields (null-terminated new[] array and one reference per element), or
    // starts without criteria when it is null.
    FieldDocSortedHitQueue(SortField** sortFields, int32_t size);
    // Releases the criteria it still holds and the records.
    ~FieldDocSortedHitQueue() override;

    // Takes over sortFields when the queue has none; null clears the queue's reference
    // without releasing (after the caller took the criteria with getFields).
    void setSortFields(SortField** sortFields);
    // Borrowed; null-terminated, or null.
    SortField** getFields() const { return sortFields; }

  protected:
    // True when a is the worse record: by the criteria in order (documents by the records'
    // own numbers), and among records equal on all of them the higher number. Throws: ErrorRuntime
    // (3) "FieldDocSortedHitQueue cannot use an AUTO SortField" for an automatic criterion;
    // "invalid SortField type" for an unknown one.
    bool lessThan(FieldDoc* a, FieldDoc* b) override;

  private:
    SortField** sortFields;
    int32_t fieldCount;
    util::Mutex fieldsMutex;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FIELDDOCSORTEDHITQUEUE_H
