// The token stream and tokenizer handles.
#include "vornix/handles/HxTokenStream.h"

#include "vornix/analysis/TokenStream.h"

HxTokenStreamPrivate::HxTokenStreamPrivate(const HxTokenStreamPrivate& other)
    : HxSharedData(other),
      core(other.core),
      deleteCore(other.deleteCore),
      closeOnRelease(other.closeOnRelease) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxTokenStreamPrivate::~HxTokenStreamPrivate() {
    if (deleteCore && core != nullptr) {
        // Only the last reference closes: copies of a tokenizer share its reader.
        if (closeOnRelease && core->getRefCount() == 1) {
            core->close();
        }
        vornix::releaseRef(core);
    }
}

HxTokenStream::HxTokenStream() : priv(new HxTokenStreamPrivate) {}

HxTokenStream::HxTokenStream(vornix::analysis::TokenStream* core) : priv(new HxTokenStreamPrivate) {
    priv->core = core;
}

HxTokenStream::~HxTokenStream() = default;

bool HxTokenStream::next(HxToken& token) {
    vornix::analysis::TokenStream* stream = priv->core;
    if (stream == nullptr) {
        return false;
    }
    return stream->next(token.coreToken());
}

void HxTokenStream::close() {
    vornix::analysis::TokenStream* stream = priv->core;
    if (stream != nullptr) {
        stream->close();
    }
}

HxTokenizer::HxTokenizer(const HxReader& reader_) : reader(reader_) {
    priv->closeOnRelease = true;
}

// The last record closes the core tokenizer before the reader copy goes (the member is
// destroyed after this body, the record with the base after that).
HxTokenizer::~HxTokenizer() {
    HxTokenStreamPrivate* record = priv.sharedData();
    if (record != nullptr && record->core != nullptr && record->deleteCore && !priv.isShared() &&
        record->core->getRefCount() == 1) {
        record->core->close();
        record->closeOnRelease = false;
    }
}
