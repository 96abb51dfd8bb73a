// Caching another filter's sets per reader.
#ifndef VORNIX_SEARCH_CACHINGWRAPPERFILTER_H
#define VORNIX_SEARCH_CACHINGWRAPPERFILTER_H

#include "vornix/search/AbstractCachingFilter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Computes each reader's set with the wrapped filter once and hands the same set to every
// later search on that reader. The cache deletes a set when the wrapped filter would have
// let its caller delete it.
class VORNIX_API CachingWrapperFilter : public AbstractCachingFilter {
  public:
    // Borrows wrapped_, or takes over the caller's reference when ownsWrapped_.
    CachingWrapperFilter(Filter* wrapped_, bool ownsWrapped_);
    // A copy wraps its own copy of the wrapped filter and starts with an empty cache.
    CachingWrapperFilter(const CachingWrapperFilter& other);
    ~CachingWrapperFilter() override;

    Filter* copy() const override;
    // "CachingWrapperFilter(<wrapped text>)".
    TCHAR* toString() const override;

    // Borrowed.
    Filter* getWrapped() const { return wrapped; }

  protected:
    util::BitSet* computeDocs(index::IndexReader* reader) override;
    bool cacheOwnsBits(util::BitSet* set) override;

  private:
    Filter* wrapped;
    bool ownsWrapped;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_CACHINGWRAPPERFILTER_H
