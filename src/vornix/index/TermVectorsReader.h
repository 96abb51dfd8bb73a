// Reads a segment's term vectors (".tvx", ".tvd", ".tvf").
#ifndef VORNIX_INDEX_TERMVECTORSREADER_H
#define VORNIX_INDEX_TERMVECTORSREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/index/TermFreqVector.h"
#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
class IndexInput;
}  // namespace store

namespace index {

class FieldInfos;

// The term vectors of one segment. Layouts:
// ".tvx": Int32 format, then per document n at 4 + 8n: Int64, the entry's ".tvd" position.
// ".tvd": Int32 format, then per document:
//   fieldCount      VarInt32
//   field numbers   fieldCount x VarInt32 (format below 2: each the difference to the
//                   previous number of the entry)
//   field pointers  fieldCount x VarInt64, ".tvf" positions as differences
// ".tvf": Int32 format, then per field entry:
//   termCount       VarInt32
//   bits            Byte, 0x01 positions, 0x02 offsets (format below 2: a VarInt32 that is
//                   ignored, and neither is stored)
//   termCount times: prefix VarInt32, suffixLength VarInt32, suffix Chars, freq VarInt32,
//                   then freq position deltas and/or freq offset pairs
// A format above 2 is refused. Counts, pointers and prefixes read from the files are
// checked against the bytes there are, so a damaged file ends in ErrorIo and never sizes
// an allocation or a loop beyond the file.
//
// Every get moves the positions of the three inputs, so a reader serves one thread at a
// time; each thread uses its own clone. The field table is borrowed and must outlive the
// reader and its clones.
class VORNIX_API TermVectorsReader : public vornix::debug::VornixBase {
  public:
    static constexpr int32_t FormatVersion = 2;

    // Opens the three files when segment + ".tvx" exists; otherwise the reader holds no
    // vectors. Throws ErrorRuntime "Incompatible format version: N expected 2 or less" for
    // a newer format, ErrorIo when a file is missing or too short; nothing stays open.
    TermVectorsReader(store::Directory* directory, const std::u16string& segment,
                      FieldInfos* fieldInfos_);
    TermVectorsReader(const TermVectorsReader&) = delete;
    TermVectorsReader& operator=(const TermVectorsReader&) = delete;
    // close(), without raising.
    ~TermVectorsReader() override;

    // A reader over clones of the three inputs, or null when the segment has no vectors.
    // Caller owns one reference.
    TermVectorsReader* clone() const;

    // The vector of one field of document n, or null when the segment has none or the
    // document has none for the field. Caller deletes it. Throws ErrorIo for a document
    // beyond the segment's or a damaged file.
    TermFreqVector* get(int32_t n, const TCHAR* field);
    // false when the segment has no vectors. Otherwise fills result with every vector of
    // document n (caller deletes each vector and frees the values with deleteValues) and
    // answers true; a document without vectors leaves result unchanged. Throws ErrorIo as
    // above; nothing is handed over then.
    bool get(int32_t n, Array<TermFreqVector*>& result);

    // Closes and releases the three inputs; a failure of kind ErrorIo is raised after all
    // three, other failures at once.
    void close();

    int32_t getTvdFormat() const { return tvdFormat; }
    int32_t getTvfFormat() const { return tvfFormat; }

  private:
    TermVectorsReader(FieldInfos* fieldInfos_, store::IndexInput* tvx_, store::IndexInput* tvd_,
                      store::IndexInput* tvf_, int32_t tvdFormat_, int32_t tvfFormat_);

    // Seeks ".tvd" to document n's entry and reads its field count.
    int32_t seekDocument(int32_t n);
    // Reads fieldCount field numbers into fieldNumbers.
    void readFieldNumbers(int32_t fieldCount);
    // Reads the next ".tvf" pointer delta and adds it to `position`, checking the result.
    void addPointerDelta(int64_t& position);
    TermFreqVector* readVector(int64_t position, const TCHAR* field);

    FieldInfos* fieldInfos;
    store::IndexInput* tvx;
    store::IndexInput* tvd;
    store::IndexInput* tvf;
    int32_t tvdFormat;
    int32_t tvfFormat;
    std::vector<TCHAR> textBuffer;      // reused across the terms of an entry
    std::vector<int32_t> fieldNumbers;  // reused across documents
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMVECTORSREADER_H
