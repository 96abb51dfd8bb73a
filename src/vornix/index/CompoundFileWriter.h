// Packs the files of a segment into one compound file (".cfs").
#ifndef VORNIX_INDEX_COMPOUNDFILEWRITER_H
#define VORNIX_INDEX_COMPOUNDFILEWRITER_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
class IndexOutput;
}  // namespace store

namespace index {

// Collects the names of files already in a directory and, in close(), copies them into one
// compound file in the same directory (layout in CompoundFileReader.h). The files are
// left in place; the caller deletes them once the compound file is in use. One thread;
// the directory is borrowed and must outlive the writer.
class VORNIX_API CompoundFileWriter : public debug::VornixBase {
  public:
    // Throws ErrorNullArgument "directory cannot be null" or "name cannot be null".
    CompoundFileWriter(store::Directory* directory_, const std::u16string& name);
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;
    ~CompoundFileWriter() override;

    store::Directory* getDirectory() const { return directory; }
    const std::u16string& getName() const { return fileName; }

    // Adds a file to pack, in order. Throws ErrorIo after close ("Can't add extensions
    // after merge has been called") or for a name given before ("File NAME already
    // added"), ErrorNullArgument "file cannot be null" for an empty name.
    void addFile(const std::u16string& file);

    // Writes the compound file. Throws ErrorIo "Merge already performed" on a second call,
    // "No entries to merge have been defined" when nothing was added, and the directory's
    // errors; the output is closed before a failure passes on.
    void close();

  private:
    struct WriterFileEntry {
        std::u16string file;
        int64_t dataOffset;
        int64_t directoryOffset;  // where the entry's dataOffset field sits in the table
    };

    // Appends the file to the output through `buffer`, checking the copied length.
    void copyFile(WriterFileEntry& entry, store::IndexOutput* output, uint8_t* buffer);

    bool merged;
    std::u16string fileName;
    store::Directory* directory;
    std::set<std::u16string> ids;
    std::vector<WriterFileEntry> entries;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_COMPOUNDFILEWRITER_H
