// The reader side of the locking protocol, the shared reader operations and the static
// questions about an index directory.
#include "vornix/index/IndexReader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "vornix/document/Document.h"
#include "vornix/index/MultiReader.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/Lock.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {

using store::Directory;
using store::FSDirectory;
using store::VornixLock;
using util::MutexGuard;

namespace {

const char16_t* const WriteLockName = u"write.lock";
const char16_t* const CommitLockName = u"commit.lock";
const char* const OutOfDateMessage =
    "IndexReader out of date and no longer valid for delete, undelete, or setNorm operations";

// The next reader's cacheKey().
std::atomic<uint64_t> nextReaderIdentity{1};

// Holds a reference to a directory for one block.
struct DirectoryRef {
    // Takes over the reference that getDirectory returned and adds none, so the destructor's close
    // and release balance that one call.
    explicit DirectoryRef(Directory* directory_) : directory(directory_) {}
    ~DirectoryRef() {
        if (directory != nullptr) {
            directory->close();
            releaseRef(directory);
        }
    }
    Directory* directory;
};

// Holds a lock object (not the lock) for one block.
struct LockObject {
    explicit LockObject(VornixLock* lock_) : lock(lock_) {}
    ~LockObject() { releaseRef(lock); }
    VornixLock* lock;
};

// Reads the current catalogue version under "commit.lock".
class VersionLockWith : public store::VornixLockWith<int64_t> {
  public:
    VersionLockWith(VornixLock* lock, Directory* directory_)
        : store::VornixLockWith<int64_t>(lock, IndexReader::CommitLockTimeoutMs),
          directory(directory_) {}
    int64_t body() override { return SegmentInfos::readCurrentVersion(directory); }

  private:
    Directory* directory;
};

// The lock object is declared before `with`, which borrows it, so it is destroyed after it. The
// directory mutex keeps out threads sharing this directory object, while the commit lock keeps out
// other processes.
int64_t versionUnderCommitLock(Directory* directory) {
    MutexGuard guard(directory->directoryMutex);
    if (!directory->canMakeLocks()) {
        // A catalogue is replaced by a rename, so reading it without the lock sees one whole.
        return SegmentInfos::readCurrentVersion(directory);
    }
    LockObject commitLock(directory->makeLock(CommitLockName));
    VersionLockWith with(commitLock.lock, directory);
    return with.runLocked();
}

// Copies unit by unit and adds a terminating 0, so "id" takes 3 elements. A surrogate pair stays
// two elements. The caller frees the copy with delete[].
TCHAR* copyText(const std::u16string& text) {
    TCHAR* copy = new TCHAR[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

TCHAR** toTextArray(const std::vector<std::u16string>& names) {
    TCHAR** result = new TCHAR*[names.size() + 1];
    // Declared outside the try block so that the catch block knows how many names were copied. If
    // the copy for index 2 throws, entries 0 and 1 are freed and the unset ones are left alone.
    size_t i = 0;
    try {
        for (; i < names.size(); ++i) {
            result[i] = copyText(names[i]);
        }
    } catch (...) {
        for (size_t j = 0; j < i; ++j) {
            delete[] result[j];
        }
        delete[] result;
        throw;
    }
    result[names.size()] = nullptr;
    return result;
}

}  // namespace

// Opens the segments of an index while "commit.lock" is held.
class IndexReader::LockWith : public store::VornixLockWith<IndexReader*> {
  public:
    LockWith(VornixLock* lock, Directory* directory_)
        : store::VornixLockWith<IndexReader*>(lock, IndexReader::CommitLockTimeoutMs),
          directory(directory_) {}

    IndexReader* body() override {
        SegmentInfos* infos = new SegmentInfos(true);
        try {
            infos->read(directory);
        } catch (...) {
            releaseRef(infos);
            throw;
        }
        // A single segment needs no merging view, so its reader becomes the top-level reader and
        // carries the catalogue itself. With 0 or several segments the sub-readers get no
        // catalogue and the MultiReader holds it.
        if (infos->size() == 1) {
            // The reader takes over infos, also when it fails to open.
            return new SegmentReader(infos, infos->info(0));
        }
        const int32_t count = infos->size();
        // The trailing parentheses set every entry to null, so that after a failure the catch
        // block can tell opened readers from slots never filled. With 3 segments there are 4
        // entries, the last one staying null as an end mark.
        std::unique_ptr<IndexReader*[]> readers(new IndexReader*[count + 1]());
        try {
            for (int32_t i = 0; i < count; ++i) {
                readers[i] = new SegmentReader(infos->info(i));
            }
        } catch (...) {
            for (int32_t i = 0; i < count; ++i) {
                releaseRef(readers[i]);
            }
            releaseRef(infos);
            throw;
        }
        // The pointer array is freed when body returns, so MultiReader must not keep the pointer
        // it gets here. The readers and infos themselves pass to it.
        return new MultiReader(directory, infos, readers.get());
    }

  private:
    Directory* directory;
};

// Commits a top-level reader's changes and writes its catalogue while "commit.lock" is held.
class IndexReader::CommitLockWith : public store::VornixLockWith<void> {
  public:
    CommitLockWith(VornixLock* lock, IndexReader* reader_)
        : store::VornixLockWith<void>(lock, IndexReader::CommitLockTimeoutMs), reader(reader_) {}

    void body() override {
        // The order matters: the changed files are written before the catalogue that refers to
        // them. If commitChanges throws, the old catalogue stays in place and other readers go on
        // seeing the previous state.
        reader->commitChanges();
        reader->segmentInfos->write(reader->indexDirectory);
    }

  private:
    IndexReader* reader;
};

// A sub-reader. With directoryOwner false, its changes take no write lock and commit() writes only
// its own files, leaving the locks and the catalogue to the top-level reader. Relaxed ordering is
// enough for the counter, since only the uniqueness of each number matters.
IndexReader::IndexReader(Directory* directory_)
    : stale(false),
      hasChanges(false),
      closeDirectory(false),
      directoryOwner(false),
      segmentInfos(nullptr),
      indexDirectory(directory_),
      writeLock(nullptr),
      isClosed(false),
      identity(nextReaderIdentity.fetch_add(1, std::memory_order_relaxed)) {
    if (indexDirectory != nullptr) {
        indexDirectory->addRef();
    }
}

IndexReader::IndexReader(Directory* directory_, SegmentInfos* segmentInfos_, bool closeDirectory_)
    : stale(false),
      hasChanges(false),
      closeDirectory(closeDirectory_),
      directoryOwner(true),
      segmentInfos(segmentInfos_),
      indexDirectory(directory_),
      writeLock(nullptr),
      isClosed(false),
      identity(nextReaderIdentity.fetch_add(1, std::memory_order_relaxed)) {
    if (indexDirectory != nullptr) {
        indexDirectory->addRef();
    }
}

// close() clears the callbacks after running them, so the loop finds only those of a reader never
// closed, or those registered after close(). A write lock is still held here when changes were
// never committed or their commit failed.
IndexReader::~IndexReader() {
    // No other thread may use a reader being destroyed, so readerMutex is not taken.
    for (auto& callback : closeCallbacks) {
        callback.first(this, callback.second);
    }
    if (writeLock != nullptr) {
        try {
            writeLock->release();
        } catch (const KavrelError&) {
            // The lock file stays behind; unlock() removes it.
        }
        releaseRef(writeLock);
    }
    releaseRef(segmentInfos);
    releaseRef(indexDirectory);
}

// Makes sure this reader may change the index. The write lock is taken before the version is
// compared, because in the other order another writer could commit between the check and the lock,
// and deletions would then be applied to outdated document numbers.
void IndexReader::acquireWriteLock() {
    if (stale) {
        throw KavrelError(ErrorIo, OutOfDateMessage);
    }
    if (writeLock != nullptr) {
        return;
    }
    VornixLock* lock = indexDirectory->makeLock(WriteLockName);
    try {
        lock->obtainWithin(WriteLockTimeoutMs);
    } catch (...) {
        // The lock was not obtained, so only the object is given back and release() is not called,
        // which could remove the lock file of the current holder.
        releaseRef(lock);
        throw;
    }
    writeLock = lock;
    int64_t current = 0;
    try {
        current = SegmentInfos::readCurrentVersion(indexDirectory);
    } catch (...) {
        writeLock->release();
        releaseRef(writeLock);
        throw;
    }
    // A reader opened on version 7 that now finds 8 is out of date: it gives the lock back and
    // marks itself stale, so that later attempts fail at once without waiting for the lock.
    // Finding 7 again, it keeps the lock until commit.
    if (current > segmentInfos->version()) {
        stale = true;
        writeLock->release();
        releaseRef(writeLock);
        throw KavrelError(ErrorIo, OutOfDateMessage);
    }
}

void IndexReader::deleteDocument(int32_t n) {
    MutexGuard guard(readerMutex);
    // Checked before the write lock is taken, so a bad number does not block other writers. With
    // maxDoc() at 5, the numbers 0 to 4 pass.
    if (n < 0 || n >= maxDoc()) {
        throw KavrelError(ErrorOutOfBounds, "document number out of range");
    }
    if (directoryOwner) {
        acquireWriteLock();
    }
    applyDelete(n);
    // Set only after applyDelete has succeeded, since commit() does nothing while this is false.
    hasChanges = true;
}

// Each deletion takes readerMutex on its own, so the whole is not atomic: if one throws, those
// before it stay pending. Documents already deleted are skipped by next() and not counted. When no
// document matches, the result is 0 and no write lock is taken.
int32_t IndexReader::deleteDocuments(Term* term) {
    TermDocs* docs = termDocs(term);
    int32_t count = 0;
    try {
        while (docs->next()) {
            deleteDocument(docs->doc());
            ++count;
        }
    } catch (...) {
        docs->close();
        releaseRef(docs);
        throw;
    }
    docs->close();
    releaseRef(docs);
    return count;
}

void IndexReader::undeleteAll() {
    MutexGuard guard(readerMutex);
    if (directoryOwner) {
        acquireWriteLock();
    }
    applyUndeleteAll();
    // Set even when nothing was deleted, so the next commit() writes a new catalogue in that case
    // too.
    hasChanges = true;
}

void IndexReader::setNorm(int32_t doc, const TCHAR* field, uint8_t value) {
    MutexGuard guard(readerMutex);
    if (doc < 0 || doc >= maxDoc()) {
        throw KavrelError(ErrorOutOfBounds, "document number out of range");
    }
    if (directoryOwner) {
        acquireWriteLock();
    }
    applySetNorm(doc, field, value);
    hasChanges = true;
}

// packNorm squeezes the value into one byte, so a norm read back later may differ slightly from
// the value given.
void IndexReader::setNorm(int32_t doc, const TCHAR* field, double value) {
    setNorm(doc, field, vornix::search::Similarity::packNorm(value));
}

void IndexReader::commit() {
    MutexGuard guard(readerMutex);
    if (!hasChanges) {
        return;
    }
    if (directoryOwner) {
        {
            // The inner block ends the commit lock and the directory mutex before the write lock
            // is dropped. The write lock has to outlast the writing of the catalogue, or another
            // writer could start from the old catalogue and overwrite this commit.
            MutexGuard directoryGuard(indexDirectory->directoryMutex);
            LockObject commitLock(indexDirectory->makeLock(CommitLockName));
            CommitLockWith with(commitLock.lock, this);
            with.runLocked();
        }
        if (writeLock != nullptr) {
            writeLock->release();
            releaseRef(writeLock);
        }
    } else {
        commitChanges();
    }
    // Reached only when everything above succeeded. After an exception the flag stays true and a
    // later commit() tries again.
    hasChanges = false;
}

// Goes through every step even when one fails and then rethrows the first failure, so an error in
// commit() does not leave files open. commit() locks readerMutex again, which therefore has to be
// re-entrant.
void IndexReader::close() {
    MutexGuard guard(readerMutex);
    if (isClosed) {
        return;
    }
    // The callbacks run first, while the reader's files are still open, and with readerMutex held.
    // Clearing the map afterwards keeps the destructor from calling them a second time.
    for (auto& callback : closeCallbacks) {
        callback.first(this, callback.second);
    }
    closeCallbacks.clear();
    std::exception_ptr failure;
    try {
        commit();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        closeFiles();
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    // Set even after a failed commit, so a second close() returns quietly and does not retry the
    // changes.
    isClosed = true;
    if (closeDirectory && indexDirectory != nullptr) {
        try {
            indexDirectory->close();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
        releaseRef(indexDirectory);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

TCHAR** IndexReader::fieldNames(bool indexed) {
    std::vector<std::u16string> names;
    fieldNames(indexed ? IndexedFieldNames : UnindexedFieldNames, names);
    return toTextArray(names);
}

TCHAR** IndexReader::fieldNames() {
    std::vector<std::u16string> names;
    fieldNames(AllFieldNames, names);
    return toTextArray(names);
}

bool IndexReader::hasNorms(const TCHAR* field) {
    return norms(field) != nullptr;
}

int64_t IndexReader::getVersion() {
    return segmentInfos != nullptr ? segmentInfos->version() : 0;
}

bool IndexReader::isCurrent() {
    if (segmentInfos == nullptr) {
        throw KavrelError(ErrorUnsupportedOperation, "this reader has no catalogue of its own");
    }
    return versionUnderCommitLock(indexDirectory) == segmentInfos->version();
}

vornix::document::Document* IndexReader::document(int32_t n) {
    // The smart pointer frees the new document when reading throws or n is out of range; release()
    // hands it to the caller only on success.
    std::unique_ptr<vornix::document::Document> doc(new vornix::document::Document());
    if (!document(n, *doc)) {
        return nullptr;
    }
    return doc.release();
}

// The caller gets the iterator only once seek has succeeded. If seek throws, nobody else holds it,
// so it is closed and released here.
TermDocs* IndexReader::termDocs(Term* term) {
    TermDocs* docs = termDocs();
    try {
        docs->seek(term);
    } catch (...) {
        docs->close();
        releaseRef(docs);
        throw;
    }
    return docs;
}

TermPositions* IndexReader::termPositions(Term* term) {
    TermPositions* positions = termPositions();
    try {
        positions->seek(term);
    } catch (...) {
        positions->close();
        releaseRef(positions);
        throw;
    }
    return positions;
}

void IndexReader::addCloseCallback(CloseCallback callback, void* argument) {
    MutexGuard guard(readerMutex);
    closeCallbacks.emplace(callback, argument);
}

IndexReader* IndexReader::open(Directory* directory, bool closeDirectory) {
    IndexReader* reader = nullptr;
    {
        MutexGuard guard(directory->directoryMutex);
        LockObject commitLock(directory->makeLock(CommitLockName));
        LockWith with(commitLock.lock, directory);
        reader = directory->canMakeLocks() ? with.runLocked() : openWithoutLock(directory, with);
    }
    // Set only once the reader exists. When opening fails, closing the directory stays the
    // caller's task, and open(path) relies on this in its catch block.
    reader->closeDirectory = closeDirectory;
    return reader;
}

IndexReader* IndexReader::openWithoutLock(Directory* directory, LockWith& with) {
    // Without the commit lock a writer may replace the catalogue and delete the files of
    // the old one meanwhile: the catalogue version is read before and after, and the
    // opening is done again while it changed (or its files went away under it).
    constexpr int32_t Attempts = 20;
    // Each round accepts a reader only if the version is the same before and after opening. If it
    // reads 12 before and 13 after, the reader may mix files of two commits, so it is dropped and
    // the next round starts from 13.
    for (int32_t attempt = 1;; ++attempt) {
        const int64_t before = SegmentInfos::readCurrentVersion(directory);
        IndexReader* reader = nullptr;
        try {
            reader = with.body();
        } catch (const KavrelError&) {
            // An unchanged version means that no commit interfered, so the error is a real one,
            // such as a damaged file, and retrying would not help. A changed version explains
            // files that vanished and earns another attempt, up to the twentieth.
            if (attempt >= Attempts || SegmentInfos::readCurrentVersion(directory) == before) {
                throw;
            }
            continue;
        }
        if (SegmentInfos::readCurrentVersion(directory) == before) {
            return reader;
        }
        try {
            reader->close();
        } catch (const KavrelError&) {
            // A reader that changed nothing has nothing to commit.
        }
        releaseRef(reader);
        if (attempt >= Attempts) {
            throw KavrelError(ErrorIo,
                              "the catalogue changed at every attempt to read the index without "
                              "write access to its folder");
        }
    }
}

IndexReader* IndexReader::open(const std::u16string& path) {
    Directory* directory = FSDirectory::getDirectory(path, false);
    IndexReader* reader = nullptr;
    try {
        reader = open(directory, true);
    } catch (...) {
        try {
            directory->close();
        } catch (const KavrelError&) {
        }
        releaseRef(directory);
        throw;
    }
    // The reader added its own reference when it was constructed, so the one from getDirectory is
    // no longer needed. The directory is not closed here; the reader does that in its close().
    releaseRef(directory);
    return reader;
}

int64_t IndexReader::getCurrentVersion(Directory* directory) {
    return versionUnderCommitLock(directory);
}

int64_t IndexReader::getCurrentVersion(const std::u16string& path) {
    // The directory is opened just for this question, and ref closes and releases it on every way
    // out, including an exception from the commit lock.
    DirectoryRef ref(FSDirectory::getDirectory(path, false));
    return getCurrentVersion(ref.directory);
}

int64_t IndexReader::lastModified(Directory* directory) {
    return directory->modifiedTime(u"segments");
}

int64_t IndexReader::lastModified(const std::u16string& path) {
    return FSDirectory::modifiedTime(path, u"segments");
}

bool IndexReader::indexExists(Directory* directory) {
    return directory->fileExists(u"segments");
}

bool IndexReader::indexExists(const std::u16string& path) {
    struct stat status;
    // Asks the file system directly, without opening a directory object. Any failure of stat, a
    // missing permission as well as a missing file, counts as no index.
    return ::stat(store::toUtf8(path + u"/segments").c_str(), &status) == 0;
}

// The answer describes one moment: either lock may be taken or dropped right after, so a false
// result does not promise that the next attempt to lock will succeed.
bool IndexReader::isLocked(Directory* directory) {
    LockObject writeLock(directory->makeLock(WriteLockName));
    LockObject commitLock(directory->makeLock(CommitLockName));
    return writeLock.lock->isLocked() || commitLock.lock->isLocked();
}

bool IndexReader::isLocked(const std::u16string& path) {
    DirectoryRef ref(FSDirectory::getDirectory(path, false));
    return isLocked(ref.directory);
}

// These lock objects never obtained the locks; releasing through them frees locks held elsewhere.
// A writer still at work would not notice, and a second one could then change the index alongside
// it.
void IndexReader::unlock(Directory* directory) {
    LockObject writeLock(directory->makeLock(WriteLockName));
    LockObject commitLock(directory->makeLock(CommitLockName));
    writeLock.lock->release();
    commitLock.lock->release();
}

void IndexReader::unlock(const std::u16string& path) {
    DirectoryRef ref(FSDirectory::getDirectory(path, false));
    unlock(ref.directory);
}

bool IndexReader::isVornixFile(const std::u16string& name) {
    return FSDirectory::isVornixFile(name);
}

}  // namespace index
}  // namespace vornix
