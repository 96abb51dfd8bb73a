// The filter handle: a restriction of a search to a set of documents.
#ifndef VORNIX_HANDLES_HXFILTER_H
#define VORNIX_HANDLES_HXFILTER_H

#include "vornix/handles/HxSharedData.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Filter;
}  // namespace search
}  // namespace vornix

// The shared record of HxFilter.
class VORNIX_API HxFilterPrivate : public HxSharedData {
  public:
    HxFilterPrivate();
    // Shares the core filter (one more reference when the record owns it).
    HxFilterPrivate(const HxFilterPrivate& other);
    HxFilterPrivate& operator=(const HxFilterPrivate&) = delete;
    ~HxFilterPrivate();

    vornix::search::Filter* core;
    bool deleteCore;
};

// A filter for the searches. The searchers use one without a core filter for the searches
// that restrict nothing, and a hit list takes it as no filter at all. Hosts that drive the
// core wrap a core filter with fromCore. Copies share the core filter.
class VORNIX_API HxFilter {
  public:
    // A handle around a core filter (or null: no filter). With `deleteCore` the handle
    // takes over the caller's reference.
    static HxFilter fromCore(vornix::search::Filter* core, bool deleteCore);

    HxFilter(const HxFilter& other);
    HxFilter& operator=(const HxFilter& other);
    virtual ~HxFilter();

    // The core filter, or null.
    vornix::search::Filter* coreFilter() const;

  private:
    friend class HxSearcher;

    // A filter handle without a core filter.
    HxFilter();

    HxSharedDataPointer<HxFilterPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXFILTER_H
