// The field handle: one named value of a document with its flags.
#ifndef VORNIX_HANDLES_HXFIELD_H
#define VORNIX_HANDLES_HXFIELD_H

#include <cstdint>
#include <memory>
#include <string_view>

#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace document {
class Field;
}  // namespace document
}  // namespace vornix

class HxDocument;

// The shared record of HxField. `readerHandle` is shared by every copy of the record, so
// the reader handle the field owns is deleted once, when the last copy goes.
class VORNIX_API HxFieldPrivate : public HxSharedData {
  public:
    HxFieldPrivate();
    // Shares the core field (one more reference when the record owns it) and the reader
    // handle.
    HxFieldPrivate(const HxFieldPrivate& other);
    HxFieldPrivate& operator=(const HxFieldPrivate&) = delete;
    ~HxFieldPrivate();

    vornix::document::Field* core;
    bool deleteCore;
    std::shared_ptr<HxReader> readerHandle;
};

// A named value with the flags that say how it is stored and indexed. Copies share one
// core field and one reader handle. A field given to a document belongs to the document.
// Not shared between threads while it changes.
class VORNIX_API HxField {
  public:
    // Flag word bits of `configs`.
    static constexpr int32_t StoreYes = 1;
    static constexpr int32_t StoreNo = 2;
    static constexpr int32_t StoreCompress = 4;
    static constexpr int32_t IndexNo = 16;
    static constexpr int32_t IndexTokenized = 32;
    static constexpr int32_t IndexUntokenized = 64;
    static constexpr int32_t IndexNoNorms = 128;
    static constexpr int32_t TermVectorNo = 256;
    static constexpr int32_t TermVectorYes = 512;
    static constexpr int32_t TermVectorWithPositions = 1024;
    static constexpr int32_t TermVectorWithOffsets = 2048;

    // A field with a text value. Throws ErrorIllegalArgument for a flag word that makes
    // no sense (neither indexed nor stored, tokenized and untokenized, ...).
    HxField(const HxString& name, const HxString& value, int32_t configs);
    // A field with the text of a UTF-8 value, converted once, straight into the field's
    // own text. Throws as above.
    static HxField fromUtf8(const HxString& name, std::string_view value, int32_t configs);
    // A field whose value comes from `reader`, a heap-allocated handle the field takes
    // over (the host does not delete it). Throws as above; the reader is deleted then.
    HxField(const HxString& name, HxReader* reader, int32_t configs);
    HxField(const HxField& other);
    HxField& operator=(const HxField& other);
    // Deletes the reader handle (once over all copies) and drops the record.
    ~HxField();

    HxString name() const;
    // Empty when the field has no text value.
    HxString stringValue() const;
    // The reader handle the field owns, or null.
    HxReader* readerValue() const;
    bool isStored() const;
    bool isIndexed() const;
    bool isTokenized() const;
    bool isCompressed() const;
    bool isBinary() const;
    bool isTermVectorStored() const;
    bool isStoreOffsetWithTermVector() const;
    bool isStorePositionWithTermVector() const;
    bool getOmitNorms() const;
    // Throws ErrorIllegalArgument as the constructors; the flags then stay as they were.
    void setConfig(int32_t configs);
    void setOmitNorms(bool omitNorms);
    void setBoost(double boost);
    double getBoost() const;
    HxString toString() const;

    // The core field, or null; the record may or may not own it.
    vornix::document::Field* coreField() const;

  protected:
    // A handle without a core field (the document fills it in).
    HxField();

  private:
    friend class HxDocument;
    HxSharedDataPointer<HxFieldPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXFIELD_H
