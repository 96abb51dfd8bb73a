// Reads a compound file (".cfs") as a read-only directory of its packed files.
#ifndef VORNIX_INDEX_COMPOUNDFILEREADER_H
#define VORNIX_INDEX_COMPOUNDFILEREADER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {

// A compound file presented as a Directory whose files are slices of it. Layout:
//   entryCount   VarInt32
//   entryCount times:
//     dataOffset Int64    where the packed file's bytes begin in the compound file
//     fileName   String   the packed file's name (at most 259 code units are kept)
//   data         Bytes    the packed files back to back, in table order
// A packed file ends where the next one begins; the last ends at the end of the file.
//
// The table is checked when the reader is made: a negative count, a count the file cannot
// hold, an offset before the end of the table or past the end of the file, offsets out of
// order and a name given twice are refused with ErrorIo, so a damaged table never yields
// a slice outside the file. The reader keeps the compound file open until close(); every
// sub-input reads through that one stream, so sub-inputs must be closed before the reader
// is. open() and close() hold directoryMutex; sub-inputs may be read from several threads.
// Writing operations throw ErrorUnsupportedOperation.
class VORNIX_API CompoundFileReader : public store::Directory {
  public:
    using store::Directory::open;

    // Opens `name` in `directory` (borrowed; it must outlive the reader) and reads the
    // table. Throws ErrorIo for a missing file or a damaged table; the stream is closed
    // before the failure passes on.
    CompoundFileReader(store::Directory* directory_, const std::u16string& name);
    ~CompoundFileReader() override;

    // Always throws ErrorUnsupportedOperation.
    bool doDeleteFile(const std::u16string& name) override;
    // The packed names in table order.
    std::vector<std::u16string> fileNames() override;
    bool fileExists(const std::u16string& name) override;
    // The compound file's own modification time in the underlying directory.
    int64_t modifiedTime(const std::u16string& name) override;
    // Throws ErrorIo "File NAME does not exist" for a name not in the table.
    int64_t fileLength(const std::u16string& name) override;
    // A new sub-input over the packed file; caller owns one reference. Throws ErrorIo
    // "Stream closed" after close and "No sub-file with id NAME found" for a missing name.
    store::IndexInput* open(const std::u16string& name) override;
    // Touches the compound file itself.
    void touchFile(const std::u16string& name) override;
    // Always throw ErrorUnsupportedOperation.
    void renameFile(const std::u16string& from, const std::u16string& to) override;
    store::IndexOutput* createOutput(const std::u16string& name) override;
    store::VornixLock* makeLock(const std::u16string& name) override;
    // Empties the table and closes the compound file; harmless when already closed.
    void close() override;
    // "CompoundFileReader@" and the compound file's name.
    std::u16string toString() const override;
    // "CFS".
    std::u16string directoryKind() const override;

    store::Directory* getDirectory() const { return directory; }
    const std::u16string& getName() const { return fileName; }

    // An input over one packed file. The base stream is shared by every sub-input of the
    // reader; each raw read holds the base's streamMutex across its seek and read, so
    // sub-inputs of one reader may be read from different threads. A sub-input keeps a
    // reference on the base, so one left open after the reader's close fails its reads
    // (the base is closed) instead of touching freed memory.
    class CSIndexInput : public store::BufferedIndexInput {
      public:
        // Requires: 0 <= fileOffset_ and fileOffset_ + length_ <= base_->length().
        CSIndexInput(store::IndexInput* base_, int64_t fileOffset_, int64_t length_);
        ~CSIndexInput() override;
        store::IndexInput* clone() const override;
        int64_t length() const override { return fileLength; }
        std::u16string directoryKind() const override;

      protected:
        CSIndexInput(const CSIndexInput& other);
        // Throws ErrorIo "read past EOF" for a read beyond the packed file's end.
        void readRaw(uint8_t* destination, int32_t count) override;
        void seekRaw(int64_t position) override;

      private:
        store::IndexInput* base;
        int64_t fileOffset;
        int64_t fileLength;
        int64_t rawPosition;  // position within the packed file of the next readRaw
    };

  private:
    struct FileEntry {
        int64_t offset;
        int64_t length;
    };

    void readTable();

    store::Directory* directory;
    std::u16string fileName;
    store::IndexInput* stream;  // null after close; guarded by directoryMutex
    std::unordered_map<std::u16string, FileEntry> entries;
    std::vector<std::u16string> names;  // the packed names in table order
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_COMPOUNDFILEREADER_H
