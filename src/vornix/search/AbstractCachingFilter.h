// Filters that compute a reader's set once and hand the same set to every later search.
#ifndef VORNIX_SEARCH_ABSTRACTCACHINGFILTER_H
#define VORNIX_SEARCH_ABSTRACTCACHINGFILTER_H

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vornix/search/Filter.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"

namespace vornix {
namespace search {

// Keeps, per reader (by its cacheKey(), without a reference), the set computeDocs made for
// it. Callers never delete a cached set. An entry stays until the filter is destroyed,
// forgetReader is called, or the reader closes or is destroyed (the filter registers for the
// reader's close when it caches the reader's set). Any thread may call allowedDocs: the computation
// of a missing set runs under the cache's mutex, so it happens once per reader.
class VORNIX_API AbstractCachingFilter : public Filter {
  public:
    // A cached set and whether the cache deletes it.
    class BitSetHolder : public debug::VornixBase {
      public:
        BitSetHolder(util::BitSet* bits_, bool ownsBits_) : bits(bits_), ownsBits(ownsBits_) {}
        ~BitSetHolder() override;
        BitSetHolder(const BitSetHolder&) = delete;
        BitSetHolder& operator=(const BitSetHolder&) = delete;

        util::BitSet* bits;
        bool ownsBits;
    };

    ~AbstractCachingFilter() override;
    AbstractCachingFilter& operator=(const AbstractCachingFilter&) = delete;

    // The cached set of reader, computed and stored first when missing. Borrowed: it lives
    // as long as the entry. Throws: the errors of computeDocs (nothing is stored then).
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // False: the set belongs to the cache.
    bool callerDeletesBits(util::BitSet* set) override;
    // Drops reader's entry (and its set when the cache owns it).
    void forgetReader(index::IndexReader* reader);
    // The number of readers with an entry.
    int32_t cachedReaders();

  protected:
    AbstractCachingFilter();
    // A copy starts with an empty cache.
    AbstractCachingFilter(const AbstractCachingFilter& other);

    // The set of reader, uncached.
    virtual util::BitSet* computeDocs(index::IndexReader* reader) = 0;
    // Whether the cache deletes set with its entry. The base says false.
    virtual bool cacheOwnsBits(util::BitSet* set);

  private:
    // Drops the entries of the readers that closed since the last call.
    // Requires: cacheMutex held.
    void dropClosedReaders();
    // Removes reader's entry. Requires: cacheMutex held.
    void dropEntry(uint64_t readerKey);
    static void closeCallback(index::IndexReader* reader, void* argument);

    util::Mutex cacheMutex;
    // Readers by cacheKey() to their sets; owns the holders. cacheMutex.
    std::unordered_map<uint64_t, BitSetHolder*> cache;
    // The close callback must not wait for cacheMutex (held while sets are computed), so it
    // moves a closed reader from cachedSet to closedReaders, which the next call under
    // cacheMutex drains. closedMutex, taken after cacheMutex or alone.
    util::Mutex closedMutex;
    std::unordered_set<uint64_t> cachedSet;
    std::vector<uint64_t> closedReaders;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_ABSTRACTCACHINGFILTER_H
