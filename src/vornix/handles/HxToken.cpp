// The token handle.
#include "vornix/handles/HxToken.h"

#include <memory>

#include "vornix/analysis/Token.h"

using vornix::analysis::Token;

// Wraps a core analysis token in a record shared by copies of the handle, so a change made through
// one copy shows in the others. Calls go straight to the core token, with text converted between
// HxString and TCHAR arrays on the way. A record with deleteCore set holds one reference on the
// core token, which its destructor gives back. Type names need extra care: the core token keeps
// only a pointer, so the strings behind it stay in the record's typeNames.
HxTokenPrivate::HxTokenPrivate()
    : core(nullptr), deleteCore(true), typeNames(std::make_shared<std::set<HxString>>()) {}

HxTokenPrivate::HxTokenPrivate(const HxTokenPrivate& other)
    : HxSharedData(other),
      core(other.core),
      deleteCore(other.deleteCore),
      typeNames(other.typeNames) {
    // The copy's destructor will release the core token too, so it needs a reference of its own.
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxTokenPrivate::~HxTokenPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxToken::HxToken() : priv(new HxTokenPrivate) {
    priv->core = new Token();
}

HxToken::HxToken(const HxString& text, int32_t startOffset, int32_t endOffset, const HxString& type)
    : priv(new HxTokenPrivate) {
    priv->core = new Token();
    priv->core->setTermText(text.c_str(), static_cast<int32_t>(text.size()));
    priv->core->setStartOffset(startOffset);
    priv->core->setEndOffset(endOffset);
    setType(type);
}

HxToken::~HxToken() = default;

HxString HxToken::termText() const {
    return fromTcharArray(priv->core->termText());
}

void HxToken::setTermText(const HxString& text) {
    // The temporary array is freed on return, so this relies on the core token copying the text.
    std::unique_ptr<TCHAR[]> units(toTcharArray(text));
    priv->core->setTermText(units.get());
}

int32_t HxToken::termTextLength() const {
    return priv->core->termTextLength();
}

void HxToken::resetTermTextLength() {
    priv->core->resetTermTextLength();
}

uint32_t HxToken::bufferLength() const {
    return priv->core->bufferLength();
}

void HxToken::growBuffer(uint32_t n) {
    priv->core->growBuffer(n);
}

int32_t HxToken::startOffset() const {
    return priv->core->startOffset();
}

void HxToken::setStartOffset(int32_t value) {
    priv->core->setStartOffset(value);
}

int32_t HxToken::endOffset() const {
    return priv->core->endOffset();
}

void HxToken::setEndOffset(int32_t value) {
    priv->core->setEndOffset(value);
}

HxString HxToken::type() const {
    return fromTcharArray(priv->core->type());
}

void HxToken::setType(const HxString& name) {
    HxTokenPrivate* record = priv.data();
    if (name == u"word") {
        record->core->setType(Token::DefaultType);
        return;
    }
    // Equal names share one copy, so renaming in a loop does not pile up copies.
    auto kept = record->typeNames->insert(name).first;
    // Set nodes don't move when other names are inserted, so the pointer stays good.
    record->core->setType(kept->c_str());
}

int32_t HxToken::positionIncrement() const {
    return priv->core->positionIncrement();
}

void HxToken::setPositionIncrement(int32_t value) {
    priv->core->setPositionIncrement(value);
}

HxString HxToken::toString() const {
    return fromTcharArray(priv->core->toString(), true);
}
