// The file-system directory, its streams and its lock files.
#include "vornix/store/FSDirectory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "vornix/store/FileSystem.h"
#include "vornix/store/LockHolder.h"
#include "vornix/store/MMapIndexInput.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Md5.h"
#include "vornix/util/Mutex.h"

namespace vornix {
namespace store {

namespace {

// The process-wide table of open directories, keyed by absolute path; it holds one
// reference on each. Guarded by directoriesMutex.
vornix::util::Mutex& directoriesMutex() {
    // Built on first use, and the language runs that initialisation once even with several
    // threads, so callers need no set-up step. Where a directory's directoryMutex is needed as
    // well, this mutex is taken first.
    static vornix::util::Mutex mutex;
    return mutex;
}

std::map<std::u16string, FSDirectory*>& directories() {
    // The map holds plain pointers, so whoever erases an entry must also release its reference, as
    // close() does.
    static std::map<std::u16string, FSDirectory*> table;
    return table;
}

// Being noreturn, it may end a function that has to return a value.
[[noreturn]] void throwIo(const std::string& message) {
    throw KavrelError(ErrorIo, message.c_str());
}

// A failed system call on a file: what failed, the file and the system's reason.
[[noreturn]] void throwIoFailure(const char* what, const std::string& path, int errorNumber) {
    // The error number comes in as an argument because building the strings could change errno.
    throwIo(std::string(what) + ": " + path + ": " + std::strerror(errorNumber));
}

// Lowers only A to Z, and only in the name, so the suffix must be given in lower case. "_1.CFS"
// ends with ".cfs".
bool endsWithIgnoreCase(const std::u16string& name, const char16_t* suffix) {
    size_t n = std::char_traits<char16_t>::length(suffix);
    if (name.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char16_t c = name[name.size() - n + i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

// ---------------------------------------------------------------------------------------

// Reads one file with positional reads. Clones share the open file through a SharedHandle;
// each keeps its own position, so they never serialise on a seek.
class FSDirectory::FSIndexInput : public BufferedIndexInput {
  public:
    // Owns the descriptor on behalf of a stream and its clones. The file is closed when the last
    // reference goes, so closing one clone leaves the others readable.
    class SharedHandle : public vornix::debug::VornixBase {
      public:
        SharedHandle(int fd_, int64_t fileLength_) : fileLength(fileLength_), fd(fd_) {}
        ~SharedHandle() override { ::close(fd); }

        int64_t filePosition = 0;  // positional reads leave the file's own position alone
        int64_t fileLength;
        int fd;
        // Held by code that needs the file's own position; positional reads do not.
        vornix::util::Mutex handleMutex;
    };

    // Takes over the caller's reference to the handle without adding one. If construction throws,
    // the caller still has to release it.
    FSIndexInput(SharedHandle* handle_, int32_t bufferCapacity_)
        : BufferedIndexInput(bufferCapacity_), handle(handle_), fileLength(handle_->fileLength) {}

    ~FSIndexInput() override { releaseRef(handle); }

    // The copy shares the open file and begins at this stream's raw position, then moves
    // independently. A null handle marks a closed stream, which cannot be cloned.
    IndexInput* clone() const override {
        if (handle == nullptr) {
            throw KavrelError(ErrorNullArgument, "other handle is null");
        }
        return new FSIndexInput(*this);
    }

    void close() override {
        BufferedIndexInput::close();
        releaseRef(handle);
    }

    // The length noted at opening and copied to clones; bytes added to the file later do not show.
    int64_t length() const override { return fileLength; }
    std::u16string directoryKind() const override { return u"FS"; }

  protected:
    FSIndexInput(const FSIndexInput& other)
        : BufferedIndexInput(other),
          handle(other.handle),
          nextRawPosition(other.nextRawPosition),
          fileLength(other.fileLength) {
        // Each clone gives up one reference when it is closed or destroyed, so the copy must add
        // its own.
        handle->addRef();
    }

    // Fills the whole count or throws. pread may deliver less than asked: if 600 of 1000 bytes
    // arrive, the next round asks for 400 at at + 600. nextRawPosition moves only after the loop,
    // so a failed read leaves it unchanged.
    void readRaw(uint8_t* destination, int32_t count) override {
        if (handle == nullptr) {
            throw KavrelError(ErrorIllegalState, "IndexInput is closed");
        }
        int64_t at = nextRawPosition;
        int32_t done = 0;
        while (done < count) {
            ssize_t n = ::pread(handle->fd, destination + done, static_cast<size_t>(count - done),
                                static_cast<off_t>(at + done));
            // A signal can interrupt the call before any byte is read. That is no error, so the
            // same range is asked for again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw KavrelError(ErrorIo, "read error");
            }
            if (n == 0) {
                // The file shrank since it was opened.
                throwReadPastEof(at + done);
            }
            done += static_cast<int32_t>(n);
        }
        nextRawPosition = at + count;
    }

    // Touches no file and checks no range. A position past the end shows up only when readRaw gets
    // no bytes there.
    void seekRaw(int64_t position) override { nextRawPosition = position; }

  private:
    SharedHandle* handle;
    int64_t nextRawPosition = 0;
    int64_t fileLength;
};

// Writes one file with positional writes at the buffer's origin.
class FSDirectory::FSIndexOutput : public BufferedIndexOutput {
  public:
    // The stream owns fd once it is built; if the constructor throws, the caller closes it. The
    // path serves only the error messages.
    FSIndexOutput(int fd_, std::string path_)
        : BufferedIndexOutput(FileBufferSize), fd(fd_), path(std::move(path_)) {}

    ~FSIndexOutput() override {
        try {
            close();
        } catch (...) {
            // A destructor reports nothing; callers that need to know close first.
        }
    }

    // Closes the descriptor at most once: fd becomes -1 on success and on failure, so a second
    // call, or the destructor after an explicit close, returns at once.
    void close() override {
        if (fd < 0) {
            return;
        }
        bool flushed = false;
        try {
            // The base closes first, while fd is still valid, because writeRaw refuses a negative
            // fd.
            BufferedIndexOutput::close();
            flushed = true;
        } catch (...) {
            ::close(fd);
            fd = -1;
            throw;
        }
        int result = ::close(fd);
        // Saved before another call can change errno. The descriptor is given up even when close
        // reports an error, since closing it again could hit a number already reused by another
        // thread.
        int closeError = errno;
        fd = -1;
        if (flushed && result != 0) {
            throwIoFailure("File IO Write error", path, closeError);
        }
    }

    void seek(int64_t position) override {
        if (position < 0) {
            throw KavrelError(ErrorIo, "File IO Seek error");
        }
        BufferedIndexOutput::seek(position);
    }

    // Asks the system for the size, so bytes that are still in the buffer do not count.
    int64_t length() const override {
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            throw KavrelError(ErrorIo, "File IO Seek error");
        }
        return st.st_size;
    }

    // The flush must come first: fsync covers only what has been handed to the system, not the
    // bytes in this object's buffer.
    void sync() override {
        flush();
        if (fd < 0) {
            throw KavrelError(ErrorIllegalState, "IndexOutput is closed");
        }
        if (::fsync(fd) != 0) {
            throwIoFailure("File IO Sync error", path, errno);
        }
    }

    // Lets the system begin writing early, so that a later sync has less to wait for. On systems
    // other than Linux it only flushes.
    void startSync() override {
        flush();
        if (fd < 0) {
            throw KavrelError(ErrorIllegalState, "IndexOutput is closed");
        }
#ifdef __linux__
        // Each call asks only for the part added since the last one. If bufferOrigin is 65536 at
        // the first call and 131072 at the second, the second passes offset 65536 and length
        // 65536.
        const int64_t end = bufferOrigin;
        if (end > syncStarted) {
            // Only a hint: whatever it does not do, the later sync does.
            (void)::sync_file_range(fd, static_cast<off_t>(syncStarted),
                                    static_cast<off_t>(end - syncStarted), SYNC_FILE_RANGE_WRITE);
            syncStarted = end;
        }
#endif
    }

  protected:
    void writeRaw(const uint8_t* source, int32_t count) override {
        if (fd < 0) {
            throw KavrelError(ErrorIllegalState, "IndexOutput is closed");
        }
        // pwrite takes the offset itself, so the descriptor's own position plays no part. After a
        // partial write the rest follows on: with 1000 of 4096 bytes stored, the next round writes
        // 3096 at at + 1000.
        int64_t at = bufferOrigin;
        int32_t done = 0;
        while (done < count) {
            ssize_t n = ::pwrite(fd, source + done, static_cast<size_t>(count - done),
                                 static_cast<off_t>(at + done));
            // Interrupted before anything was written; the same range is tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write that stores nothing without an error means the device is full.
                throwIoFailure("File IO Write error", path, n < 0 ? errno : ENOSPC);
            }
            done += static_cast<int32_t>(n);
        }
    }

  private:
    int fd;
    std::string path;
    // The bytes startSync has had the system start writing.
    int64_t syncStarted = 0;
};

// A lock that is the existence of a lock file, created exclusively. The file records its
// holder (LockHolder), which others may read to tell a live holder from a crashed one.
class FSDirectory::FSLock : public VornixLock {
  public:
    // Only records the paths. Nothing on disk changes until tryObtain.
    FSLock(const std::u16string& lockDir_, const std::u16string& lockFile_)
        : lockDir(lockDir_), lockFile(lockFile_) {}

    // Tries once and does not wait. False means that the lock file exists or could not be created
    // for a reason that may pass; a folder that cannot be made or refuses new files throws
    // instead.
    bool tryObtain() override {
        std::string path = toUtf8(lockFile);
        // A shortcut only. Another process may create the file after this test, and the exclusive
        // open below then decides.
        if (fs::exists(path)) {
            return false;
        }
        std::string folder = toUtf8(lockDir);
        if (!fs::makeDirectories(folder)) {
            throwIo("Couldn't create lock directory: " + folder);
        }
        // O_CREAT with O_EXCL tests and creates in one step, so of several processes trying
        // together just one succeeds. Without O_EXCL, each of them would believe it held the lock.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // A folder that refuses new files never lets the lock be taken: say so rather
            // than wait for a holder that does not exist.
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                throwIoFailure("Cannot create lock file", path, errno);
            }
            return false;
        }
        // The record only informs; the lock is taken whether or not it is written.
        const std::string record = LockHolder::thisProcess().toLine();
        ssize_t written = ::write(fd, record.data(), record.size());
        (void)written;
        ::close(fd);
        return true;
    }

    // To be called only by the holder: the file is removed whichever object or process created it.
    void release() override { ::unlink(toUtf8(lockFile).c_str()); }
    // True for a lock file of any process, including one left behind by a crash.
    bool isLocked() override { return fs::exists(toUtf8(lockFile)); }
    std::u16string toString() const override { return u"Lock@" + lockFile; }

  private:
    std::u16string lockDir;
    std::u16string lockFile;
};

// ---------------------------------------------------------------------------------------

FSDirectory* FSDirectory::getDirectory(const std::u16string& path, bool create) {
    if (path.empty()) {
        throw KavrelError(ErrorIo, "Invalid directory");
    }
    // Held across lookup, creation and counting, so two threads asking for the same path get the
    // same object.
    vornix::util::MutexGuard guard(directoriesMutex());
    std::u16string key = fs::absolutePath(path);
    auto& table = directories();
    auto it = table.find(key);
    FSDirectory* directory;
    if (it == table.end()) {
        // The reference from creation becomes the table's, and the addRef at the end is the
        // caller's. After a first call there are two references and openCount is 1.
        directory = new FSDirectory(path, create);
        try {
            table.emplace(directory->directoryPath, directory);
        } catch (...) {
            releaseRef(directory);
            throw;
        }
    } else {
        directory = it->second;
        // eraseIndex locks directoryMutex itself, so it has to run before instanceGuard is taken
        // below. A new directory has already erased in its constructor.
        if (create) {
            directory->eraseIndex();
        }
    }
    {
        vornix::util::MutexGuard instanceGuard(directory->directoryMutex);
        // Counts getDirectory calls not yet matched by close(), separately from the references. It
        // decides when the table lets go of the directory.
        ++directory->openCount;
    }
    directory->addRef();
    return directory;
}

// Works from a folder path alone, so no directory object is created and no folder is made as a
// side effect.
int64_t FSDirectory::modifiedTime(const std::u16string& folder, const std::u16string& name) {
    checkFileName(name);
    std::string path = toUtf8(fs::absolutePath(folder) + u"/" + name);
    int64_t size = 0;
    int64_t seconds = 0;
    if (!fs::fileStatus(path, size, seconds)) {
        throwIo("File does not exist: " + toUtf8(name));
    }
    return seconds;
}

bool FSDirectory::isVornixFile(const std::u16string& name) {
    // Names of up to five units are refused, which also keeps the index n - 4 at the end in range.
    if (name.size() <= 5) {
        return false;
    }
    if (name == u"segments" || name == u"segments.new" || name == u"deletable") {
        return true;
    }
    static const char16_t* const extensions[] = {u".cfs", u".fnm", u".fdx", u".fdt", u".tii",
                                                 u".tis", u".frq", u".prx", u".del", u".tvx",
                                                 u".tvd", u".tvf", u".tvp"};
    for (const char16_t* extension : extensions) {
        if (endsWithIgnoreCase(name, extension)) {
            return true;
        }
    }
    size_t n = name.size();
    // The last four units must be ".f" and two digits. "_1.f12" passes; "_1.f3" is too short and
    // is left to isErasableIndexFile.
    return name[n - 4] == u'.' && name[n - 3] == u'f' && isDigit(name[n - 2]) &&
           isDigit(name[n - 1]);
}

// Decides what eraseIndex may delete, so a name that is not recognised must give false. Other
// files kept in the same folder survive that way.
bool FSDirectory::isErasableIndexFile(const std::u16string& name) {
    if (isVornixFile(name)) {
        return true;
    }
    // "_" base-36 segment name, then ".f" or ".s" and a field number.
    size_t dot = name.find(u'.');
    // dot < 2 demands at least one unit between "_" and the dot. "_3.f7" passes with size 5 and
    // dot 2, while "_.f12" fails with dot 1.
    if (name.size() < 5 || name[0] != u'_' || dot == std::u16string::npos || dot < 2) {
        return false;
    }
    for (size_t i = 1; i < dot; ++i) {
        char16_t c = name[i];
        if (!isDigit(c) && !(c >= u'a' && c <= u'z')) {
            return false;
        }
    }
    // If the dot is the last unit, dot + 1 equals size(), where operator[] gives a zero unit, so
    // the name is refused without a separate test.
    if (name[dot + 1] != u'f' && name[dot + 1] != u's') {
        return false;
    }
    // Requires at least one digit after the letter; otherwise the loop below would run zero times
    // and "_12.f" would pass.
    if (dot + 2 >= name.size()) {
        return false;
    }
    for (size_t i = dot + 2; i < name.size(); ++i) {
        if (!isDigit(name[i])) {
            return false;
        }
    }
    return true;
}

// Gives the path that makeLock uses, without a directory object. The path must be made absolute
// first, because it goes into the digest in the lock's name.
std::u16string FSDirectory::lockFilePath(const std::u16string& path,
                                         const std::u16string& lockName) {
    const std::u16string folder = fs::absolutePath(path);
    return folder + u"/" + lockFileName(folder, lockName);
}

// The result depends only on the absolute path and the lock name, so separate processes arrive at
// the same lock file. Changing a step here would make programs with the old and the new rule miss
// each other's locks.
std::u16string FSDirectory::lockFileName(const std::u16string& absolutePath,
                                         const std::u16string& lockName) {
    if (absolutePath.empty()) {
        throw KavrelError(ErrorRuntime, "Invalid directory path");
    }
    std::u16string path = absolutePath;
    // Both spellings of a drive letter must give one name: "c:/idx" is hashed as "C:/idx".
    if (path.size() > 1 && path[1] == u':' && path[0] >= u'a' && path[0] <= u'z') {
        path[0] = static_cast<char16_t>(path[0] - u'a' + u'A');
    }
    std::string key;
    for (char16_t unit : path) {
        char byte = static_cast<char>(unit & 0xFF);
        if (byte == 0) {
            break;
        }
        key += byte;
    }
    return u"vornix-" + fromUtf8(util::Md5::hex(key)) + u"-" + lockName;
}

// Lock files live in the index folder itself, so making the lock folder also makes the index
// folder, even when create is false. The read mode is taken from the default at this moment; later
// changes of the default do not reach this object.
FSDirectory::FSDirectory(const std::u16string& path, bool create)
    : directoryPath(fs::absolutePath(path)),
      lockDirPath(directoryPath),
      mapped(defaultReadMode() == ReadMode::Mapped) {
    std::string lockFolder = toUtf8(lockDirPath);
    if (!fs::makeDirectories(lockFolder)) {
        if (fs::isFileOrLink(lockFolder)) {
            throwIo("Found regular file where directory expected");
        }
        throwIo("Cannot create temp directory");
    }
    if (fs::isFileOrLink(lockFolder)) {
        throwIo("Found regular file where directory expected");
    }
    if (create) {
        eraseIndex();
    }
    if (!fs::isDirectory(toUtf8(directoryPath))) {
        throwIo(toUtf8(path) + " is not a directory");
    }
}

FSDirectory::~FSDirectory() = default;

// Checks the name before joining it to the folder, so the methods that build their path here
// refuse a bad name before making a system call.
std::string FSDirectory::filePath(const std::u16string& name) const {
    checkFileName(name);
    return toUtf8(directoryPath + u"/" + name);
}

// Removes index files and this folder's lock files and leaves the rest alone. It stops with an
// exception at the first file it cannot delete, and files deleted before that stay deleted.
void FSDirectory::eraseIndex() {
    vornix::util::MutexGuard guard(directoryMutex);
    std::string folder = toUtf8(directoryPath);
    if (!fs::exists(folder)) {
        if (!fs::makeDirectories(folder)) {
            throwIo("Couldn't create directory: " + folder);
        }
        return;
    }
    if (fs::isFileOrLink(folder)) {
        throwIo(folder + " not a directory");
    }
    std::vector<std::string> names;
    fs::listFiles(folder, names);
    for (const std::string& name : names) {
        // The name is tested first, so unlink is not even tried on a file that is not recognised.
        if (isErasableIndexFile(fromUtf8(name)) && ::unlink((folder + "/" + name).c_str()) != 0) {
            throwIo("Couldn't delete file ");
        }
    }
    std::string lockFolder = toUtf8(lockDirPath);
    if (!fs::isDirectory(lockFolder) || !fs::isReadableAndWritable(lockFolder) ||
        fs::isFileOrLink(lockFolder)) {
        throwIo("Cannot read lock directory");
    }
    // Every lock file of this folder: the name up to and including the digest's "-".
    std::string prefix = toUtf8(lockFileName(directoryPath, u""));
    names.clear();
    fs::listFiles(lockFolder, names);
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) == 0 &&
            ::unlink((lockFolder + "/" + name).c_str()) != 0) {
            throwIo("Couldn't delete file ");
        }
    }
}

// deleteFile turns a false from here into ErrorIo unless its caller asked for no exception.
bool FSDirectory::doDeleteFile(const std::u16string& name) {
    std::string path = filePath(name);
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::vector<std::u16string> FSDirectory::fileNames() {
    std::vector<std::string> names;
    // Throwing keeps an unreadable folder from looking like an empty one.
    if (!fs::listFiles(toUtf8(directoryPath), names)) {
        throwIo("Cannot read directory " + toUtf8(directoryPath));
    }
    std::vector<std::u16string> result;
    result.reserve(names.size());
    for (const std::string& name : names) {
        result.push_back(fromUtf8(name));
    }
    return result;
}

bool FSDirectory::fileExists(const std::u16string& name) {
    return fs::exists(filePath(name));
}

int64_t FSDirectory::modifiedTime(const std::u16string& name) {
    int64_t size = 0;
    int64_t seconds = 0;
    if (!fs::fileStatus(filePath(name), size, seconds)) {
        throwIo("File does not exist: " + toUtf8(name));
    }
    return seconds;
}

int64_t FSDirectory::fileLength(const std::u16string& name) {
    int64_t size = 0;
    int64_t seconds = 0;
    if (!fs::fileStatus(filePath(name), size, seconds)) {
        throwIo("File does not exist: " + toUtf8(name));
    }
    return size;
}

namespace {

// Mapping is the default only where pointers have at least 8 bytes; a 32-bit address space soon
// runs out when large files are mapped.
std::atomic<bool> mappedByDefault{sizeof(void*) >= 8};

}  // namespace

// Applies to directories created afterwards. Those already in the table keep their mode until
// setReadMode is called on them.
void FSDirectory::setDefaultReadMode(ReadMode mode) {
    mappedByDefault.store(mode == ReadMode::Mapped);
}

FSDirectory::ReadMode FSDirectory::defaultReadMode() {
    return mappedByDefault.load() ? ReadMode::Mapped : ReadMode::Buffered;
}

// Takes effect at the next one-argument open; streams that are already open go on as they are.
void FSDirectory::setReadMode(ReadMode mode) {
    mapped.store(mode == ReadMode::Mapped);
}

FSDirectory::ReadMode FSDirectory::readMode() const {
    return mapped.load() ? ReadMode::Mapped : ReadMode::Buffered;
}

// On success the caller owns the returned descriptor. length is set only then.
int FSDirectory::openForReading(const std::u16string& name, int64_t& length) const {
    std::string path = filePath(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwIoFailure(fs::openErrorMessage(errno), path, errno);
    }
    struct stat st;
    // A folder can be opened read-only without an error, so the type has to be tested on the
    // descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw KavrelError(ErrorIo, "The file could not be opened.");
    }
    length = st.st_size;
    return fd;
}

// Reads with positional reads whatever the read mode, since a buffer capacity has no meaning for a
// mapping.
IndexInput* FSDirectory::open(const std::u16string& name, int32_t bufferCapacity) {
    if (bufferCapacity < 1) {
        // Called only for its check, so a bad name is reported ahead of a bad capacity.
        filePath(name);
        throw KavrelError(ErrorIllegalArgument, "buffer capacity must be at least 1");
    }
    int64_t length = 0;
    int fd = openForReading(name, length);
    auto* handle = new FSIndexInput::SharedHandle(fd, length);
    IndexInput* input = nullptr;
    try {
        input = new FSIndexInput(handle, bufferCapacity);
    } catch (...) {
        // The handle already owns the descriptor, so releasing it closes the file too.
        releaseRef(handle);
        throw;
    }
    input->setFileName(name);
    return input;
}

IndexInput* FSDirectory::open(const std::u16string& name) {
    if (!mapped.load()) {
        return open(name, FileBufferSize);
    }
    int64_t length = 0;
    int fd = openForReading(name, length);
    IndexInput* input = nullptr;
    try {
        // Three outcomes: a stream, null when there is no mapping, or an exception. In each case
        // the descriptor still belongs to this method, which closes it or passes it to a handle.
        input = MMapIndexInput::map(fd, length);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (input == nullptr) {
        // Empty, or the mapping was refused: read it with positional reads.
        auto* handle = new FSIndexInput::SharedHandle(fd, length);
        try {
            input = new FSIndexInput(handle, FileBufferSize);
        } catch (...) {
            releaseRef(handle);
            throw;
        }
    } else {
        // The mapping stays valid without the descriptor.
        ::close(fd);
    }
    input->setFileName(name);
    return input;
}

void FSDirectory::touchFile(const std::u16string& name) {
    std::string path = filePath(name);
    // There is no O_TRUNC here, so an existing file keeps its content.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throwIo("IO Error while touching file");
    }
    // Opening alone leaves the time of an existing file as it was.
    bool touched = ::futimens(fd, nullptr) == 0;
    // close stands first in the condition so that the descriptor is given up even when setting the
    // time failed.
    if (::close(fd) != 0 || !touched) {
        throwIo("IO Error while touching file");
    }
}

void FSDirectory::renameFile(const std::u16string& from, const std::u16string& to) {
    std::string fromPath = filePath(from);
    std::string toPath = filePath(to);
    vornix::util::MutexGuard guard(directoryMutex);
    // rename replaces `to` in one step: there is no moment without either file.
    if (::rename(fromPath.c_str(), toPath.c_str()) != 0) {
        throwIo("Could not rename: " + toUtf8(from) + " to " + toPath +
                "!!!!: " + std::strerror(errno));
    }
}

IndexOutput* FSDirectory::createOutput(const std::u16string& name) {
    std::string path = filePath(name);
    // Removing the old file first makes the output a new file. Streams and mappings still open on
    // the old one keep their content, which truncating it in place would destroy.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throwIo("Cannot overwrite: " + toUtf8(name));
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throwIoFailure(fs::openErrorMessage(errno), path, errno);
    }
    try {
        return new FSIndexOutput(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Only asks for write permission on the folder; no trial file is made.
bool FSDirectory::canMakeLocks() {
    return ::access(toUtf8(lockDirPath).c_str(), W_OK) == 0;
}

VornixLock* FSDirectory::makeLock(const std::u16string& name) {
    std::u16string lockName = lockFileName(directoryPath, name);
    // The caller's name goes into lockName unchanged, so checking the composed name also refuses a
    // "/" or ".." in it.
    checkFileName(lockName);
    return new FSLock(lockDirPath, lockDirPath + u"/" + lockName);
}

void FSDirectory::close() {
    // Same lock order as getDirectory; the opposite order could deadlock. Holding both also means
    // no getDirectory call can pick up this object between the count dropping and the entry going.
    vornix::util::MutexGuard tableGuard(directoriesMutex());
    vornix::util::MutexGuard guard(directoryMutex);
    --openCount;
    if (openCount < 1) {
        auto& table = directories();
        auto it = table.find(directoryPath);
        // The entry for this path may be missing or belong to a newer object, so it is removed
        // only when it is this one.
        if (it != table.end() && it->second == this) {
            FSDirectory* self = it->second;
            table.erase(it);
            // The caller still holds its own reference, so this never destroys the object
            // under the guards.
            releaseRef(self);
        }
    }
}

std::u16string FSDirectory::toString() const {
    return u"FSDirectory@" + directoryPath;
}

std::u16string FSDirectory::directoryKind() const {
    return u"FS";
}

// To replace a file durably, sync the new file, rename it, then call syncDirectory. Renaming
// before the sync could leave the final name on incomplete content after a crash.
void FSDirectory::syncFile(const std::u16string& name) {
    if (!fs::syncPath(filePath(name), false)) {
        throwIo("Could not sync file: " + filePath(name) + ": " + std::strerror(errno));
    }
}

void FSDirectory::syncDirectory() {
    if (!fs::syncPath(toUtf8(directoryPath), true)) {
        throwIo("Could not sync directory: " + toUtf8(directoryPath) + ": " + std::strerror(errno));
    }
}

}  // namespace store
}  // namespace vornix
