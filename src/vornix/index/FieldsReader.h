// Reads back the stored fields of a segment's documents (".fdx", ".fdt").
#ifndef VORNIX_INDEX_FIELDSREADER_H
#define VORNIX_INDEX_FIELDSREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/StreamBase.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace document {
class Document;
}
namespace store {
class Directory;
class IndexInput;
}  // namespace store
namespace index {

class FieldInfos;

// Rebuilds documents from the stored-fields files of one segment (layout in FieldsWriter.h).
// Not thread-safe: doc() moves the reader's inputs, so callers hold their segment reader's
// lock. The field table is not owned.
class VORNIX_API FieldsReader : public debug::VornixBase {
  public:
    // The byte stream of a binary (or compressed, read back raw) stored value. It owns a
    // clone of the ".fdt" input and stays readable after the reader has moved on or closed.
    class FieldsStreamHolder : public jstreams::StreamBase<char> {
      public:
        // Takes ownership of `input`, positioned at the value's first byte.
        FieldsStreamHolder(store::IndexInput* input_, int32_t length);
        ~FieldsStreamHolder() override;

        int32_t read(const char*& start, int32_t min, int32_t max) override;
        int64_t skip(int64_t n) override;
        int64_t reset(int64_t pos) override;

      private:
        store::IndexInput* input;
        int64_t origin;
        std::vector<char> buffer;
    };

    // Opens segment + ".fdt" and segment + ".fdx". Throws KavrelError 1 when either is missing.
    FieldsReader(store::Directory* directory, const std::u16string& segment,
                 FieldInfos* fieldInfos_);
    ~FieldsReader() override;
    FieldsReader(const FieldsReader&) = delete;
    FieldsReader& operator=(const FieldsReader&) = delete;

    // Adds the stored fields of document n to `document` (empty); false when n is not a
    // document of the segment. Throws KavrelError 1 "Field stream is invalid" for a field
    // number the table does not know, and 1 for damaged or truncated files.
    bool doc(int32_t n, document::Document* document);
    // Number of documents: length of ".fdx" / 8.
    int32_t size() const { return size_; }
    // Closes both inputs (each only if still held); the first failure is thrown after both.
    void close();

  private:
    FieldInfos* fieldInfos;
    store::IndexInput* fieldsStream;
    store::IndexInput* indexStream;
    int32_t size_;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_FIELDSREADER_H
