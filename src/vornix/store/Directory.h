// The flat, named collection of files an index lives in.
#ifndef VORNIX_STORE_DIRECTORY_H
#define VORNIX_STORE_DIRECTORY_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/Lock.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {

// Every index file is created, opened, renamed and deleted through a Directory. File names
// carry no folder part: a name that is empty, contains "/", "\", ".." or a zero code unit
// is refused with ErrorIllegalArgument by every operation that takes a name, so names read
// from index files can never reach outside the directory. Directories are reference
// counted; streams and locks they return belong to the caller, who closes and releases
// them. Implementations are safe for concurrent use by several threads.
//
// A class that overrides one `open` brings the other into scope with
// `using Directory::open;`.
class VORNIX_API Directory : public vornix::debug::VornixBase {
  public:
    Directory() = default;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() override = default;

    // Removes the file; true when it was removed (or was not there).
    virtual bool doDeleteFile(const std::u16string& name) = 0;
    // Names of all files.
    virtual std::vector<std::u16string> fileNames() = 0;
    virtual bool fileExists(const std::u16string& name) = 0;
    // Time of the last change: milliseconds since 1970 in memory, seconds on disk.
    virtual int64_t modifiedTime(const std::u16string& name) = 0;
    // Length in bytes.
    virtual int64_t fileLength(const std::u16string& name) = 0;
    // Opens for reading with a buffer of bufferCapacity bytes; the base ignores the
    // capacity. Caller owns one reference. Throws ErrorIo when the file cannot be opened.
    virtual IndexInput* open(const std::u16string& name, int32_t bufferCapacity);
    // Opens for reading. Caller owns one reference. Throws ErrorIo when the file cannot be
    // opened.
    virtual IndexInput* open(const std::u16string& name) = 0;
    // Sets the modification time to now, creating an empty file when missing.
    virtual void touchFile(const std::u16string& name) = 0;
    // doDeleteFile; when it reports failure and throwError is set, throws ErrorIo
    // "couldn't delete file NAME". Returns doDeleteFile's answer.
    virtual bool deleteFile(const std::u16string& name, bool throwError = true);
    // Renames, replacing an existing `to` in one step. Throws ErrorIo when it fails.
    virtual void renameFile(const std::u16string& from, const std::u16string& to) = 0;
    // A new empty file for writing, replacing an existing one. Caller owns one reference.
    virtual IndexOutput* createOutput(const std::u16string& name) = 0;
    // A lock object bound to this directory and name. Caller owns one reference.
    virtual VornixLock* makeLock(const std::u16string& name) = 0;
    // Releases the directory's resources.
    virtual void close() = 0;
    virtual std::u16string toString() const = 0;
    // "FS", "RAM" or "CFS", the tag the directory's inputs report.
    virtual std::u16string directoryKind() const = 0;

    // Durability. The default does nothing (in-memory and read-only directories).
    // Forces the content of the closed file to stable storage. Throws ErrorIo on failure.
    virtual void syncFile(const std::u16string& name);
    // Forces the directory's entries (creations, renames, deletions) to stable storage,
    // so that a rename done before survives a crash of the machine. Throws ErrorIo.
    virtual void syncDirectory();

    // Whether lock files can be made here. False for a folder the process may not write:
    // readers then read the catalogue without "commit.lock" (see IndexReader::open). The
    // default is true.
    virtual bool canMakeLocks();

    // Throws ErrorIllegalArgument ("Invalid file name: NAME") for a name that is not a
    // plain file name (see the class comment).
    static void checkFileName(const std::u16string& name);

    // Serialises the operations of implementations that need it (renaming and erasing on
    // disk, the compound-file reader).
    vornix::util::Mutex directoryMutex;
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_DIRECTORY_H
