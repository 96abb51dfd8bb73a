// The per-reader cache of filter sets.
#include "vornix/search/AbstractCachingFilter.h"

#include <unordered_set>

#include "vornix/index/IndexReader.h"
#include "vornix/util/BitSet.h"

namespace vornix {
namespace search {

using util::MutexGuard;

namespace {

// The live caching filters, so that a reader's close reaches every filter that cached it
// (a reader keeps one argument per callback function). Never destroyed.
struct LiveFilters {
    util::Mutex mutex;
    std::unordered_set<AbstractCachingFilter*> filters;  // mutex
};

LiveFilters& liveFilters() {
    // The local static is set up once even when several threads arrive together. The object stays
    // on the heap to the end of the process, so filters destroyed during static destruction can
    // still lock its mutex.
    static LiveFilters* const live = new LiveFilters();
    return *live;
}

}  // namespace

AbstractCachingFilter::BitSetHolder::~BitSetHolder() {
    if (ownsBits) {
        delete bits;
    }
}

AbstractCachingFilter::AbstractCachingFilter() {
    LiveFilters& live = liveFilters();
    MutexGuard guard(live.mutex);
    live.filters.insert(this);
}

AbstractCachingFilter::AbstractCachingFilter(const AbstractCachingFilter& other) : Filter(other) {
    LiveFilters& live = liveFilters();
    MutexGuard guard(live.mutex);
    live.filters.insert(this);
}

AbstractCachingFilter::~AbstractCachingFilter() {
    {
        // The filter leaves the registry before anything is torn down. closeCallback holds the
        // registry's mutex for its whole walk, so after this block no callback can reach the
        // filter.
        LiveFilters& live = liveFilters();
        MutexGuard guard(live.mutex);
        live.filters.erase(this);
    }
    MutexGuard guard(cacheMutex);
    for (auto& entry : cache) {
        releaseRef(entry.second);
    }
    cache.clear();
}

util::BitSet* AbstractCachingFilter::allowedDocs(index::IndexReader* reader) {
    const uint64_t readerKey = reader->cacheKey();
    MutexGuard guard(cacheMutex);
    dropClosedReaders();
    auto found = cache.find(readerKey);
    if (found != cache.end()) {
        return found->second->bits;
    }
    // cacheMutex stays held here, so a second thread asking for the same reader waits and then
    // finds the entry.
    util::BitSet* set = computeDocs(reader);
    BitSetHolder* holder = nullptr;
    try {
        holder = new BitSetHolder(set, cacheOwnsBits(set));
        // The argument is null because one slot per function could not name several filters;
        // closeCallback finds them through the registry.
        reader->addCloseCallback(&AbstractCachingFilter::closeCallback, nullptr);
        {
            MutexGuard closedGuard(closedMutex);
            cachedSet.insert(readerKey);
        }
        cache.emplace(readerKey, holder);
    } catch (...) {
        if (holder != nullptr) {
            releaseRef(holder);
        } else {
            delete set;
        }
        throw;
    }
    return set;
}

bool AbstractCachingFilter::callerDeletesBits(util::BitSet*) {
    return false;
}

bool AbstractCachingFilter::cacheOwnsBits(util::BitSet*) {
    return false;
}

void AbstractCachingFilter::forgetReader(index::IndexReader* reader) {
    const uint64_t readerKey = reader->cacheKey();
    MutexGuard guard(cacheMutex);
    dropEntry(readerKey);
    // With the key gone from cachedSet too, a later close of the reader passes this filter by.
    MutexGuard closedGuard(closedMutex);
    cachedSet.erase(readerKey);
}

void AbstractCachingFilter::dropEntry(uint64_t readerKey) {
    // A missing entry is normal: forgetReader may have removed it after the close was queued.
    auto found = cache.find(readerKey);
    if (found != cache.end()) {
        releaseRef(found->second);
        cache.erase(found);
    }
}

int32_t AbstractCachingFilter::cachedReaders() {
    MutexGuard guard(cacheMutex);
    dropClosedReaders();
    return static_cast<int32_t>(cache.size());
}

void AbstractCachingFilter::dropClosedReaders() {
    std::vector<uint64_t> closed;
    {
        MutexGuard guard(closedMutex);
        // Swapping keeps closedMutex for a moment only, so a closing reader does not wait while
        // sets are released.
        closed.swap(closedReaders);
    }
    for (uint64_t readerKey : closed) {
        dropEntry(readerKey);
    }
}

void AbstractCachingFilter::closeCallback(index::IndexReader* reader, void*) {
    const uint64_t readerKey = reader->cacheKey();
    LiveFilters& live = liveFilters();
    MutexGuard guard(live.mutex);
    for (AbstractCachingFilter* filter : live.filters) {
        MutexGuard closedGuard(filter->closedMutex);
        // The erase tells whether this filter holds the reader, and stops a repeated callback from
        // queueing it twice. The set itself stays until the next allowedDocs or cachedReaders
        // call.
        if (filter->cachedSet.erase(readerKey) > 0) {
            filter->closedReaders.push_back(readerKey);
        }
    }
}

}  // namespace search
}  // namespace vornix
