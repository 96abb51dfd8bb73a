// Decoded skip data of long postings, kept per segment so skipping does not decode it again.
#ifndef VORNIX_INDEX_SKIPTABLECACHE_H
#define VORNIX_INDEX_SKIPTABLECACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vornix/util/Mutex.h"

namespace vornix {
namespace index {

// One term's skip entries, decoded: entry k (from 0) gives the document of postings entry
// (k + 1) * skipInterval - 1 (counting from 1) and the ".frq" and ".prx" positions of the
// entry after it. Documents strictly increase. Immutable once made.
struct SkipTable {
    std::vector<int32_t> docs;
    std::vector<int64_t> frqPointers;
    std::vector<int64_t> prxPointers;

    size_t bytes() const;
};

// The skip tables of one segment's terms, keyed by the ".frq" position of the term's skip
// data (one term each). Terms with fewer than MinEntries skip entries are not kept: their
// skip data is read as it is walked. The tables together stay within a byte budget; when a
// new one would pass it, the older ones are forgotten (iterators holding them keep them).
// Owned by the segment reader; any number of threads may share it.
class SkipTableCache {
  public:
    static constexpr int32_t MinEntries = 32;
    static constexpr size_t DefaultBudgetBytes = size_t(8) << 20;

    explicit SkipTableCache(size_t budgetBytes_ = DefaultBudgetBytes);
    SkipTableCache(const SkipTableCache&) = delete;
    SkipTableCache& operator=(const SkipTableCache&) = delete;

    // The table kept for key, or null.
    std::shared_ptr<const SkipTable> find(int64_t key);
    // Keeps table under key unless it alone passes the budget.
    void keep(int64_t key, const std::shared_ptr<const SkipTable>& table);

  private:
    util::Mutex mutex;
    std::unordered_map<int64_t, std::shared_ptr<const SkipTable>> tables;  // mutex
    size_t heldBytes;                                                      // mutex
    size_t budgetBytes;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SKIPTABLECACHE_H
