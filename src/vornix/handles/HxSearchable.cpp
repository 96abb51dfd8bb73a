// The searchable handle over the core searchable.
#include "vornix/handles/HxSearchable.h"

#include "vornix/search/Searchable.h"

using vornix::search::Searchable;

// Keeps a core searcher alive through a record that handle copies share. Copying a record that
// owns its core adds a reference and destroying an owning record releases one, so the two stay
// paired.
HxSearchablePrivate::HxSearchablePrivate() : core(nullptr), deleteCore(true) {}

HxSearchablePrivate::HxSearchablePrivate(const HxSearchablePrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxSearchablePrivate::~HxSearchablePrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxSearchable::HxSearchable(Searchable* core) {
    try {
        // Allocation can throw after the caller has handed its reference over; the handler
        // releases it so that it does not leak.
        priv.reset(new HxSearchablePrivate);
    } catch (...) {
        vornix::releaseRef(core);
        throw;
    }
    priv->core = core;
}

HxSearchable::HxSearchable(const HxSearchable& other) = default;
HxSearchable& HxSearchable::operator=(const HxSearchable& other) = default;
HxSearchable::~HxSearchable() = default;

Searchable* HxSearchable::coreSearchable() const {
    return priv->core;
}
