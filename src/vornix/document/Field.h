// One named field of a document: its value (text, reader or bytes) and its flag word.
#ifndef VORNIX_DOCUMENT_FIELD_H
#define VORNIX_DOCUMENT_FIELD_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace jstreams {
template <class T>
class StreamBase;
}

namespace vornix {
namespace util {
class Reader;
}
namespace document {

// A named value of a document with the flags that say how it is stored, indexed and
// vectorised. The name is interned (equal names share one pointer). Exactly one of the
// string, reader and stream values is set. Reference counted; not shared between threads
// while it changes.
class VORNIX_API Field : public debug::VornixBase {
  public:
    // Bits of the flag word.
    enum {
        StoreYes = 1,
        StoreNo = 2,
        StoreCompress = 4,
        IndexNo = 16,
        IndexTokenized = 32,
        IndexUntokenized = 64,
        IndexNoNorms = 128,
        TermVectorNo = 256,
        TermVectorYes = 512,
        TermVectorWithPositions = 1024,
        TermVectorWithOffsets = 2048,
        TermVectorWithPositionsOffsets = TermVectorWithPositions | TermVectorWithOffsets
    };

    // Copies `value`. Throws KavrelError 4 when `config` is refused by setConfig.
    Field(const TCHAR* fieldName, const TCHAR* value, int32_t config_);
    // A text field that takes over `ownedText` (zero-terminated, made with new[]) instead of
    // copying it, also when construction fails. Caller owns one reference. Throws as
    // setConfig.
    static Field* adoptingText(const TCHAR* fieldName, TCHAR* ownedText, int32_t config_);
    // Takes over the caller's reference on `reader`, also when construction fails. Throws
    // KavrelError 4 as setConfig.
    Field(const TCHAR* fieldName, util::Reader* reader, int32_t config_);
    // A binary field; takes ownership of `stream` (deleted also when construction fails).
    // Throws KavrelError 4 as setConfig.
    Field(const TCHAR* fieldName, jstreams::StreamBase<char>* stream, int32_t config_);
    ~Field() override;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const TCHAR* name() const { return name_; }
    const TCHAR* stringValue() const { return stringValue_; }
    // Room for a new text value of up to `units` code units and its terminator, for the
    // caller to fill and terminate before the field is read again (the old text is gone).
    // The room is kept from call to call and reused while it is large enough, so a field
    // refilled for one document after another allocates only when a text outgrows the
    // earlier ones. Throws ErrorIllegalState for a field without a text value, and
    // ErrorIllegalArgument for a negative count.
    TCHAR* textRoom(int32_t units);
    util::Reader* readerValue() const { return readerValue_; }
    jstreams::StreamBase<char>* streamValue() const { return streamValue_; }

    bool isStored() const { return (config & StoreYes) != 0; }
    bool isIndexed() const { return (config & (IndexTokenized | IndexUntokenized)) != 0; }
    bool isTokenized() const { return (config & IndexTokenized) != 0; }
    bool isCompressed() const { return (config & StoreCompress) != 0; }
    bool isBinary() const { return streamValue_ != nullptr; }
    bool isTermVectorStored() const { return (config & TermVectorYes) != 0; }
    bool isStoreOffsetWithTermVector() const {
        return (config & (TermVectorYes | TermVectorWithOffsets)) ==
               (TermVectorYes | TermVectorWithOffsets);
    }
    bool isStorePositionWithTermVector() const {
        return (config & (TermVectorYes | TermVectorWithPositions)) ==
               (TermVectorYes | TermVectorWithPositions);
    }

    // Recomputes the flag word from the requested bits. Throws KavrelError 4 for a refused
    // combination (tokenized and untokenized; neither indexed nor stored; a term vector on an
    // unindexed field), leaving the previous word in place.
    void setConfig(int32_t requested);
    int32_t getConfig() const { return config; }

    double getBoost() const { return boost; }
    void setBoost(double value) { boost = value; }
    bool getOmitNorms() const { return omitNorms; }
    void setOmitNorms(bool value) { omitNorms = value; }

    // The whole text of a reader-valued field. The first call reads the reader to its end in
    // bounded chunks and keeps the text; every later call (the stored-fields writer and the
    // inverter both ask) returns the kept text, so the reader is read only once. Null for a
    // field without a reader. The field keeps the text. Throws KavrelError 1 when the reader
    // fails.
    const TCHAR* readReaderText();
    // The text kept by readReaderText, or null when the reader has not been read yet.
    const TCHAR* readerText() const { return readerText_; }
    // Code units of the kept reader text (0 when none).
    int32_t readerTextLength() const { return readerTextLength_; }

    // Flags, name and value, e.g. "stored,indexed,tokenized<title:Hello>". Caller frees with
    // delete[].
    TCHAR* toString() const;

  private:
    // Takes over whichever value is set.
    Field(const TCHAR* fieldName, TCHAR* ownedText, util::Reader* reader,
          jstreams::StreamBase<char>* stream, int32_t config_);

    const TCHAR* name_;
    TCHAR* stringValue_;
    // Code units stringValue_ has room for beside its terminator; -1 until textRoom
    // measures it.
    int32_t textCapacity_;
    util::Reader* readerValue_;
    jstreams::StreamBase<char>* streamValue_;
    int32_t config;
    double boost;
    bool omitNorms;
    // The reader's text once readReaderText has read it (owned).
    TCHAR* readerText_;
    int32_t readerTextLength_;
};

}  // namespace document
}  // namespace vornix

#endif  // VORNIX_DOCUMENT_FIELD_H
