// The field handle over the core field.
#include "vornix/handles/HxField.h"

#include "vornix/document/Field.h"

using vornix::document::Field;

// Implements the field handle as a thin layer over a reference-counted core field. The
// constructors and fromUtf8 build a core field and keep it in the record, and the accessors and
// setters pass straight through to it. Copied handles lead to the same core field, and each owning
// record holds one reference to it. name() and stringValue() accept a handle without a core field;
// the flag, boost and toString calls need one.
HxFieldPrivate::HxFieldPrivate() : core(nullptr), deleteCore(true) {}

// An owning copy takes its own reference, which its destructor gives back. A record with
// deleteCore false neither adds nor releases one, so the two sides stay balanced.
HxFieldPrivate::HxFieldPrivate(const HxFieldPrivate& other)
    : HxSharedData(other),
      core(other.core),
      deleteCore(other.deleteCore),
      readerHandle(other.readerHandle) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxFieldPrivate::~HxFieldPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxField::HxField() : priv(new HxFieldPrivate) {}

// The core pointer is set only once the core field is built, so a flag word that throws leaves it
// null.
HxField::HxField(const HxString& name, const HxString& value, int32_t configs)
    : priv(new HxFieldPrivate) {
    // The core field interns the name and copies the value.
    priv->core = new Field(name.c_str(), value.c_str(), configs);
}

HxField HxField::fromUtf8(const HxString& name, std::string_view value, int32_t configs) {
    // Starts with a null core and deleteCore true, so the field assigned next is owned by this
    // record.
    HxField field;
    // The core field takes the converted text over, also when its construction fails.
    field.priv->core = Field::adoptingText(name.c_str(), hxNewTextFromUtf8(value), configs);
    return field;
}

HxField::HxField(const HxString& name, HxReader* reader, int32_t configs)
    : priv(new HxFieldPrivate) {
    // Stays null when no reader is given; the core field is then built with a null reader and
    // readerValue() returns null.
    vornix::util::Reader* coreReader = nullptr;
    if (reader != nullptr) {
        // Ownership is taken before anything else can throw: if the core field rejects the flags,
        // unwinding the record deletes the reader handle.
        priv->readerHandle.reset(reader);
        // The core field takes the core reader over, also when its construction fails.
        coreReader = reader->disownCore();
    }
    priv->core = new Field(name.c_str(), coreReader, configs);
}

HxField::HxField(const HxField& other) = default;
HxField& HxField::operator=(const HxField& other) = default;
HxField::~HxField() = default;

Field* HxField::coreField() const {
    return priv->core;
}

HxString HxField::name() const {
    return priv->core != nullptr ? fromTcharArray(priv->core->name()) : HxString();
}

HxString HxField::stringValue() const {
    return priv->core != nullptr ? fromTcharArray(priv->core->stringValue()) : HxString();
}

// Null for fields made from text. The pointer is borrowed and lasts only as long as some record
// still shares the reader handle.
HxReader* HxField::readerValue() const {
    return priv->readerHandle.get();
}

bool HxField::isStored() const {
    return priv->core->isStored();
}

bool HxField::isIndexed() const {
    return priv->core->isIndexed();
}

bool HxField::isTokenized() const {
    return priv->core->isTokenized();
}

bool HxField::isCompressed() const {
    return priv->core->isCompressed();
}

bool HxField::isBinary() const {
    return priv->core->isBinary();
}

bool HxField::isTermVectorStored() const {
    return priv->core->isTermVectorStored();
}

bool HxField::isStoreOffsetWithTermVector() const {
    return priv->core->isStoreOffsetWithTermVector();
}

bool HxField::isStorePositionWithTermVector() const {
    return priv->core->isStorePositionWithTermVector();
}

bool HxField::getOmitNorms() const {
    return priv->core->getOmitNorms();
}

// Changes the core field itself, so copies of this handle that share it see the new flags too. The
// same goes for setOmitNorms and setBoost.
void HxField::setConfig(int32_t configs) {
    priv->core->setConfig(configs);
}

void HxField::setOmitNorms(bool omitNorms) {
    priv->core->setOmitNorms(omitNorms);
}

void HxField::setBoost(double boost) {
    priv->core->setBoost(boost);
}

double HxField::getBoost() const {
    return priv->core->getBoost();
}

HxString HxField::toString() const {
    return fromTcharArray(priv->core->toString(), true);
}
