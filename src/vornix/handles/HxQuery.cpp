// The query handle over the core query.
#include "vornix/handles/HxQuery.h"

#include "vornix/search/Query.h"

using vornix::search::Query;

// Holds a reference-counted core query in a record that copied handles share, and forwards calls
// to it. Non-const access through priv first gives a shared handle its own record, whose copy
// constructor takes another reference on the same core. An owning record gives its reference back
// when it goes.
HxQueryPrivate::HxQueryPrivate() : core(nullptr), deleteCore(true) {}

HxQueryPrivate::HxQueryPrivate(const HxQueryPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    // Only an owning record holds a reference; one that does not own must not take one.
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxQueryPrivate::~HxQueryPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxQuery::HxQuery(Query* core) {
    try {
        // The caller's reference already belongs to this handle, so it is released if the record
        // cannot be made.
        priv.reset(new HxQueryPrivate);
    } catch (...) {
        vornix::releaseRef(core);
        throw;
    }
    priv->core = core;
}

HxQuery::HxQuery(const HxQuery& other) = default;
HxQuery& HxQuery::operator=(const HxQuery& other) = default;
HxQuery::~HxQuery() = default;

Query* HxQuery::coreQuery() const {
    return priv->core;
}

void HxQuery::setBoost(double boost) {
    priv->core->setBoost(boost);
}

double HxQuery::getBoost() const {
    return priv->core->getBoost();
}

HxString HxQuery::getQueryName() const {
    return fromTcharArray(priv->core->getQueryName());
}

bool HxQuery::instanceOf(const HxString& name) const {
    // Compares the exact class name, so the name of a base class gives false.
    return getQueryName() == name;
}

HxString HxQuery::toString() const {
    return fromTcharArray(priv->core->toString(), true);
}

HxString HxQuery::toString(const HxString& field) const {
    return fromTcharArray(priv->core->toString(field.c_str()), true);
}

uint32_t HxQuery::hashCode() const {
    // The cast wraps modulo 2^32: a hash of -1 comes out as 4294967295.
    return static_cast<uint32_t>(priv->core->hashCode());
}

bool HxQuery::equals(const HxQuery& query) const {
    return priv->core->equals(query.coreQuery());
}
