// The abstract reader of an index and the postings iterators it hands out.
#ifndef VORNIX_INDEX_INDEXREADER_H
#define VORNIX_INDEX_INDEXREADER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

template <typename T>
class Array;

namespace vornix {
namespace document {
class Document;
}  // namespace document
namespace store {
class Directory;
class VornixLock;
}  // namespace store
namespace index {

class Term;
class TermEnum;
class TermFreqVector;
class SegmentInfos;
class TermPositions;

// The documents of one term, in increasing document number, with the term's frequency in
// each. Made by a reader's termDocs(); the caller owns it (one reference), calls close() and
// releases it. One thread at a time; iterators of one reader are independent.
class VORNIX_API TermDocs : public vornix::debug::VornixBase {
  public:
    // Implementations close the iterator in their destructor.
    ~TermDocs() override = default;

    // Positions on the enumerator's current term.
    virtual void seek(TermEnum* termEnum) = 0;
    // Positions on the given term; an absent term (or null) makes the iterator empty.
    virtual void seek(Term* term) = 0;
    // The current document; meaningless before the first successful next/skipTo.
    virtual int32_t doc() const = 0;
    // The frequency of the term in the current document.
    virtual int32_t freq() const = 0;
    // Moves to the next non-deleted document of the term; false at the end.
    virtual bool next() = 0;
    // Fills up to `length` document numbers and frequencies; the count filled, 0 at the end.
    // Throws: ErrorInvalidState (8) on positions iterators.
    virtual int32_t read(int32_t* docs, int32_t* freqs, int32_t length) = 0;
    // Moves to the first non-deleted document >= target, always advancing at least once;
    // false when there is none.
    virtual bool skipTo(int32_t target) = 0;
    // Releases the streams. Idempotent.
    virtual void close() = 0;
    // This object as TermPositions, or null when it yields no positions.
    virtual TermPositions* asTermPositions() = 0;
};

// A TermDocs that also yields the positions of the term in each document.
class VORNIX_API TermPositions : public virtual TermDocs {
  public:
    ~TermPositions() override = default;
    // The next position of the term in the current document; call it at most freq() times.
    virtual int32_t nextPosition() = 0;
    // This object as TermDocs.
    virtual TermDocs* asTermDocs() = 0;
};

// The view of an index that every search and every merge reads through: stored documents by
// number, terms, postings, norms, deletions and term vectors. Document numbers run from 0 to
// maxDoc() - 1.
//
// A top-level reader (directoryOwner) also carries the reader side of the locking protocol:
// its first deletion or norm change takes "write.lock", it refuses changes once the index has
// moved on since it was opened, and commit() writes its changes and a new catalogue under
// "commit.lock". Readers are reference counted; the caller of open() owns one reference.
// Searching threads may share a reader; changes, commit, close and the caches of the
// subclasses are serialised by readerMutex.
class VORNIX_API IndexReader : public vornix::debug::VornixBase {
  public:
    // Options of fieldNames(options, result); a field is listed once when any bit matches.
    enum FieldOption : int32_t {
        AllFieldNames = 1,
        IndexedFieldNames = 2,
        UnindexedFieldNames = 4,
        IndexedWithVectorFieldNames = 8,
        IndexedNoVectorFieldNames = 16,
        PlainVectorFieldNames = 32,
        PositionVectorFieldNames = 64,
        OffsetVectorFieldNames = 128,
        PositionOffsetVectorFieldNames = 256,
    };

    // Called with (reader, argument) when the reader closes, or when it is destroyed without
    // having closed (then from the base destructor: the callback may use only the reader's
    // address and cacheKey()).
    typedef void (*CloseCallback)(IndexReader* reader, void* argument);

    // Default timeouts of the two lock files, in milliseconds.
    static constexpr int64_t WriteLockTimeoutMs = 1000;
    static constexpr int64_t CommitLockTimeoutMs = 10000;

    IndexReader(const IndexReader&) = delete;
    IndexReader& operator=(const IndexReader&) = delete;

    // Runs the close callbacks still registered (a reader released without close() leaves
    // nothing behind in the caches), releases a write lock still held (removing the lock
    // file), the catalogue and the directory. Does not commit: call close() first.
    ~IndexReader() override;

  protected:
    // Writes pending changes of this reader's own files. Requires: readerMutex held.
    virtual void commitChanges() = 0;
    // Closes every file. Requires: readerMutex held.
    virtual void closeFiles() = 0;
    virtual void applySetNorm(int32_t doc, const TCHAR* field, uint8_t value) = 0;
    virtual void applyUndeleteAll() = 0;
    virtual void applyDelete(int32_t doc) = 0;

  public:
    // Writes pending changes (under "commit.lock" for a top-level reader, together with a new
    // catalogue) and drops the write lock. Nothing happens without changes.
    // Throws: ErrorIo (1) "Lock obtain timed out" when "commit.lock" is not obtained in
    // 10 s; errors of the directory. After a failure the changes stay pending.
    virtual void commit();
    // The names of the indexed (true) or not indexed (false) fields, as a new null-terminated
    // array. Caller frees each name and the array with delete[].
    virtual TCHAR** fieldNames(bool indexed);
    // The names of all fields, as above.
    virtual TCHAR** fieldNames();
    // Appends a copy of the name of every field matching `options` (FieldOption bits).
    virtual void fieldNames(int32_t options, std::vector<std::u16string>& result) = 0;
    // Copies maxDoc() norm bytes of the field into bytes.
    virtual void norms(const TCHAR* field, uint8_t* bytes) = 0;
    // The reader's norms of the field (maxDoc() bytes), or substitute bytes of 124 when the
    // field has none. The reader owns the array; it stays valid until the reader closes.
    virtual uint8_t* norms(const TCHAR* field) = 0;
    // Fills result with the term vectors of document doc (the caller owns the vectors and the
    // values array); false when there are none.
    virtual bool termFreqVectors(int32_t doc, Array<TermFreqVector*>& result) = 0;
    // The term vector of one field of one document, or null. Caller owns it.
    virtual TermFreqVector* termFreqVector(int32_t doc, const TCHAR* field) = 0;
    // The number of documents that are not deleted.
    virtual int32_t numDocs() = 0;
    // One more than the largest document number.
    virtual int32_t maxDoc() const = 0;
    // Adds document n's stored fields to doc (an empty document); false when n is outside
    // 0..maxDoc()-1. Throws: ErrorInvalidState (8) "attempt to access a deleted document".
    virtual bool document(int32_t n, vornix::document::Document& doc) = 0;
    // Whether document n is deleted; false for a number outside 0..maxDoc()-1.
    virtual bool isDeleted(int32_t n) = 0;
    virtual bool hasDeletions() = 0;
    // Whether norms(field) is not null.
    virtual bool hasNorms(const TCHAR* field);
    // A term enumerator standing on the first term >= t. Caller owns it (close + release).
    virtual TermEnum* terms(Term* t) = 0;
    // A term enumerator standing before the first term. Caller owns it.
    virtual TermEnum* terms() = 0;
    // The number of documents containing t (deleted ones included), 0 when absent.
    virtual int32_t docFreq(Term* t) = 0;
    // A new unpositioned positions iterator. Caller owns it.
    virtual TermPositions* termPositions() = 0;
    // A new unpositioned postings iterator. Caller owns it.
    virtual TermDocs* termDocs() = 0;

    // Marks document n deleted. Throws: ErrorOutOfBounds (9) for n outside 0..maxDoc()-1;
    // ErrorIo (1) "Lock obtain timed out" or the out-of-date message (see acquireWriteLock).
    void deleteDocument(int32_t n);
    // Deletes every document containing term; the number deleted. Errors as deleteDocument.
    int32_t deleteDocuments(Term* term);
    // Drops all deletions. Errors as deleteDocument, except the range check.
    void undeleteAll();
    // Changes one norm byte. Errors as deleteDocument.
    void setNorm(int32_t doc, const TCHAR* field, uint8_t value);
    // The same with the encoded value.
    void setNorm(int32_t doc, const TCHAR* field, double value);
    // Runs the close callbacks, commits, closes the files and, when it owns it, the directory.
    // Throws: the errors of commit(); the files are closed all the same.
    void close();
    // The version of the catalogue this reader was opened on (0 for a sub-reader).
    int64_t getVersion();
    // Whether the index still has the version this reader was opened on.
    // Throws: ErrorIo (1) when "commit.lock" is not obtained.
    bool isCurrent();
    // A new document with document n's stored fields, or null when n is outside the reader.
    // Caller owns it (delete). Throws: as document(n, doc).
    vornix::document::Document* document(int32_t n);
    // termDocs() positioned on term. Caller owns it.
    TermDocs* termDocs(Term* term);
    // termPositions() positioned on term. Caller owns it.
    TermPositions* termPositions(Term* term);
    // The reader's directory; borrowed (no reference added).
    vornix::store::Directory* directory() const { return indexDirectory; }
    // Registers a function called at close; a function registered already keeps its first
    // argument.
    void addCloseCallback(CloseCallback callback, void* argument);
    // A number no other reader of this process has had or will have. Caches that outlive
    // readers key their entries by it, so a new reader at a freed reader's address is never
    // taken for the old one.
    uint64_t cacheKey() const { return identity; }

    // Opens the index in directory: a segment reader for one segment, a multi-reader
    // otherwise. Caller owns one reference. Throws: ErrorIo (1) when "commit.lock" is not
    // obtained or a file is missing or damaged; ErrorRuntime (3) for an unknown format.
    static IndexReader* open(vornix::store::Directory* directory, bool closeDirectory = false);
    // Opens the index in a folder; the reader owns (and closes) the folder's directory.
    // In a folder the process may not write (Directory::canMakeLocks false) the catalogue
    // is read without "commit.lock", and the opening repeated while the catalogue changed
    // under it; ErrorIo when it changed at each of 20 attempts.
    static IndexReader* open(const std::u16string& path);

    // The version of the index's catalogue, read under "commit.lock".
    static int64_t getCurrentVersion(vornix::store::Directory* directory);
    static int64_t getCurrentVersion(const std::u16string& path);
    // The modification time of "segments" (the directory's unit; seconds for a folder).
    static int64_t lastModified(vornix::store::Directory* directory);
    static int64_t lastModified(const std::u16string& path);
    // Whether the directory holds a catalogue.
    static bool indexExists(vornix::store::Directory* directory);
    static bool indexExists(const std::u16string& path);
    // Whether "write.lock" or "commit.lock" is held.
    static bool isLocked(vornix::store::Directory* directory);
    static bool isLocked(const std::u16string& path);
    // Removes both lock files whoever holds them; for recovery after a crash only.
    static void unlock(vornix::store::Directory* directory);
    static void unlock(const std::u16string& path);
    // Whether name is the name of an index file.
    static bool isVornixFile(const std::u16string& name);

    class LockWith;
    class CommitLockWith;

  private:
    // open() where no lock can be made: the body of `with` run without its lock.
    static IndexReader* openWithoutLock(vornix::store::Directory* directory, LockWith& with);

  protected:
    // A sub-reader (of a merge or a multi-reader): no catalogue, no locks. Adds a reference
    // to directory (which may be null).
    explicit IndexReader(vornix::store::Directory* directory);
    // The top-level reader of an index; takes over the caller's reference to segmentInfos
    // and adds one to directory.
    IndexReader(vornix::store::Directory* directory, SegmentInfos* segmentInfos,
                bool closeDirectory);

    // Takes "write.lock" when this is a top-level reader that holds none yet.
    // Requires: readerMutex held. Throws: ErrorIo (1) with the out-of-date message when the
    // reader is stale or the index changed since it opened; ErrorIo "Lock obtain timed out".
    void acquireWriteLock();

    bool stale;
    bool hasChanges;
    bool closeDirectory;
    bool directoryOwner;
    SegmentInfos* segmentInfos;                     // owned; null unless directoryOwner
    vornix::store::Directory* indexDirectory;       // one reference held
    vornix::store::VornixLock* writeLock;           // held from the first change until commit
    std::map<CloseCallback, void*> closeCallbacks;  // readerMutex
    vornix::util::Mutex readerMutex;
    bool isClosed;
    const uint64_t identity;

    friend class MultiReader;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_INDEXREADER_H
