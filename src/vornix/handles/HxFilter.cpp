// The filter handle over the core filter.
#include "vornix/handles/HxFilter.h"

#include "vornix/search/Filter.h"

using vornix::search::Filter;

// Wraps a core filter, or none, in a handle whose copies share it through a record. fromCore sets
// the pointer and the ownership flag, and that flag decides whether records add and release
// references.
HxFilterPrivate::HxFilterPrivate() : core(nullptr), deleteCore(true) {}

HxFilterPrivate::HxFilterPrivate(const HxFilterPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxFilterPrivate::~HxFilterPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxFilter::HxFilter() : priv(new HxFilterPrivate) {}

HxFilter::HxFilter(const HxFilter& other) = default;
HxFilter& HxFilter::operator=(const HxFilter& other) = default;
HxFilter::~HxFilter() = default;

// No reference is added here: with deleteCore true the caller's own reference passes to the
// record, with false the caller must keep the filter alive.
HxFilter HxFilter::fromCore(Filter* core, bool deleteCore) {
    HxFilter filter;
    filter.priv->core = core;
    filter.priv->deleteCore = deleteCore;
    return filter;
}

Filter* HxFilter::coreFilter() const {
    return priv->core;
}
