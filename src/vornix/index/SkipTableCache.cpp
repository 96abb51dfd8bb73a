// The per-segment cache of decoded skip data.
#include "vornix/index/SkipTableCache.h"

namespace vornix {
namespace index {

// Keeps decoded skip tables by key under one mutex, with keep charging each table's bytes()
// against the budget and find handing out shared pointers that outlive removal.
size_t SkipTable::bytes() const {
    return docs.size() * (sizeof(int32_t) + 2 * sizeof(int64_t)) + sizeof(SkipTable);
}

SkipTableCache::SkipTableCache(size_t budgetBytes_) : heldBytes(0), budgetBytes(budgetBytes_) {}

std::shared_ptr<const SkipTable> SkipTableCache::find(int64_t key) {
    util::MutexGuard guard(mutex);
    auto found = tables.find(key);
    return found != tables.end() ? found->second : nullptr;
}

void SkipTableCache::keep(int64_t key, const std::shared_ptr<const SkipTable>& table) {
    const size_t size = table->bytes();
    if (size > budgetBytes) {
        return;
    }
    util::MutexGuard guard(mutex);
    // The first table kept under a key stays, so heldBytes counts each key once.
    if (tables.count(key) != 0) {
        return;
    }
    if (heldBytes + size > budgetBytes) {
        // The whole map goes at once; the new table then fits, having passed the check above.
        tables.clear();
        heldBytes = 0;
    }
    tables.emplace(key, table);
    heldBytes += size;
}

}  // namespace index
}  // namespace vornix
