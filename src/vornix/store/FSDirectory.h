// The directory that keeps an index as plain files in one folder.
#ifndef VORNIX_STORE_FSDIRECTORY_H
#define VORNIX_STORE_FSDIRECTORY_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/Lock.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace store {

// A Directory over one folder of the file system. There is one shared instance per folder
// in the process, handed out by getDirectory and given back with close (both under the
// process-wide directoriesMutex). Paths reach the file system as UTF-8. Inputs read with
// positional reads, so the clones of one input share one open file and never disturb each
// other; by default (ReadMode::Mapped) an input maps its file into memory instead and reads
// it with no system call and no copy, falling back to positional reads for a file that
// cannot be mapped. Lock files live in the folder itself and are named "vornix-", the MD5 digest of
// the folder's absolute path in lowercase hexadecimal, "-" and the lock name. Safe for
// concurrent use.
class VORNIX_API FSDirectory : public Directory {
  public:
    // Buffer size of the file streams (open(name) and createOutput): a buffer of this size
    // costs one system call per 8 KB instead of per 1 KB, which makes sequential reading
    // and writing measurably faster; the bytes read and written are the same.
    static constexpr int32_t FileBufferSize = 8192;

    // How open(name) reads files: Mapped maps each file into memory (the default where
    // pointers are 64 bits, so index files of any size fit the address space), Buffered
    // reads through a buffer of FileBufferSize bytes with positional reads. Both give the
    // same bytes and the same errors.
    enum class ReadMode { Buffered, Mapped };
    // The mode new directory instances start with.
    static void setDefaultReadMode(ReadMode mode);
    static ReadMode defaultReadMode();
    // The mode of this folder's inputs opened from now on. The instance is shared by every
    // user of the folder in the process, so the mode is too. Safe for concurrent use.
    void setReadMode(ReadMode mode);
    ReadMode readMode() const;

    // The one shared instance for the folder at `path` (relative paths are taken from the
    // working folder); with `create`, the index in the folder is erased first (its files,
    // and the lock files of this folder), creating the folder when missing. Caller owns one
    // reference and calls close() before releasing it. Throws ErrorIo "Invalid directory"
    // for an empty path, and ErrorIo with the message of the failing step otherwise.
    static FSDirectory* getDirectory(const std::u16string& path, bool create);
    // Modification time in seconds since 1970 of the file `name` in the folder `folder`.
    // Throws ErrorIo when the file is missing.
    static int64_t modifiedTime(const std::u16string& folder, const std::u16string& name);
    // Whether `name` is one of the index's own file names: "segments", "segments.new",
    // "deletable", or a name of more than 5 code units ending (case ignored) in ".cfs",
    // ".fnm", ".fdx", ".fdt", ".tii", ".tis", ".frq", ".prx", ".del", ".tvx", ".tvd",
    // ".tvf", ".tvp", or in ".f" and two digits.
    static bool isVornixFile(const std::u16string& name);
    // Whether erasing an index removes `name`: isVornixFile, or a norms file of a segment
    // whatever its field number ("_" segment name, ".f" or ".s", digits).
    static bool isErasableIndexFile(const std::u16string& name);
    // The path of the lock file of `lockName` for the folder at `path` (relative paths
    // taken from the working folder).
    static std::u16string lockFilePath(const std::u16string& path, const std::u16string& lockName);
    // The lock file name of lock `lockName` for the folder with absolute path
    // `absolutePath`. Throws ErrorRuntime "Invalid directory path" for an empty path.
    static std::u16string lockFileName(const std::u16string& absolutePath,
                                       const std::u16string& lockName);

    ~FSDirectory() override;

    bool doDeleteFile(const std::u16string& name) override;
    // Names of the regular files of the folder, hidden ones included, in listing order.
    std::vector<std::u16string> fileNames() override;
    bool fileExists(const std::u16string& name) override;
    // Seconds since 1970. Throws ErrorIo for a missing file.
    int64_t modifiedTime(const std::u16string& name) override;
    // Throws ErrorIo for a missing file.
    int64_t fileLength(const std::u16string& name) override;
    // Reads with a buffer of bufferCapacity bytes, whatever the read mode.
    IndexInput* open(const std::u16string& name, int32_t bufferCapacity) override;
    // Mapped or buffered by the read mode.
    IndexInput* open(const std::u16string& name) override;
    // Throws ErrorIo "IO Error while touching file".
    void touchFile(const std::u16string& name) override;
    // Atomic replacement of `to`. Throws ErrorIo "Could not rename: FROM to PATH!!!!".
    void renameFile(const std::u16string& from, const std::u16string& to) override;
    // Throws ErrorIo "Cannot overwrite: NAME" when an existing file cannot be removed.
    IndexOutput* createOutput(const std::u16string& name) override;
    VornixLock* makeLock(const std::u16string& name) override;
    // Whether the process may create files in the folder.
    bool canMakeLocks() override;
    // Gives back one getDirectory; the last one removes the instance from the table.
    void close() override;
    std::u16string toString() const override;
    std::u16string directoryKind() const override;
    void syncFile(const std::u16string& name) override;
    void syncDirectory() override;

    // Absolute path of the folder.
    const std::u16string& getDirectoryPath() const { return directoryPath; }

  private:
    class FSIndexInput;
    class FSIndexOutput;
    class FSLock;

    FSDirectory(const std::u16string& path, bool create);

    // Opens the file for reading (ErrorIo when it is missing or not a regular file); returns
    // the descriptor and sets length.
    int openForReading(const std::u16string& name, int64_t& length) const;
    // The full path of a file of the folder, as UTF-8. Checks the name first.
    std::string filePath(const std::u16string& name) const;
    // Erases the index in the folder. Requires: directoriesMutex held.
    void eraseIndex();

    std::u16string directoryPath;
    int32_t openCount = 0;  // guarded by directoriesMutex
    std::u16string lockDirPath;
    std::atomic<bool> mapped;
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_FSDIRECTORY_H
