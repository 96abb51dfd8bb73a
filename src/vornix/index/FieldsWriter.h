// Writes the stored fields of a segment's documents (".fdx", ".fdt").
#ifndef VORNIX_INDEX_FIELDSWRITER_H
#define VORNIX_INDEX_FIELDSWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace jstreams {
template <class T>
class StreamBase;
}  // namespace jstreams

namespace vornix {
namespace document {
class Document;
}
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
    // its text stays available to the inverter. Throws KavrelError 3 "Kavrel does not
    // directly support compressed fields. Write a compressed byte array instead" for a
    // compressed field and "No values are set for the field" for a stored field without a
    // value; 1 when a reader or byte stream fails. A failed document leaves a partial entry.
    void addDocument(document::Document* document);
    // Closes both files (each only if still held); the first failure is thrown after both.
    void close();

    // The whole value of a binary field, read to the end of its stream. Throws KavrelError 1
    // when the stream fails, 4 when the value exceeds 2147483647 bytes.
    static std::vector<uint8_t> readStream(jstreams::StreamBase<char>* stream);

  private:
    FieldInfos* fieldInfos;
    store::IndexOutput* fieldsStream;
    store::IndexOutput* indexStream;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_FIELDSWRITER_H
