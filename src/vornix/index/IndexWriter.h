// The index writer: adds documents, merges segments, optimises and brings in other indexes.
#ifndef VORNIX_INDEX_INDEXWRITER_H
#define VORNIX_INDEX_INDEXWRITER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace document {
class Document;
}  // namespace document
namespace search {
class Similarity;
}  // namespace search
namespace store {
class Directory;
class TransactionalRAMDirectory;
class VornixLock;
}  // namespace store

namespace index {

class DocumentBuffer;
class IndexReader;
class SegmentInfos;
class SegmentMerger;

// Adds documents to one index and keeps its segments few and large.
//
// A writer holds the index's "write.lock" from a successful construction until close(), so
// at most one writer (or deleting reader) changes an index at a time. Every added document
// becomes a one-document segment in the writer's private transactional RAM directory; the
// merge policy folds small segments into larger ones in the index directory, optimize()
// merges everything into one segment and addIndexes() brings in other indexes. Each new
// catalogue is written under "commit.lock" while the directory's directoryMutex is held;
// files of merged-away segments that the file system refuses to delete are recorded in
// "deletable" and retried at every later deletion.
//
// Two flush policies decide when buffered documents become a segment in the index directory.
// By default, a count: every maxBufferedDocs (minMergeDocs) documents, and the merge policy
// then merges trailing segments level by level (each level mergeFactor times the one below).
// With a memory budget (setRAMBufferSizeMB), the documents stay buffered until the memory
// they hold reaches the budget; then they are written as one segment and committed, and
// trailing segments of similar size on disk (within three quarters of a power of
// mergeFactor of the newest one, above or below; segments under 64 KiB counting as 64 KiB)
// are merged at once when there are at least mergeFactor of them, so postings are
// rewritten once per power of mergeFactor rather than once per level of ten.
//
// Several threads can invert documents at once through runs: openRun() takes the next place
// in the index's document order, a thread adds consecutive documents to its run with
// addDocument(run, ...), and closeRun() writes them as one segment on that thread; segments
// enter the catalogue in the order their runs were opened, so document numbers follow that
// order whatever order the runs close in. Each run segment is committed as it enters, and
// the memory policy's merges follow (whatever the policy): a merge of run segments is
// picked while they enter and done by the closeRun that picked it outside writerMutex, so
// other runs enter and merge meanwhile; the segments it merges take part in no other merge
// until it ends.
//
// Reference counted. Threads may share a writer: writerMutex serialises its operations,
// except that the inversion of a document runs outside it inside one RAM transaction, so
// addDocument calls without a run must not overlap (an overlapping call fails with
// ErrorTransaction). Runs may be opened, filled, closed and abandoned from any number of
// threads at once, each run by one thread at a time, and beside addDocument calls without
// a run (those documents enter the catalogue before the next run that enters). An analyzer
// given to a run must not be used by another thread at the same time. Every opened run
// must be closed or abandoned; a run still open holds back the runs opened after it.
//
// close() may be called while other threads use the writer. From its start it refuses
// openRun, addDocument and closeRun with ErrorIllegalState "this IndexWriter is closed"
// (the other operations wait for it, and fail so once it succeeded); it waits for the
// closeRun, abandonRun and addDocument calls without a run under way, enters every closed
// run and gives up the turns of the runs still open (their closeRun throws that error;
// abandonRun frees them). An addDocument to a run under way when close() starts may
// finish; its run is then one of those given up.
class VORNIX_API IndexWriter : public vornix::debug::VornixBase {
  public:
    // Lock names; a file-system directory turns them into lock files.
    static constexpr const TCHAR* WriteLockName = u"write.lock";
    static constexpr const TCHAR* CommitLockName = u"commit.lock";

    static constexpr int32_t DefaultMaxFieldLength = 10000;
    static constexpr int32_t DefaultMergeFactor = 10;
    static constexpr int32_t DefaultMinMergeDocs = 10;
    static constexpr int32_t DefaultMaxMergeDocs = 2147483647;
    static constexpr int32_t DefaultTermIndexInterval = 128;
    static constexpr int64_t DefaultWriteLockTimeout = 1000;
    static constexpr int64_t DefaultCommitLockTimeout = 10000;

    // Opens the writer on the file-system index at `path` (UTF-8 on the file system). The
    // folder is created when missing. With `create`, the old index there is erased once
    // the write lock is held, and a new empty catalogue is written; otherwise the
    // catalogue is read. `analyzer` is not owned and must outlive the writer.
    // Throws ErrorIo "Lock obtain timed out" when another writer holds the index, and the
    // directory's and catalogue's errors; a failed constructor leaves no lock behind.
    IndexWriter(const std::u16string& path, vornix::analysis::Analyzer* analyzer, bool create,
                bool closeDirectory = true);
    // Opens the writer on `directory`, holding a reference to it; otherwise as above.
    IndexWriter(vornix::store::Directory* directory, vornix::analysis::Analyzer* analyzer,
                bool create, bool closeDirectory = false);
    // Closes the writer when still open; never throws.
    ~IndexWriter() override;

    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // Adds one document; `analyzer` may be null (the writer's analyzer is used). The
    // document stays the caller's. On failure the document is not added and the error
    // passes on, unless the failure came after the document was committed into the
    // catalogue, in which case the document counts as added and the error passes on.
    // Throws ErrorIllegalState "this IndexWriter is closed" after close(), and
    // ErrorNullArgument for a null document, or when neither the call nor the writer has
    // an analyzer.
    void addDocument(vornix::document::Document* doc,
                     vornix::analysis::Analyzer* analyzer = nullptr);
    // A run of consecutive documents inverted by one thread (see the class comment).
    struct DocumentRun;
    // Opens the next run and reserves its turn; the caller hands it to closeRun or
    // abandonRun. Never waits for writerMutex (a merge or commit of other runs). Throws
    // ErrorIllegalState after close() has begun.
    DocumentRun* openRun();
    // Inverts `doc` into `run` on the calling thread, outside writerMutex; `analyzer` may be
    // null (the writer's). On failure the document is not added and the run goes on.
    // Throws as addDocument(doc, analyzer).
    void addDocument(DocumentRun* run, vornix::document::Document* doc,
                     vornix::analysis::Analyzer* analyzer = nullptr);
    // The documents in the run and the bytes of memory they hold.
    static int32_t runDocCount(const DocumentRun* run);
    static int64_t runBytesUsed(const DocumentRun* run);
    // Writes the run's documents as one segment on the calling thread. When every run
    // opened before it has been closed or abandoned, the segment is added to the catalogue
    // and committed at once (with the runs after it that are closed already), and the
    // merges their entry calls for are done on this thread; otherwise it waits, and the
    // closeRun of the earlier run adds it. Never waits for other runs. Frees the run, also
    // on failure. A run whose closeRun throws adds nothing (unless the failure came after
    // the catalogue listing it may have been committed: then it counts as added) and gives
    // up its turn, so the runs after it go on. Runs that wait for their turn when the
    // commit that enters them fails stay waiting and enter with the next run that enters,
    // commit() or close() (which throw what stops them): the documents of a run whose
    // closeRun returned are lost only when the writer ends without a successful close().
    // Throws the failure of writing this run, of entering it, or of a merge this call did
    // after its entry (its documents are in then); ErrorIllegalState after close() has
    // begun (the run adds nothing).
    void closeRun(DocumentRun* run);
    // Frees a run without adding its documents; the runs after it go on. Never throws a
    // failure of entering them: they wait, as above.
    void abandonRun(DocumentRun* run);

    // Merges the index down to one segment (an empty index stays empty). This and the
    // operations below that change the catalogue (mergeNewSegments, commit, addIndexes,
    // close) first enter the closed runs whose turn has come (those a refused commit left
    // waiting among them; what stops them is thrown) and wait for the merges of run
    // segments under way.
    void optimize();
    // Writes the buffered documents and merges the trailing segments into one, so that the
    // index has at most `maxSegments` segments; optimize() when maxSegments is 1. Throws
    // ErrorIllegalArgument when maxSegments < 1.
    void optimize(int32_t maxSegments);
    // Writes the buffered documents and merges the segments this writer made that end the
    // catalogue (those of its flushes, runs and merges, numbered from where the catalogue's
    // counter stood when the writer opened) into one, and commits: one segment for what a
    // writer added, however many runs and flushes it took. Nothing more when they are fewer
    // than two; with the memory budget, the merged segment then takes part in the policy's
    // merges of similar segments.
    void mergeNewSegments();
    // Writes the buffered documents into the index directory and commits the catalogue, so
    // that readers and a later writer see every document added so far (as close() does,
    // leaving the writer open). Nothing when no document is buffered and the last commit is
    // known to have reached the folder.
    void commit();
    // The bytes of memory the buffered documents hold.
    int64_t ramBytesUsed();
    // The documents the last committed catalogue holds, deleted ones included.
    int32_t committedDocCount();
    // Adds every segment of the given indexes (a null-terminated array; the directories
    // stay the caller's and their files are left untouched), then optimises.
    void addIndexes(vornix::store::Directory** directories);
    // Merges the documents of the given readers (a null-terminated array) into the index.
    // The readers stay the caller's, open and usable.
    void addIndexes(IndexReader** readers);
    // The documents of all segments, buffered and deleted ones included.
    int32_t docCount();
    // Enters the closed runs, flushes buffered documents, releases the write lock, and
    // closes the directory when the writer was made to; see the class comment for calls
    // made meanwhile. Nothing on a closed writer. When the runs or the buffered documents
    // cannot be written, the writer stays open with them (the runs left open are given up
    // all the same) and the failure passes on: close() may be called again, and
    // destroying the writer gives everything up. Past that point, whatever fails, the
    // writer ends closed with its lock released; the first failure passes on.
    void close();

    vornix::store::Directory* getDirectory() const { return directory; }
    vornix::analysis::Analyzer* getAnalyzer() const { return analyzer; }
    vornix::search::Similarity* getSimilarity() const { return similarity; }
    // `similarity` is not owned and must outlive the writer; null restores the default.
    void setSimilarity(vornix::search::Similarity* similarity_);

    int32_t getMaxFieldLength() const { return maxFieldLength; }
    void setMaxFieldLength(int32_t value) { maxFieldLength = value; }
    int32_t getMinMergeDocs() const { return minMergeDocs; }
    // Throws ErrorIllegalArgument when value < 1 (the merge policy would never end).
    void setMinMergeDocs(int32_t value);
    int32_t getMaxBufferedDocs() const { return minMergeDocs; }
    void setMaxBufferedDocs(int32_t value) { setMinMergeDocs(value); }
    int32_t getMergeFactor() const { return mergeFactor; }
    // Throws ErrorIllegalArgument when value < 2 (the merge policy would never end).
    void setMergeFactor(int32_t value);
    int32_t getMaxMergeDocs() const { return maxMergeDocs; }
    void setMaxMergeDocs(int32_t value) { maxMergeDocs = value; }
    int32_t getTermIndexInterval() const { return termIndexInterval; }
    void setTermIndexInterval(int32_t value) { termIndexInterval = value; }
    int64_t getWriteLockTimeout() const { return writeLockTimeout; }
    void setWriteLockTimeout(int64_t value) { writeLockTimeout = value; }
    int64_t getCommitLockTimeout() const { return commitLockTimeout; }
    void setCommitLockTimeout(int64_t value) { commitLockTimeout = value; }
    // The memory budget in MiB of the buffered documents; 0 (the default) flushes by count.
    double getRAMBufferSizeMB() const { return ramBufferSizeMB; }
    // With mb > 0, buffered documents are flushed when the memory they hold reaches mb MiB
    // (a document that would take the buffer past it is buffered after the flush; one
    // larger than the budget is written as a segment of its own), and maxBufferedDocs is
    // not used; 0 restores the count policy. Throws ErrorIllegalArgument when mb is
    // negative, not a number or above 1048576 (1 TiB).
    void setRAMBufferSizeMB(double mb);
    bool getUseCompoundFile() const { return useCompoundFile; }
    void setUseCompoundFile(bool value) { useCompoundFile = value; }
    // The threads a merge may use, the calling one included (1, the default): optimize,
    // mergeNewSegments, addIndexes and the merges of the policies cut the terms into ranges
    // merged at once (SegmentMerger::setThreads); the merged segment is the same. The
    // merges of run segments done while other runs are inverted use one. Throws
    // ErrorIllegalArgument when value < 1.
    int32_t getMergeThreads() const { return mergeThreads; }
    void setMergeThreads(int32_t value);
    // How many similar segments the memory policy merges at once as runs enter (0, the
    // default: mergeFactor). A host that merges its runs' segments at the end
    // (mergeNewSegments) raises it, so that they are rewritten once rather than at every
    // power of mergeFactor, while the segments stay bounded on long inputs. Throws
    // ErrorIllegalArgument for 1 or a negative value.
    int32_t getRunMergeFactor() const { return runMergeFactor; }
    void setRunMergeFactor(int32_t value);

    // The bodies run under "commit.lock" (defined with the writer's implementation).
    class LockWith2;
    class LockWithCFS;

  private:
    struct SegmentFiles;
    struct PendingCommit;
    struct RunMerge;
    class Transaction;
    class Call;

    void init(vornix::store::Directory* directory_, vornix::analysis::Analyzer* analyzer_,
              bool create);
    void releaseResourcesAfterFailure() noexcept;
    // Gives back the RAM directory, the write lock and the directory; isOpen becomes false.
    void closeResources();
    void ensureOpen() const;
    // Throws ErrorIllegalState "this IndexWriter is closed" once close() has begun.
    // Requires runMutex held.
    void ensureAcceptingCalls() const;
    std::u16string newSegmentName();
    // The memory budget in bytes, 0 when documents are flushed by count.
    int64_t ramBudgetBytes() const;
    // The steps below require writerMutex held.
    void maybeMergeSegments();
    // The memory policy's merges: trailing segments of similar size, mergeFactor or more.
    void mergeSimilarSegments();
    // The first of the trailing segments of similar size that the memory policy merges,
    // none of them taken by a merge of runs; -1 when there are fewer than `factor`.
    int32_t similarTrailingStart(int32_t factor);
    // Takes the memory policy's next merge for the calling thread to do outside
    // writerMutex: false when there is none.
    bool pickRunMerge(RunMerge& merge);
    // Gives back the segments of a merge picked by pickRunMerge.
    void releaseRunMerge(const RunMerge& merge);
    void flushRamSegments();
    // Merges the entries from `first` to the end into one new segment and commits, or,
    // with `pending`, leaves the commit to the caller. On a failure that leaves the old
    // catalogue in force the in-memory catalogue is put back as it was (a Transaction).
    void mergeSegments(int32_t first, PendingCommit* pending);
    // Readies the buffered documents for a merge of the entries from `first`: those the
    // ordinary merge has to read as segments are written out as one-document segments
    // into ramDirectory. True when the entries from `first` are exactly the buffered
    // documents and directWriteAllowed, so that mergeBufferedDocuments can write them.
    bool prepareBufferedDocuments(int32_t first, bool directWriteAllowed);
    // Writes the first `count` buffered documents as one-document segments and drops them
    // from the buffer; on failure they stay buffered.
    void writeOutBufferedDocuments(int32_t count);
    // The merge of the entries from `first` when they are all buffered: the new segment is
    // written from the buffer and committed; the buffer is emptied once it is in force.
    void mergeBufferedDocuments(int32_t first);
    // Forgets the document `name` that a failed addDocument had buffered or written out.
    void dropUncommittedDocument(const std::u16string& name) noexcept;
    bool needsOptimizing(const PendingCommit* pending) const;
    void optimizeLocked(PendingCommit* pending);
    // Writes the catalogue under "commit.lock", then deletes the files of
    // `segmentsToDelete`. `created` tells, also on failure, whether the new catalogue is
    // in force.
    void commitCatalogue(const std::vector<SegmentFiles>* segmentsToDelete, bool& created);
    // Writes the catalogue again when a failed commit left it unknown whether the last
    // one reached the folder. Requires writerMutex held.
    void rewriteCatalogueInDoubt();
    // After a failed catalogue write: whether "segments" still has the version it had
    // before.
    bool catalogueProvedUnchanged(int64_t versionBefore) noexcept;
    // Readies a merged segment for its commit: packs it into name + ".cfs" (the packed
    // files join `toDelete`) when compound files are on, and notes what to force to
    // stable storage. The merger may be null only when compound files are off.
    void prepareNewSegment(SegmentMerger* merger, const std::u16string& name,
                           std::vector<SegmentFiles>& toDelete);
    // Forces name + ".tmp" to stable storage (without a lock), then moves it to name +
    // ".cfs" under "commit.lock"; the commit that lists the segment does not force it again.
    void installCompoundFile(const std::u16string& name);
    // Writes the buffered documents as segment `name` of the directory (as name + ".tmp",
    // the compound file, when compound files are on); their count.
    int32_t writeBufferedSegment(DocumentBuffer* buffer, const std::u16string& name);
    // The turn of one opened run, from openRun until it has passed: the run is open, or
    // has ended with its segment (count 0: nothing to add) and waits for its turn to come.
    struct RunTurn {
        bool ended = false;
        std::u16string name;
        int32_t count = 0;
        // Whether the segment is name + ".tmp", packed and forced to stable storage, which
        // the commit that lists it renames to name + ".cfs".
        bool packed = false;
        // Files to force to stable storage before the catalogue lists them.
        std::vector<std::u16string> files;
    };
    using RunTurns = std::map<int64_t, RunTurn>;
    // Ends the turn of run `number` with `turn` (its segment, or nothing). Never throws.
    // Requires runMutex held.
    void endTurn(int64_t number, RunTurn&& turn) noexcept;
    // Unless another thread is at it (or close() has begun and `byClose` is false), enters
    // every run whose turn has come, in order, those ready at once with one commit. When a
    // commit fails before it may be in force, its runs wait again for the next entry,
    // except run `ownRun` (that of the closeRun calling), which is dropped. Returns the
    // first failure of entering `ownRun` or of a merge that followed, and with
    // ownRun = -1 (a commit or close) the first failure of all.
    std::exception_ptr enterReadyRuns(int64_t ownRun, bool byClose);
    // enterReadyRuns for an operation that commits: throws what stops the runs.
    // Requires: writerMutex not held.
    void enterWaitingRuns();
    // Adds the runs' segments to the catalogue and commits them; the merge they call for,
    // if any, goes to `merges`. Requires: their turn, in order. `entered` tells, also on
    // failure, whether the commit listing them may be in force.
    void enterRuns(RunTurns& runs, std::vector<RunMerge>& merges, bool& entered);
    // Does a merge picked by pickRunMerge, without writerMutex while the segments are
    // merged, then those that follow from it. The segments are given back, also on failure.
    // Requires: writerMutex not held.
    void doRunMerges(RunMerge merge);
    // Takes writerMutex into `guard` at a moment no merge of run segments is under way (a
    // merge picked while this thread waited for the mutex is waited for too), so that the
    // caller may change any entry of the catalogue. Requires: writerMutex not held.
    void lockWithoutRunMerges(std::optional<vornix::util::MutexGuard>& guard);
    void removeStaleSegmentFiles(const std::u16string& name);
    void removeUncommittedSegment(const std::u16string& name) noexcept;
    // Checks that every file the catalogue's segments need is there with the size their
    // document counts give (the field index; the deletions). Throws ErrorIo "the index is
    // damaged: ..." naming the file. Requires "commit.lock" held.
    void checkListedFiles();
    // Deletes the files of the index's own naming that no listed segment owns: segments
    // and temporary files of a writer that was killed, a catalogue it never renamed.
    // Never a file of another naming. Requires the write lock and "commit.lock" held.
    void removeOrphanFiles();
    // The steps below require "commit.lock" held.
    // Renames the packed runs' name + ".tmp" files to name + ".cfs".
    void installCompoundFiles();
    void syncNewSegments();
    void deleteSegments(const std::vector<SegmentFiles>& segments);
    void deleteFiles(const std::vector<std::u16string>& names);
    void eraseOldIndexFiles();
    void tryToDelete(const std::u16string& name, std::vector<std::u16string>& failures);
    // tryToDelete for each name (many of them on mergeThreads threads), the failures in the
    // order of the names.
    void tryToDeleteAll(const std::vector<std::u16string>& names,
                        std::vector<std::u16string>& failures);

    friend class LockWith2;
    friend class LockWithCFS;

    // Set under writerMutex; read without it by openRun.
    std::atomic<bool> isOpen;
    vornix::analysis::Analyzer* analyzer;
    vornix::search::Similarity* similarity;
    bool useCompoundFile;
    bool closeDirectory;
    vornix::store::TransactionalRAMDirectory* ramDirectory;
    // Guarded by writerMutex (its inversion step excepted): the added documents not yet
    // merged, one per trailing catalogue entry of ramDirectory that has no files there.
    DocumentBuffer* documentBuffer;
    vornix::store::VornixLock* writeLock;
    vornix::store::Directory* directory;
    int32_t maxFieldLength;
    double ramBufferSizeMB;
    int32_t mergeFactor;
    int32_t minMergeDocs;
    int32_t maxMergeDocs;
    int32_t termIndexInterval;
    int64_t writeLockTimeout;
    int64_t commitLockTimeout;
    // Read by merges of runs outside writerMutex.
    std::atomic<int32_t> mergeThreads;
    // Guarded by writerMutex.
    int32_t runMergeFactor;
    // The number of the first segment this writer names (the catalogue's counter when it
    // opened).
    int32_t firstOwnSegment;
    vornix::util::Mutex writerMutex;
    // Guarded by writerMutex, except its name counter (atomic), which openRun advances
    // without the mutex so that opening a run never waits for a merge or a commit.
    SegmentInfos* segmentInfos;
    // Guarded by runMutex: the number the next opened run takes, the run whose segment
    // enters the catalogue next, the turns of the runs from it on, and whether a thread is
    // entering runs.
    std::mutex runMutex;
    int64_t runsOpened;
    int64_t nextRunToEnter;
    RunTurns runTurns;
    bool enteringRuns;
    // Guarded by runMutex: the calls under way that close() waits for (closeRun,
    // abandonRun, addDocument without a run) and the close() calls under way; callsDone is
    // signalled when the last call ends or a thread stops entering runs. `closing` (set
    // under runMutex, read without it by addDocument to a run) is true from the start of
    // close() until it fails or for good once it succeeds.
    int32_t callsUnderWay;
    int32_t closesUnderWay;
    std::atomic<bool> closing;
    std::condition_variable callsDone;
    // Guarded by runMutex: the merges of run segments under way; runMergesDone is signalled
    // when one ends.
    int32_t runMergesInFlight;
    std::condition_variable runMergesDone;
    // Guarded by writerMutex: the segments that merges of runs are merging.
    std::set<std::u16string> mergingSegments;
    // Guarded by writerMutex: the documents of the last committed catalogue.
    int64_t committedDocs;
    // Guarded by writerMutex: whether the writer goes on from a catalogue that a failed
    // commit may or may not have put in the folder.
    bool catalogueInDoubt;
    // Guarded by writerMutex: files of segments merged since the last commit, forced to
    // stable storage before a catalogue lists them.
    std::vector<std::u16string> unsyncedFiles;
    // Guarded by writerMutex: segments of runs entered since the last commit whose packed
    // ".tmp" file the commit renames to ".cfs" before it writes the catalogue.
    std::vector<std::u16string> uninstalledCompoundFiles;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_INDEXWRITER_H
