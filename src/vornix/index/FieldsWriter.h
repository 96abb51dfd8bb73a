// Writes the stored fields of a segment's documents (".fdx", ".fdt").
#ifndef VORNIX_INDEX_FIELDSWRITER_H
#define VORNIX_INDEX_FIELDSWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace jstreams {
template <class T>
class StreamBase;
}  // namespace jstreams

namespace vornix {
namespace document {
class Document;
class Field;
}  // namespace document
namespace store {
class Directory;
class IndexOutput;
}  // namespace store
namespace index {

class FieldInfos;

// Appends documents' stored fields to segment + ".fdt" and their positions to segment +
// ".fdx". Used by one thread; the field table is not owned and must outlive the writer.
//
// ".fdx": one Int64 per document, the position of its entry in ".fdt".
// ".fdt", per document:
//   storedCount   VarInt32
//   storedCount times, in the document's list order:
//     fieldNumber VarInt32
//     bits        Byte      0x01 tokenized, 0x02 binary, 0x04 compressed
//     value       String, or VarInt32 length + Bytes when binary
class VORNIX_API FieldsWriter : public debug::VornixBase {
  public:
    // Bits of a stored field in ".fdt".
    static constexpr uint8_t FieldIsTokenized = 0x01;
    static constexpr uint8_t FieldIsBinary = 0x02;
    static constexpr uint8_t FieldIsCompressed = 0x04;

    // Creates segment + ".fdt" and segment + ".fdx".
    FieldsWriter(store::Directory* directory, const std::u16string& segment,
                 FieldInfos* fieldInfos_);
    ~FieldsWriter() override;
    FieldsWriter(const FieldsWriter&) = delete;
    FieldsWriter& operator=(const FieldsWriter&) = delete;

    // Appends one document. A reader-valued field is read through Field::readReaderText, so
    // its text stays available to the inverter. Throws what takeValue throws, and KavrelError
    // 1 when a reader or byte stream fails. A failed document leaves a partial entry.
    void addDocument(document::Document* document);

    // The record writer, for documents kept in another form: startDocument, then
    // storedCount calls of addField or addBinaryField.
    void startDocument(int32_t storedCount);
    void addField(int32_t number, uint8_t bits, const TCHAR* text, int32_t length);
    void addBinaryField(int32_t number, uint8_t bits, const uint8_t* bytes, int32_t count);

    // Closes both files (each only if still held); the first failure is thrown after both.
    void close();

    // A stored field's value as its record keeps it.
    struct StoredValue {
        uint8_t bits = 0;
        bool binary = false;
        const TCHAR* text = nullptr;  // borrowed from the field; null when binary
        int32_t textLength = 0;
        std::vector<uint8_t> bytes;  // when binary
    };
    // Takes the value and record bits of stored field `field`. Throws KavrelError 3 "Kavrel
    // does not directly support compressed fields. Write a compressed byte array instead"
    // for a compressed field and "No values are set for the field" for a field without a
    // value; what readStream throws for a binary field.
    static void takeValue(document::Field* field, StoredValue& value);
    // The record bits of a stored field.
    static uint8_t recordBits(const document::Field* field);

    // The whole value of a binary field, read to the end of its stream. Throws KavrelError 1
    // when the stream fails, 4 when the value exceeds 2147483647 bytes.
    static std::vector<uint8_t> readStream(jstreams::StreamBase<char>* stream);

  private:
    void writeHead(int32_t number, uint8_t bits);
    void writeBinaryValue(const uint8_t* bytes, int32_t count);

    FieldInfos* fieldInfos;
    store::IndexOutput* fieldsStream;
    store::IndexOutput* indexStream;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_FIELDSWRITER_H
