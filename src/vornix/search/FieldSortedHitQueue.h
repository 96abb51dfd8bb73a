// The bounded queue of one sorted search over one reader, and the per-reader comparator cache.
#ifndef VORNIX_SEARCH_FIELDSORTEDHITQUEUE_H
#define VORNIX_SEARCH_FIELDSORTEDHITQUEUE_H

#include <cstdint>

#include "vornix/search/FieldDoc.h"
#include "vornix/util/Export.h"
#include "vornix/util/PriorityQueue.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace search {

class ScoreDocComparator;
class SortComparatorSource;
class SortField;

// Keeps the best `size` hits of a sorted search by the criteria of a sort, worst on top. It
// owns the FieldDoc records it holds (released when dropped or cleared). Each criterion
// becomes a comparator for the reader, taken from the process-wide comparator cache (built
// there on first use, and dropped when the reader closes); the queue holds a reference to
// each comparator it uses until it is destroyed. One search at a time.
class VORNIX_API FieldSortedHitQueue
    : public util::PriorityQueue<FieldDoc*, util::Deletor::Object> {
  public:
    // sortFields is a null-terminated array of criteria (borrowed). Throws: ErrorRuntime (3)
    // "unknown field type" for a criterion of an unknown type; "unknown data type in field"
    // when an automatic criterion meets an unexpected cache entry; the errors of the field
    // cache and of custom comparator sources.
    FieldSortedHitQueue(index::IndexReader* reader, SortField** sortFields, int32_t size);
    ~FieldSortedHitQueue() override;

    // Fills a popped record's sort values (one per criterion, in order) and, when some hit
    // compared so far scored above 1.0, divides its score by the highest such score.
    void fillSortValues(FieldDoc* fieldDoc);

    // The criteria with each one's resolved type (null-terminated; borrowed), or null once
    // taken.
    SortField** getFields() const { return resolvedFields; }
    // Hands the resolved criteria over: the caller owns the array (delete[]) and one
    // reference to each element. The queue no longer holds them.
    SortField** takeFields();
    // The highest score compared so far, at least 1.0.
    double getMaxScore() const { return maxScore; }

    // The cached comparator of (field, type, factory) for reader, made and stored when
    // missing (the comparators by score and by document are the shared ones). Caller owns
    // one reference, so the comparator outlives a close of the reader during the search.
    // Throws: as the constructor; ErrorNullArgument (2) when a field criterion has no field
    // or a custom one no comparator source.
    static ScoreDocComparator* getCachedComparator(index::IndexReader* reader, const TCHAR* field,
                                                   int32_t type, SortComparatorSource* factory);
    // The number of readers with cached comparators (for tests and diagnostics).
    static int32_t comparatorCacheReaders();

  protected:
    // True when a is the worse hit: by the criteria in order (reversed ones backwards), and
    // among hits equal on all of them the higher document number is worse.
    bool lessThan(FieldDoc* a, FieldDoc* b) override;

  private:
    void releaseAll();

    // One reference each; null-terminated.
    ScoreDocComparator** comparators;
    int32_t comparatorCount;
    // Reverse flag of each criterion.
    bool* reverse;
    // Owned until taken.
    SortField** resolvedFields;
    double maxScore;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FIELDSORTEDHITQUEUE_H
