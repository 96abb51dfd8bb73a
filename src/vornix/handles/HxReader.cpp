// The reader handles.
#include "vornix/handles/HxReader.h"

#include "vornix/util/Reader.h"

// Ties a core reader to a record that handle copies share, and releases the reader's reference
// when an owning record goes.
HxReaderPrivate::HxReaderPrivate(const HxReaderPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxReaderPrivate::~HxReaderPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxReader::HxReader() : priv(new HxReaderPrivate) {}

HxReader::HxReader(vornix::util::Reader* core, bool deleteCore_) : priv(new HxReaderPrivate) {
    priv->core = core;
    priv->deleteCore = deleteCore_;
}

HxReader::~HxReader() = default;

vornix::util::Reader* HxReader::disownCore() {
    // Reaches the record without detaching: a detached copy would take another reference, and the
    // other handles would still release theirs.
    HxReaderPrivate* shared = priv.sharedData();
    shared->deleteCore = false;
    return shared->core;
}
