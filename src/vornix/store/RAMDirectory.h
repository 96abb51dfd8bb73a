// The in-memory directory, its files and streams, and its transactional form.
#ifndef VORNIX_STORE_RAMDIRECTORY_H
#define VORNIX_STORE_RAMDIRECTORY_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/Lock.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {

// The content of one in-memory file, in blocks of StreamBufferSize bytes that are never
// copied when the file grows. Shared by reference count between the directory and the
// streams open on it, so a stream stays valid when the file is deleted or replaced. A file
// is not read while it is being written: its creator closes the output first.
class VORNIX_API RAMFile : public vornix::debug::VornixBase {
  public:
    RAMFile();

    // Block k holds bytes StreamBufferSize * k .. StreamBufferSize * (k + 1) - 1.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    // Number of valid bytes.
    int64_t length = 0;
    // Milliseconds since 1970-01-01 00:00 UTC; set at creation and at every block write.
    int64_t modifiedTime;
};

// A Directory whose files live in memory. Its file table is guarded by filesMutex, so
// threads may share it; several inputs may read one file at the same time. Lock files are
// ordinary files of the table.
class VORNIX_API RAMDirectory : public Directory {
  public:
    RAMDirectory();
    ~RAMDirectory() override;

    using Directory::open;

    // Always true.
    bool doDeleteFile(const std::u16string& name) override;
    // The names in ascending order of code units.
    std::vector<std::u16string> fileNames() override;
    bool fileExists(const std::u16string& name) override;
    // Milliseconds since 1970. Throws ErrorIo for a missing file.
    int64_t modifiedTime(const std::u16string& name) override;
    // Throws ErrorIo for a missing file.
    int64_t fileLength(const std::u16string& name) override;
    // A missing file throws ErrorIo "[RAMDirectory::open] The requested file does not
    // exist.".
    IndexInput* open(const std::u16string& name) override;
    // Waits until the clock in milliseconds differs from the file's time, then stores it,
    // so the time always changes. Creates a missing file empty.
    void touchFile(const std::u16string& name) override;
    // Replaces `to`. A missing `from` throws ErrorIo "cannot rename NAME, file does not
    // exist" after `to` was removed.
    void renameFile(const std::u16string& from, const std::u16string& to) override;
    IndexOutput* createOutput(const std::u16string& name) override;
    VornixLock* makeLock(const std::u16string& name) override;
    // Removes every file.
    void close() override;
    std::u16string toString() const override;
    std::u16string directoryKind() const override;

    // Guards `files`.
    vornix::util::Mutex filesMutex;

  protected:
    // The file of that name with one reference for the caller, or null. Requires:
    // filesMutex held.
    RAMFile* findFile(const std::u16string& name);

    // Name -> file; the table holds one reference on each file. Guarded by filesMutex.
    std::map<std::u16string, RAMFile*> files;

  private:
    class RAMLock;
};

// Writes one RAMFile. Made by RAMDirectory::createOutput on the directory's new file, or
// standalone on a private scratch file (the segment merger's buffer). Either way it holds
// a reference on its file.
class VORNIX_API RAMIndexOutput : public BufferedIndexOutput {
  public:
    // A scratch output on a private file of its own.
    RAMIndexOutput();
    // An output on `file_` (adds a reference).
    explicit RAMIndexOutput(RAMFile* file_);
    ~RAMIndexOutput() override;

    void close() override;
    void seek(int64_t position) override;
    // The file's length; bytes still in this output's buffer are not counted.
    int64_t length() const override;

    // flush(), then writes the file's whole content to `output`, block by block.
    void writeTo(IndexOutput* output);
    // seek(0), and the file's length becomes 0 (the blocks stay for later writes).
    void reset();

  protected:
    void writeRaw(const uint8_t* source, int32_t count) override;

  private:
    RAMFile* file;
    int64_t writePointer = 0;
};

// Reads one RAMFile, up to the length it had when the input was opened. Holds a reference
// on the file until closed.
class VORNIX_API RAMIndexInput : public BufferedIndexInput {
  public:
    // Adds a reference on `file_`.
    explicit RAMIndexInput(RAMFile* file_);
    ~RAMIndexInput() override;

    IndexInput* clone() const override;
    void close() override;
    int64_t length() const override { return fileLength; }
    std::u16string directoryKind() const override;

  protected:
    RAMIndexInput(const RAMIndexInput& other);

    void readRaw(uint8_t* destination, int32_t count) override;
    void seekRaw(int64_t position) override { readPointer = position; }

  private:
    RAMFile* file;
    int64_t readPointer = 0;
    int64_t fileLength;
};

// A RAMDirectory whose changes can be grouped into a transaction and undone together: the
// index writer buffers each new document inside one. Files that existed before the
// transaction and are deleted or replaced during it are moved aside and come back on
// abort; files created during it go away on abort, except lock files (names of at least
// five code units ending in ".lock"). Transactions are driven by one thread at a time.
class VORNIX_API TransactionalRAMDirectory : public RAMDirectory {
  public:
    TransactionalRAMDirectory();
    ~TransactionalRAMDirectory() override;

    // Throws ErrorTransaction "Must resolve previous transaction before starting another."
    // when one is open.
    void beginTransaction();
    // Keeps every change. Throws ErrorTransaction "There is no open transaction." when none
    // is open.
    void commitTransaction();
    // Undoes every change. Throws ErrorTransaction "There is no open transaction." when
    // none is open.
    void abortTransaction();
    bool transactionOpen() const { return isTransactionOpen; }

    bool doDeleteFile(const std::u16string& name) override;
    // Throws ErrorTransaction "TransactionalRAMDirectory disallows renameFile during a
    // transaction." when a transaction is open.
    void renameFile(const std::u16string& from, const std::u16string& to) override;
    IndexOutput* createOutput(const std::u16string& name) override;
    // Aborts an open transaction, then removes every file.
    void close() override;

  private:
    // Moves a file that existed before the transaction out of the table into
    // archivedFiles; true when it did. Requires: filesMutex held.
    bool archive(const std::u16string& name);
    // Moves an archived file back. Throws ErrorTransaction "File submitted for unarchival
    // was not archived." when it is not archived. Requires: filesMutex held.
    void unarchive(const std::u16string& name);

    // Guarded by filesMutex.
    std::set<std::u16string> createdInTransaction;
    // Pre-transaction files moved aside; one reference each. Guarded by filesMutex.
    std::map<std::u16string, RAMFile*> archivedFiles;
    bool isTransactionOpen = false;
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_RAMDIRECTORY_H
