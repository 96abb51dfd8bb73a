// The index writer: buffering, the merge policy, optimising, adding indexes and commits.
#include "vornix/index/IndexWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "vornix/document/Document.h"
#include "vornix/index/CompoundFileReader.h"
#include "vornix/index/DocumentBuffer.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/Lock.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

using store::Directory;
using store::VornixLock;
using util::MutexGuard;

namespace {

// One catalogue entry as it stood when a merge of runs was picked.
struct EntryCopy {
    std::u16string name;
    int32_t docCount;
    Directory* directory;
};

std::vector<EntryCopy> copyEntries(const SegmentInfos* infos, int32_t first) {
    std::vector<EntryCopy> entries;
    for (int32_t i = first; i < infos->size(); ++i) {
        const SegmentInfo* info = infos->info(i);
        entries.push_back({info->name, info->docCount, info->directory});
    }
    return entries;
}

// Every file of `directory` that belongs to segment `name` (name + "." + anything).
std::vector<std::u16string> filesOfSegment(Directory* directory, const std::u16string& name) {
    const std::u16string prefix = name + u".";
    std::vector<std::u16string> result;
    for (std::u16string& file : directory->fileNames()) {
        if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(std::move(file));
        }
    }
    return result;
}

// Copies file `name` of `from` into a new file of the same name in `to`.
void copyFile(Directory* from, Directory* to, const std::u16string& name) {
    store::IndexInput* input = from->open(name);
    store::IndexOutput* output = nullptr;
    try {
        output = to->createOutput(name);
        uint8_t chunk[16384];
        int64_t left = input->length();
        while (left > 0) {
            const int32_t n = left < static_cast<int64_t>(sizeof chunk)
                                  ? static_cast<int32_t>(left)
                                  : static_cast<int32_t>(sizeof chunk);
            input->readBytes(chunk, n);
            output->writeBytes(chunk, n);
            left -= n;
        }
        output->close();
        input->close();
    } catch (...) {
        discardStream(output);
        discardStream(input);
        throw;
    }
    releaseRef(output);
    releaseRef(input);
}

}  // namespace

// The files of one merged-away segment, listed while its reader was open, and the
// directory they live in (the index directory or the writer's RAM directory).
struct IndexWriter::SegmentFiles {
    Directory* directory;
    std::vector<std::u16string> names;
};

// A merge of run segments picked under writerMutex and done outside it: the entries it
// replaces, as they stood when it was picked, and the name of the merged segment.
struct IndexWriter::RunMerge {
    std::vector<EntryCopy> entries;
    std::u16string name;
};

// Merges that are committed together once all of them are done (adding indexes by
// directory), so that no committed catalogue lists a segment of another directory.
struct IndexWriter::PendingCommit {
    std::vector<SegmentFiles> deletions;
    std::vector<std::u16string> newSegments;
    // The merger of the last merge, kept to pack its segment after the commit.
    SegmentMerger* lastMerger = nullptr;
    // The change all the merges belong to; their segments are removed if it is undone.
    Transaction* transaction = nullptr;
    ~PendingCommit() { vornix::releaseRef(lastMerger); }
};

// One change of the catalogue in memory with the new segments written for it, undone
// unless it is committed or kept: when it ends otherwise, the entries from `first` on are
// put back as they stood when it began (once they were changed), the files of its new
// segments are removed and the files waiting to be forced to stable storage are forgotten.
// Requires writerMutex held for its whole life.
class IndexWriter::Transaction {
  public:
    Transaction(IndexWriter* writer_, int32_t first_) : writer(writer_), first(first_) {
        // The entries to put back are made now, so that undoing the change allocates
        // nothing: the catalogue's list held them, and never gives back its room.
        try {
            for (int32_t i = first; i < writer->segmentInfos->size(); ++i) {
                const SegmentInfo* info = writer->segmentInfos->info(i);
                before.push_back(nullptr);
                before.back() = new SegmentInfo(info->name, info->docCount, info->directory);
            }
        } catch (...) {
            releaseBefore();
            throw;
        }
    }
    ~Transaction() {
        if (!kept) {
            rollBack();
        }
        releaseBefore();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A new segment of this change; its files are removed if the change is undone.
    void addSegment(const std::u16string& name) { segments.push_back(name); }
    // The entries from `first` on are being changed.
    void changing() { changed = true; }
    // Replaces the entries from `first` on with the new segment `name` of `docCount`
    // documents in the index directory.
    void replaceEntries(const std::u16string& name, int32_t docCount) {
        SegmentInfo* merged = new SegmentInfo(name, docCount, writer->directory);
        changed = true;
        writer->segmentInfos->removeFrom(first);
        writer->segmentInfos->add(merged);
    }
    // Leaves the change in place for a caller that commits it.
    void keep() { kept = true; }
    // Commits the catalogue, then deletes the files of `toDelete`. A failure that leaves
    // the old catalogue in force undoes the change; one after which the new catalogue may
    // be in force keeps it (the writer must go on as if it were).
    void commit(const std::vector<SegmentFiles>* toDelete) {
        bool created = false;
        try {
            writer->commitCatalogue(toDelete, created);
        } catch (...) {
            kept = created;
            throw;
        }
        kept = true;
    }
    // Whether the change is in force (or left to the caller).
    bool isKept() const { return kept; }

  private:
    void rollBack() noexcept {
        if (changed) {
            try {
                writer->segmentInfos->removeFrom(first);
                for (SegmentInfo*& info : before) {
                    SegmentInfo* entry = info;
                    info = nullptr;
                    writer->segmentInfos->add(entry);
                }
            } catch (...) {
                // The list had room for these entries: nothing is left to fail.
            }
        }
        writer->unsyncedFiles.clear();
        writer->uninstalledCompoundFiles.clear();
        for (const std::u16string& name : segments) {
            writer->removeUncommittedSegment(name);
        }
    }

    void releaseBefore() noexcept {
        for (SegmentInfo*& info : before) {
            releaseRef(info);
        }
    }

    IndexWriter* writer;
    int32_t first;
    // Copies of the entries from `first` on as they stood; given to the catalogue when the
    // change is undone.
    std::vector<SegmentInfo*> before;
    std::vector<std::u16string> segments;
    bool changed = false;
    bool kept = false;
};

// Under "commit.lock": reads the catalogue, or writes it and then deletes the files of the
// merged-away segments. `attempted` and `created` tell a failure apart that came before
// the new catalogue could be in force from one after it.
class IndexWriter::LockWith2 : public store::VornixLockWith<void> {
  public:
    enum Mode { ReadCatalogue, WriteCatalogue, EraseAndWriteCatalogue };

    LockWith2(VornixLock* lock_, int64_t timeout, IndexWriter* writer_, Mode mode_,
              const std::vector<SegmentFiles>* segments_)
        : VornixLockWith<void>(lock_, timeout), writer(writer_), mode(mode_), segments(segments_) {}

    bool attempted = false;
    bool created = false;
    int64_t versionBefore = 0;

  protected:
    void body() override {
        if (mode == ReadCatalogue) {
            writer->segmentInfos->read(writer->directory);
            writer->segmentInfos->raiseCounterPastListedSegments();
            writer->checkListedFiles();
            writer->removeOrphanFiles();
            writer->committedDocs = 0;
            for (int32_t i = 0; i < writer->segmentInfos->size(); ++i) {
                writer->committedDocs += writer->segmentInfos->info(i)->docCount;
            }
            return;
        }
        writer->installCompoundFiles();
        writer->syncNewSegments();
        versionBefore = writer->segmentInfos->version();
        attempted = true;
        // Writes "segments.new", forces it to stable storage, renames it over "segments"
        // and forces the folder.
        writer->segmentInfos->write(writer->directory);
        created = true;
        writer->committedDocs = 0;
        for (int32_t i = 0; i < writer->segmentInfos->size(); ++i) {
            writer->committedDocs += writer->segmentInfos->info(i)->docCount;
        }
        if (mode == EraseAndWriteCatalogue) {
            writer->eraseOldIndexFiles();
        } else if (segments != nullptr) {
            writer->deleteSegments(*segments);
        }
    }

  private:
    IndexWriter* writer;
    Mode mode;
    const std::vector<SegmentFiles>* segments;
};

// Under "commit.lock": moves segment + ".tmp", already forced to stable storage, to segment +
// ".cfs". The files it packs are deleted with the merged-away segments once the catalogue
// listing the packed segment is committed, so only the compound file needs forcing.
class IndexWriter::LockWithCFS : public store::VornixLockWith<void> {
  public:
    LockWithCFS(VornixLock* lock_, int64_t timeout, IndexWriter* writer_,
                const std::u16string& segment_)
        : VornixLockWith<void>(lock_, timeout), writer(writer_), segment(segment_) {}

  protected:
    void body() override { writer->directory->renameFile(segment + u".tmp", segment + u".cfs"); }

  private:
    IndexWriter* writer;
    std::u16string segment;
};

// One call that close() waits for, from its start to its end.
class IndexWriter::Call {
  public:
    // Refuses the call once close() has begun. Requires runMutex held.
    explicit Call(IndexWriter* writer_) : writer(writer_) {
        writer->ensureAcceptingCalls();
        ++writer->callsUnderWay;
    }
    ~Call() {
        std::lock_guard<std::mutex> lock(writer->runMutex);
        if (--writer->callsUnderWay == 0) {
            writer->callsDone.notify_all();
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

  private:
    IndexWriter* writer;
};

IndexWriter::IndexWriter(const std::u16string& path, vornix::analysis::Analyzer* analyzer_,
                         bool create, bool closeDirectory_)
    : closeDirectory(closeDirectory_) {
    // The folder is opened without erasing it: an old index goes only once the write lock
    // is held, so a create never destroys an index another writer is using.
    RefGuard<Directory> opened(store::FSDirectory::getDirectory(path, false));
    try {
        init(opened.get(), analyzer_, create);
    } catch (...) {
        if (closeDirectory) {
            opened->close();
        }
        throw;
    }
}

IndexWriter::IndexWriter(Directory* directory_, vornix::analysis::Analyzer* analyzer_, bool create,
                         bool closeDirectory_)
    : closeDirectory(closeDirectory_) {
    if (directory_ == nullptr) {
        throw KavrelError(ErrorNullArgument, "directory cannot be null");
    }
    init(directory_, analyzer_, create);
}

void IndexWriter::init(Directory* directory_, vornix::analysis::Analyzer* analyzer_, bool create) {
    isOpen = false;
    analyzer = analyzer_;
    similarity = vornix::search::Similarity::defaultSimilarity();
    useCompoundFile = directory_->directoryKind() != u"RAM";
    maxFieldLength = DefaultMaxFieldLength;
    ramBufferSizeMB = 0;
    committedDocs = 0;
    catalogueInDoubt = false;
    runsOpened = 0;
    nextRunToEnter = 0;
    enteringRuns = false;
    callsUnderWay = 0;
    closesUnderWay = 0;
    closing = false;
    runMergesInFlight = 0;
    mergeFactor = DefaultMergeFactor;
    minMergeDocs = DefaultMinMergeDocs;
    maxMergeDocs = DefaultMaxMergeDocs;
    termIndexInterval = DefaultTermIndexInterval;
    writeLockTimeout = DefaultWriteLockTimeout;
    commitLockTimeout = DefaultCommitLockTimeout;
    mergeThreads = 1;
    runMergeFactor = 0;
    firstOwnSegment = 0;
    writeLock = nullptr;
    ramDirectory = nullptr;
    documentBuffer = nullptr;
    segmentInfos = nullptr;
    directory = directory_;
    directory->addRef();

    try {
        ramDirectory = new store::TransactionalRAMDirectory();
        documentBuffer = new DocumentBuffer();
        segmentInfos = new SegmentInfos(true);
        writeLock = directory->makeLock(WriteLockName);
        writeLock->obtainWithin(writeLockTimeout);
    } catch (...) {
        releaseRef(writeLock);
        releaseResourcesAfterFailure();
        throw;
    }
    try {
        MutexGuard directoryGuard(directory->directoryMutex);
        RefGuard<VornixLock> commitLock(directory->makeLock(CommitLockName));
        LockWith2 with(commitLock.get(), commitLockTimeout, this,
                       create ? LockWith2::EraseAndWriteCatalogue : LockWith2::ReadCatalogue,
                       nullptr);
        with.runLocked();
        firstOwnSegment = segmentInfos->counter;
    } catch (...) {
        try {
            writeLock->release();
        } catch (...) {
            // The failure that stopped the construction is the one to report.
        }
        releaseRef(writeLock);
        releaseResourcesAfterFailure();
        throw;
    }
    isOpen = true;
}

void IndexWriter::releaseResourcesAfterFailure() noexcept {
    if (ramDirectory != nullptr) {
        try {
            ramDirectory->close();
        } catch (...) {
            // An in-memory directory has nothing left to lose.
        }
    }
    releaseRef(ramDirectory);
    releaseRef(documentBuffer);
    releaseRef(segmentInfos);
    releaseRef(directory);
}

IndexWriter::~IndexWriter() {
    if (!isOpen) {
        return;
    }
    try {
        close();
    } catch (...) {
        // A destructor never throws; whatever close left open goes below.
    }
    if (isOpen) {
        try {
            closeResources();
        } catch (...) {
            // As above.
        }
    }
}

void IndexWriter::ensureOpen() const {
    if (!isOpen) {
        throw KavrelError(ErrorIllegalState, "this IndexWriter is closed");
    }
}

void IndexWriter::ensureAcceptingCalls() const {
    if (closing) {
        throw KavrelError(ErrorIllegalState, "this IndexWriter is closed");
    }
    ensureOpen();
}

void IndexWriter::setSimilarity(vornix::search::Similarity* similarity_) {
    similarity =
        similarity_ != nullptr ? similarity_ : vornix::search::Similarity::defaultSimilarity();
}

void IndexWriter::setMinMergeDocs(int32_t value) {
    if (value < 1) {
        throw KavrelError(ErrorIllegalArgument, "minMergeDocs must be at least 1");
    }
    minMergeDocs = value;
}

void IndexWriter::setMergeFactor(int32_t value) {
    if (value < 2) {
        throw KavrelError(ErrorIllegalArgument, "mergeFactor must be at least 2");
    }
    mergeFactor = value;
}

void IndexWriter::setRunMergeFactor(int32_t value) {
    if (value != 0 && value < 2) {
        throw KavrelError(ErrorIllegalArgument, "runMergeFactor must be 0 or at least 2");
    }
    MutexGuard guard(writerMutex);
    runMergeFactor = value;
}

void IndexWriter::setMergeThreads(int32_t value) {
    if (value < 1) {
        throw KavrelError(ErrorIllegalArgument, "mergeThreads must be at least 1");
    }
    mergeThreads = value;
}

void IndexWriter::setRAMBufferSizeMB(double mb) {
    if (!(mb >= 0 && mb <= 1048576)) {
        throw KavrelError(ErrorIllegalArgument, "ramBufferSizeMB must be between 0 and 1048576");
    }
    MutexGuard guard(writerMutex);
    ramBufferSizeMB = mb;
}

int64_t IndexWriter::ramBudgetBytes() const {
    if (ramBufferSizeMB <= 0) {
        return 0;
    }
    return std::max<int64_t>(1, static_cast<int64_t>(ramBufferSizeMB * 1048576.0));
}

int64_t IndexWriter::ramBytesUsed() {
    MutexGuard guard(writerMutex);
    return documentBuffer != nullptr ? documentBuffer->ramBytesUsed() : 0;
}

int32_t IndexWriter::committedDocCount() {
    MutexGuard guard(writerMutex);
    return static_cast<int32_t>(committedDocs);
}

std::u16string IndexWriter::newSegmentName() {
    MutexGuard guard(writerMutex);
    return SegmentInfos::segmentName(segmentInfos->counter++);
}

void IndexWriter::addDocument(vornix::document::Document* doc,
                              vornix::analysis::Analyzer* analyzer_) {
    // The inversion below uses the writer's buffer and RAM directory outside writerMutex:
    // close() waits for it.
    std::optional<Call> call;
    {
        std::lock_guard<std::mutex> lock(runMutex);
        call.emplace(this);
    }
    if (doc == nullptr) {
        throw KavrelError(ErrorNullArgument, "document cannot be null");
    }
    vornix::analysis::Analyzer* useAnalyzer = analyzer_ != nullptr ? analyzer_ : analyzer;
    if (useAnalyzer == nullptr) {
        throw KavrelError(ErrorNullArgument, "analyzer cannot be null");
    }
    // The transaction admits one addDocument at a time. Nothing in it is ever undone: the
    // only files written in it are those of buffered documents written out for a merge,
    // which stay in use when the merge fails.
    ramDirectory->beginTransaction();
    try {
        const std::u16string name = newSegmentName();
        // Inverted outside writerMutex; the buffer takes it over under the mutex.
        DocumentBuffer::BufferedDocument* buffered = documentBuffer->invertDocument(
            name, doc, useAnalyzer, similarity, maxFieldLength, termIndexInterval);
        MutexGuard guard(writerMutex);
        const int64_t budget = ramBudgetBytes();
        if (budget > 0 && documentBuffer->size() > 0 &&
            documentBuffer->ramBytesUsed() + DocumentBuffer::bytesOf(buffered) > budget) {
            // The buffer is written without the new document, which starts the next one.
            try {
                flushRamSegments();
            } catch (...) {
                DocumentBuffer::discard(buffered);
                throw;
            }
        }
        // The buffered documents stay the last entries of the catalogue, one for one, also
        // when memory runs out on the way.
        SegmentInfo* entry = nullptr;
        try {
            entry = new SegmentInfo(name, 1, ramDirectory);
        } catch (...) {
            DocumentBuffer::discard(buffered);
            throw;
        }
        try {
            documentBuffer->append(buffered);
        } catch (...) {
            releaseRef(entry);
            throw;
        }
        try {
            segmentInfos->add(entry);
        } catch (...) {
            documentBuffer->removeFrom(documentBuffer->size() - 1);
            throw;
        }
        try {
            if (budget == 0) {
                maybeMergeSegments();
            } else if (documentBuffer->ramBytesUsed() >= budget) {
                flushRamSegments();
            }
        } catch (...) {
            // A failed merge put the catalogue back as the last commit left it; when the
            // new entry is still the last one, the document was not committed.
            const int32_t last = segmentInfos->size() - 1;
            const SegmentInfo* info = segmentInfos->info(last);
            if (info != nullptr && info->directory == ramDirectory && info->name == name) {
                segmentInfos->removeFrom(last);
                dropUncommittedDocument(name);
            }
            throw;
        }
    } catch (...) {
        ramDirectory->commitTransaction();
        throw;
    }
    ramDirectory->commitTransaction();
}

struct IndexWriter::DocumentRun {
    int64_t number;
    std::u16string name;
    RefGuard<DocumentBuffer> buffer{new DocumentBuffer()};
};

IndexWriter::DocumentRun* IndexWriter::openRun() {
    // Outside writerMutex: the thread cutting the input into runs must not wait while
    // another run enters, commits or merges.
    std::unique_ptr<DocumentRun> run(new DocumentRun());
    RunTurn turn;
    std::lock_guard<std::mutex> lock(runMutex);
    // Checked under runMutex, which close() takes before it frees the catalogue.
    ensureAcceptingCalls();
    // The name, the number and the turn are taken together, so that runs enter in the order
    // opened; once the turn is reserved, opening cannot fail.
    turn.name = SegmentInfos::segmentName(segmentInfos->counter++);
    run->name = turn.name;
    runTurns.emplace(runsOpened, std::move(turn));
    run->number = runsOpened++;
    return run.release();
}

void IndexWriter::addDocument(DocumentRun* run, vornix::document::Document* doc,
                              vornix::analysis::Analyzer* analyzer_) {
    // The inversion touches only the run (and the analyzers and similarity, which the host
    // keeps), so close() need not wait for it; a run still open then is given up.
    if (closing.load(std::memory_order_relaxed)) {
        throw KavrelError(ErrorIllegalState, "this IndexWriter is closed");
    }
    if (run == nullptr || doc == nullptr) {
        throw KavrelError(ErrorNullArgument, "run and document cannot be null");
    }
    vornix::analysis::Analyzer* useAnalyzer = analyzer_ != nullptr ? analyzer_ : analyzer;
    if (useAnalyzer == nullptr) {
        throw KavrelError(ErrorNullArgument, "analyzer cannot be null");
    }
    DocumentBuffer* buffer = run->buffer.get();
    buffer->append(buffer->invertDocument(run->name, doc, useAnalyzer, similarity, maxFieldLength,
                                          termIndexInterval));
}

int32_t IndexWriter::runDocCount(const DocumentRun* run) {
    return run->buffer->size();
}

int64_t IndexWriter::runBytesUsed(const DocumentRun* run) {
    return run->buffer->ramBytesUsed();
}

void IndexWriter::endTurn(int64_t number, RunTurn&& turn) noexcept {
    auto it = runTurns.find(number);
    // A turn that ended already was given up by close().
    if (it == runTurns.end() || it->second.ended) {
        return;
    }
    it->second.ended = true;
    it->second.count = turn.count;
    it->second.packed = turn.packed;
    it->second.files = std::move(turn.files);
}

void IndexWriter::abandonRun(DocumentRun* run) {
    if (run == nullptr) {
        return;
    }
    std::unique_ptr<DocumentRun> owned(run);
    std::optional<Call> call;
    {
        std::lock_guard<std::mutex> lock(runMutex);
        endTurn(run->number, RunTurn());
        if (closing) {
            // close() enters the runs after it.
            return;
        }
        call.emplace(this);
    }
    // A failure of entering the runs after it leaves them waiting for the next entry,
    // which meets it again.
    enterReadyRuns(-1, false);
}

void IndexWriter::closeRun(DocumentRun* run) {
    if (run == nullptr) {
        return;
    }
    std::unique_ptr<DocumentRun> owned(run);
    std::optional<Call> call;
    {
        std::lock_guard<std::mutex> lock(runMutex);
        auto it = runTurns.find(run->number);
        if (closing || it == runTurns.end() || it->second.ended) {
            // Once close() has begun the run adds nothing (close gave up its turn, or it
            // gives the turn up here).
            endTurn(run->number, RunTurn());
            throw KavrelError(ErrorIllegalState, "this IndexWriter is closed");
        }
        call.emplace(this);
    }
    RunTurn finished;
    std::exception_ptr failure;
    if (run->buffer->size() > 0) {
        // Written in parallel with the other runs; only entering the catalogue is ordered.
        try {
            removeStaleSegmentFiles(run->name);
            finished.count = writeBufferedSegment(run->buffer.get(), run->name);
            if (useCompoundFile) {
                // Forced to stable storage here, on this run's thread; the commit that lists
                // the segment gives the file its compound name.
                directory->syncFile(run->name + u".tmp");
                finished.packed = true;
            } else {
                finished.files = filesOfSegment(directory, run->name);
            }
        } catch (...) {
            failure = std::current_exception();
            removeUncommittedSegment(run->name);
            finished = RunTurn();
        }
        // The memory goes back before the run waits for its turn.
        run->buffer.reset();
    }
    {
        // A failed run gives up its turn, so that the runs after it go in.
        std::lock_guard<std::mutex> lock(runMutex);
        endTurn(run->number, std::move(finished));
    }
    const std::exception_ptr enterFailure = enterReadyRuns(failure ? -1 : run->number, false);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (enterFailure) {
        std::rethrow_exception(enterFailure);
    }
}

std::exception_ptr IndexWriter::enterReadyRuns(int64_t ownRun, bool byClose) {
    {
        std::lock_guard<std::mutex> lock(runMutex);
        if (enteringRuns || (closing && !byClose)) {
            // The thread entering runs takes the ready ones when their turn comes; once
            // close() has begun, it does.
            return nullptr;
        }
        enteringRuns = true;
    }
    std::exception_ptr failure;
    std::vector<RunMerge> merges;
    for (;;) {
        // Every run whose turn has come goes in with one commit. Their turns move into the
        // batch without allocating, so none is lost on the way.
        RunTurns batch;
        bool anything = false;
        {
            std::lock_guard<std::mutex> lock(runMutex);
            for (auto it = runTurns.begin();
                 it != runTurns.end() && it->first == nextRunToEnter && it->second.ended;
                 it = runTurns.begin()) {
                anything = anything || it->second.count > 0;
                batch.insert(runTurns.extract(it));
                ++nextRunToEnter;
            }
        }
        if (batch.empty()) {
            break;
        }
        if (!anything) {
            continue;
        }
        bool entered = false;
        try {
            enterRuns(batch, merges, entered);
        } catch (...) {
            const auto own = batch.find(ownRun);
            if (!failure && (ownRun < 0 || own != batch.end())) {
                failure = std::current_exception();
            }
            if (!entered) {
                // None of them is in force: they wait for the next entry, all but the run
                // of the closeRun that reports the failure, which adds nothing.
                if (own != batch.end()) {
                    removeUncommittedSegment(own->second.name);
                    own->second.count = 0;
                    own->second.packed = false;
                    own->second.files.clear();
                }
                std::lock_guard<std::mutex> lock(runMutex);
                nextRunToEnter = batch.begin()->first;
                while (!batch.empty()) {
                    runTurns.insert(batch.extract(batch.begin()));
                }
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(runMutex);
        enteringRuns = false;
    }
    callsDone.notify_all();
    // Once another thread may enter runs: the merges take long, and runs closing meanwhile
    // go in without waiting for them.
    for (RunMerge& merge : merges) {
        try {
            doRunMerges(std::move(merge));
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    return failure;
}

void IndexWriter::enterWaitingRuns() {
    const std::exception_ptr failure = enterReadyRuns(-1, false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void IndexWriter::enterRuns(RunTurns& runs, std::vector<RunMerge>& merges, bool& entered) {
    entered = false;
    MutexGuard guard(writerMutex);
    ensureOpen();
    // Documents buffered without a run came first.
    flushRamSegments();
    // The runs' files are not the transaction's: undone, it leaves them for the next entry.
    Transaction transaction(this, segmentInfos->size());
    transaction.changing();
    for (const auto& entry : runs) {
        const RunTurn& run = entry.second;
        if (run.count == 0) {
            continue;
        }
        segmentInfos->add(new SegmentInfo(run.name, run.count, directory));
        if (run.packed) {
            uninstalledCompoundFiles.push_back(run.name);
        }
        unsyncedFiles.insert(unsyncedFiles.end(), run.files.begin(), run.files.end());
    }
    try {
        transaction.commit(nullptr);
    } catch (...) {
        entered = transaction.isKept();
        throw;
    }
    entered = true;
    merges.emplace_back();
    try {
        if (!pickRunMerge(merges.back())) {
            merges.pop_back();
        }
    } catch (...) {
        merges.pop_back();
        throw;
    }
}

bool IndexWriter::pickRunMerge(RunMerge& merge) {
    const int32_t first = similarTrailingStart(runMergeFactor > 0 ? runMergeFactor : mergeFactor);
    if (first < 0) {
        return false;
    }
    std::vector<EntryCopy> entries = copyEntries(segmentInfos, first);
    std::u16string name = newSegmentName();
    // A merge half picked would hold its segments, and every operation waiting for the
    // merges of runs, for good.
    size_t taken = 0;
    try {
        for (const EntryCopy& entry : entries) {
            mergingSegments.insert(entry.name);
            ++taken;
        }
    } catch (...) {
        for (size_t i = 0; i < taken; ++i) {
            mergingSegments.erase(entries[i].name);
        }
        throw;
    }
    merge.entries = std::move(entries);
    merge.name = std::move(name);
    std::lock_guard<std::mutex> lock(runMutex);
    ++runMergesInFlight;
    return true;
}

void IndexWriter::releaseRunMerge(const RunMerge& merge) {
    for (const EntryCopy& entry : merge.entries) {
        mergingSegments.erase(entry.name);
    }
    {
        std::lock_guard<std::mutex> lock(runMutex);
        --runMergesInFlight;
    }
    runMergesDone.notify_all();
}

void IndexWriter::lockWithoutRunMerges(std::optional<MutexGuard>& guard) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(runMutex);
            runMergesDone.wait(lock, [&] { return runMergesInFlight == 0; });
        }
        guard.emplace(writerMutex);
        // A run entering while this thread waited for the mutex may have picked a merge;
        // its segments are listed here from the pick to its end.
        if (mergingSegments.empty()) {
            return;
        }
        guard.reset();
    }
}

void IndexWriter::doRunMerges(RunMerge merge) {
    for (;;) {
        std::vector<SegmentFiles> toDelete;
        std::vector<std::u16string> newFiles;
        int32_t count = 0;
        try {
            // The segments are committed and kept out of every other merge: their files
            // stay until this merge replaces them.
            removeStaleSegmentFiles(merge.name);
            RefGuard<SegmentMerger> merger(
                new SegmentMerger(directory, merge.name, termIndexInterval, useCompoundFile));
            merger->setThreads(mergeThreads);
            for (const EntryCopy& entry : merge.entries) {
                RefGuard<SegmentInfo> info(
                    new SegmentInfo(entry.name, entry.docCount, entry.directory));
                SegmentReader* reader = new SegmentReader(info.get());
                merger->add(reader);
                toDelete.push_back({directory, reader->files()});
            }
            count = merger->merge();
            merger->closeReaders();
            if (useCompoundFile) {
                std::vector<std::u16string> packed;
                merger->createCompoundFile(merge.name + u".tmp", packed);
                installCompoundFile(merge.name);
                toDelete.push_back({directory, std::move(packed)});
            } else {
                newFiles = filesOfSegment(directory, merge.name);
            }
        } catch (...) {
            removeUncommittedSegment(merge.name);
            MutexGuard guard(writerMutex);
            releaseRunMerge(merge);
            throw;
        }
        MutexGuard guard(writerMutex);
        try {
            // Documents added without a run while the segments were merged are buffered
            // behind them; the catalogue this merge commits must list none of those.
            flushRamSegments();
        } catch (...) {
            removeUncommittedSegment(merge.name);
            releaseRunMerge(merge);
            throw;
        }
        // Where the merged entries stand now: runs entered after them, and other merges of
        // runs may have replaced entries before them. Gone (another operation merged them
        // meanwhile), the merge is given up.
        const int32_t size = segmentInfos->size();
        const int32_t n = static_cast<int32_t>(merge.entries.size());
        int32_t first = -1;
        for (int32_t i = 0; i + n <= size && first < 0; ++i) {
            if (segmentInfos->info(i)->name == merge.entries[0].name) {
                first = i;
                for (int32_t j = 1; j < n && first >= 0; ++j) {
                    if (segmentInfos->info(i + j)->name != merge.entries[j].name) {
                        first = -1;
                    }
                }
            }
        }
        if (first < 0) {
            removeUncommittedSegment(merge.name);
            releaseRunMerge(merge);
            return;
        }
        try {
            Transaction transaction(this, first);
            transaction.addSegment(merge.name);
            transaction.changing();
            const std::vector<EntryCopy> after = copyEntries(segmentInfos, first + n);
            segmentInfos->removeFrom(first);
            segmentInfos->add(new SegmentInfo(merge.name, count, directory));
            for (const EntryCopy& entry : after) {
                segmentInfos->add(new SegmentInfo(entry.name, entry.docCount, entry.directory));
            }
            for (std::u16string& file : newFiles) {
                unsyncedFiles.push_back(std::move(file));
            }
            transaction.commit(&toDelete);
        } catch (...) {
            releaseRunMerge(merge);
            throw;
        }
        releaseRunMerge(merge);
        // The merged segment may complete a group of the next size.
        RunMerge next;
        if (!pickRunMerge(next)) {
            return;
        }
        merge = std::move(next);
    }
}

void IndexWriter::dropUncommittedDocument(const std::u16string& name) noexcept {
    const int32_t buffered = documentBuffer->size();
    if (buffered > 0 && documentBuffer->nameAt(buffered - 1) == name) {
        documentBuffer->removeFrom(buffered - 1);
        return;
    }
    try {
        for (const std::u16string& file : filesOfSegment(ramDirectory, name)) {
            ramDirectory->deleteFile(file, false);
        }
    } catch (...) {
        // Files of a name no catalogue lists are never read.
    }
}

bool IndexWriter::prepareBufferedDocuments(int32_t first, bool directWriteAllowed) {
    const int32_t buffered = documentBuffer->size();
    if (buffered == 0) {
        return false;
    }
    // The buffered documents are the last entries of the catalogue.
    const int32_t bufferStart = segmentInfos->size() - buffered;
    if (first > bufferStart) {
        // Buffered documents the merge leaves behind become one-document segments.
        writeOutBufferedDocuments(first - bufferStart);
    }
    if (first < bufferStart || !directWriteAllowed) {
        // The ordinary merge reads every input as a segment.
        writeOutBufferedDocuments(documentBuffer->size());
        return false;
    }
    return true;
}

void IndexWriter::writeOutBufferedDocuments(int32_t count) {
    if (count <= 0) {
        return;
    }
    try {
        for (int32_t i = 0; i < count; ++i) {
            documentBuffer->writeDocumentSegment(i, ramDirectory);
        }
    } catch (...) {
        for (int32_t i = 0; i < count; ++i) {
            try {
                for (const std::u16string& file :
                     filesOfSegment(ramDirectory, documentBuffer->nameAt(i))) {
                    ramDirectory->deleteFile(file, false);
                }
            } catch (...) {
                // The documents stay buffered; stray files of theirs are rewritten later.
            }
        }
        throw;
    }
    documentBuffer->removeFirst(count);
}

void IndexWriter::maybeMergeSegments() {
    int64_t level = minMergeDocs;
    while (level <= maxMergeDocs) {
        int32_t first = segmentInfos->size();
        int64_t sum = 0;
        while (--first >= 0) {
            const SegmentInfo* info = segmentInfos->info(first);
            if (info->docCount >= level || mergingSegments.count(info->name) != 0) {
                break;
            }
            sum += info->docCount;
        }
        if (sum < level) {
            break;
        }
        mergeSegments(first + 1, nullptr);
        level *= mergeFactor;
    }
}

void IndexWriter::mergeSimilarSegments() {
    for (int32_t first = similarTrailingStart(mergeFactor); first >= 0;
         first = similarTrailingStart(mergeFactor)) {
        mergeSegments(first, nullptr);
    }
}

int32_t IndexWriter::similarTrailingStart(int32_t factor) {
    // Segments under this size count as this size, so that small ones merge together.
    constexpr double FloorBytes = 65536.0;
    const int32_t size = segmentInfos->size();
    if (size < factor) {
        return -1;
    }
    // The bytes of each listed segment's files, from one listing of the folder. Only
    // listed segments are sized: a run on another thread may rename or remove the files of
    // its unlisted segment between the listing and their lengths.
    std::map<std::u16string, int64_t> bytes;
    for (int32_t i = 0; i < size; ++i) {
        bytes.emplace(segmentInfos->info(i)->name, 0);
    }
    for (const std::u16string& file : directory->fileNames()) {
        const size_t dot = file.find(u'.');
        if (dot != std::u16string::npos && dot > 0) {
            auto it = bytes.find(file.substr(0, dot));
            if (it != bytes.end()) {
                it->second += directory->fileLength(file);
            }
        }
    }
    const double logFactor = std::log(static_cast<double>(mergeFactor));
    auto levelOf = [&](const SegmentInfo* info) {
        auto it = bytes.find(info->name);
        const double b = it == bytes.end() ? 0.0 : static_cast<double>(it->second);
        return std::log(std::max(b, FloorBytes)) / logFactor;
    };
    auto mergeable = [&](const SegmentInfo* info) {
        return info->directory == directory && info->docCount < maxMergeDocs &&
               mergingSegments.count(info->name) == 0;
    };
    const SegmentInfo* newest = segmentInfos->info(size - 1);
    if (!mergeable(newest)) {
        return -1;
    }
    // Similar: within three quarters of a level of the newest either way. A merged segment
    // that ends the list (no run entered after it) then takes only its peers, not every
    // smaller segment before it.
    const double top = levelOf(newest) + 0.75;
    const double bottom = levelOf(newest) - 0.75;
    int32_t first = size - 1;
    while (first > 0) {
        const SegmentInfo* info = segmentInfos->info(first - 1);
        const double level = levelOf(info);
        if (!mergeable(info) || level > top || level < bottom) {
            break;
        }
        --first;
    }
    return size - first < factor ? -1 : first;
}

void IndexWriter::flushRamSegments() {
    const int32_t size = segmentInfos->size();
    int32_t m = size - 1;
    int64_t sum = 0;
    while (m >= 0 && segmentInfos->info(m)->directory == ramDirectory) {
        sum += segmentInfos->info(m)->docCount;
        --m;
    }
    int32_t start = m + 1;
    if (ramBudgetBytes() > 0) {
        // The buffered documents become one segment; merges follow from segment sizes.
        if (start < size) {
            mergeSegments(start, nullptr);
            mergeSimilarSegments();
        }
        return;
    }
    // The last segment on disk is folded in, unless a merge of runs is reading it outside
    // writerMutex (a run entering flushes the documents buffered without a run).
    if (m >= 0 && sum + segmentInfos->info(m)->docCount <= mergeFactor &&
        segmentInfos->info(size - 1)->directory == ramDirectory &&
        mergingSegments.count(segmentInfos->info(m)->name) == 0) {
        start = m;
    }
    if (start < size) {
        mergeSegments(start, nullptr);
    }
}

void IndexWriter::mergeSegments(int32_t first, PendingCommit* pending) {
    if (prepareBufferedDocuments(first, pending == nullptr)) {
        mergeBufferedDocuments(first);
        return;
    }
    const std::u16string mergedName = newSegmentName();
    removeStaleSegmentFiles(mergedName);

    RefGuard<SegmentMerger> merger(
        new SegmentMerger(directory, mergedName, termIndexInterval, useCompoundFile));
    merger->setThreads(mergeThreads);
    Transaction transaction(this, first);
    transaction.addSegment(mergedName);
    std::vector<SegmentFiles> toDelete;
    for (int32_t i = first; i < segmentInfos->size(); ++i) {
        SegmentReader* reader = new SegmentReader(segmentInfos->info(i));
        merger->add(reader);
        Directory* readerDirectory = reader->directory();
        if (readerDirectory == directory || readerDirectory == ramDirectory) {
            toDelete.push_back({readerDirectory, reader->files()});
        }
    }
    transaction.replaceEntries(mergedName, merger->merge());
    merger->closeReaders();
    if (pending != nullptr) {
        for (SegmentFiles& files : toDelete) {
            pending->deletions.push_back(std::move(files));
        }
        pending->newSegments.push_back(mergedName);
        pending->transaction->addSegment(mergedName);
        releaseRef(pending->lastMerger);
        pending->lastMerger = merger.take();
        transaction.keep();
        return;
    }
    prepareNewSegment(merger.get(), mergedName, toDelete);
    transaction.commit(&toDelete);
}

void IndexWriter::mergeBufferedDocuments(int32_t first) {
    const std::u16string mergedName = newSegmentName();
    removeStaleSegmentFiles(mergedName);

    Transaction transaction(this, first);
    transaction.addSegment(mergedName);
    std::vector<SegmentFiles> toDelete;
    transaction.replaceEntries(mergedName, writeBufferedSegment(documentBuffer, mergedName));
    if (useCompoundFile) {
        installCompoundFile(mergedName);
    } else {
        prepareNewSegment(nullptr, mergedName, toDelete);
    }
    try {
        transaction.commit(&toDelete);
    } catch (...) {
        // Once the new segment is in force it holds the buffered documents.
        if (transaction.isKept()) {
            documentBuffer->removeFrom(0);
        }
        throw;
    }
    documentBuffer->removeFrom(0);
}

void IndexWriter::prepareNewSegment(SegmentMerger* merger, const std::u16string& name,
                                    std::vector<SegmentFiles>& toDelete) {
    if (!useCompoundFile) {
        for (std::u16string& file : filesOfSegment(directory, name)) {
            unsyncedFiles.push_back(std::move(file));
        }
        return;
    }
    // Packed before the commit, so the committed catalogue lists the segment in its final
    // form and only the compound file has to reach stable storage.
    std::vector<std::u16string> packed;
    merger->createCompoundFile(name + u".tmp", packed);
    installCompoundFile(name);
    toDelete.push_back({directory, std::move(packed)});
}

void IndexWriter::installCompoundFile(const std::u16string& name) {
    // Forced to stable storage before the locks: no catalogue lists the file yet, and the
    // runs of other threads need not wait behind its flush.
    directory->syncFile(name + u".tmp");
    {
        MutexGuard directoryGuard(directory->directoryMutex);
        RefGuard<VornixLock> commitLock(directory->makeLock(CommitLockName));
        LockWithCFS with(commitLock.get(), commitLockTimeout, this, name);
        with.runLocked();
    }
    // Forced to stable storage before its rename: the commit need not force it again.
}

int32_t IndexWriter::writeBufferedSegment(DocumentBuffer* buffer, const std::u16string& name) {
    if (!useCompoundFile) {
        return buffer->writeSegment(0, directory, name, termIndexInterval);
    }
    // The parts are packed in memory, so only the compound file reaches the index folder.
    RefGuard<store::RAMDirectory> scratch(new store::RAMDirectory());
    const int32_t count = buffer->writeSegment(0, scratch.get(), name, termIndexInterval);
    std::vector<std::u16string> packed;
    SegmentMerger::packCompoundFile(scratch.get(), name, buffer->writtenFieldInfos(),
                                    name + u".tmp", packed);
    copyFile(scratch.get(), directory, name + u".tmp");
    scratch->close();
    return count;
}

void IndexWriter::commitCatalogue(const std::vector<SegmentFiles>* segmentsToDelete,
                                  bool& created) {
    MutexGuard directoryGuard(directory->directoryMutex);
    RefGuard<VornixLock> commitLock(directory->makeLock(CommitLockName));
    LockWith2 with(commitLock.get(), commitLockTimeout, this, LockWith2::WriteCatalogue,
                   segmentsToDelete);
    try {
        with.runLocked();
    } catch (...) {
        // Once the new catalogue may be in force, the writer must go on as if it were:
        // taking it back could delete files the committed catalogue lists. Only a
        // catalogue on disk that is provably the old one means nothing was committed.
        created = with.created || (with.attempted && !catalogueProvedUnchanged(with.versionBefore));
        if (created) {
            // A catalogue that may not have reached the folder is written again by the
            // next commit or close, even with nothing new to write.
            catalogueInDoubt = !with.created;
        }
        throw;
    }
    created = true;
    catalogueInDoubt = false;
}

void IndexWriter::rewriteCatalogueInDoubt() {
    if (catalogueInDoubt) {
        bool created = false;
        commitCatalogue(nullptr, created);
    }
}

bool IndexWriter::catalogueProvedUnchanged(int64_t versionBefore) noexcept {
    try {
        return SegmentInfos::readCurrentVersion(directory) == versionBefore;
    } catch (...) {
        return false;
    }
}

void IndexWriter::removeStaleSegmentFiles(const std::u16string& name) {
    // A name can come back after an index was created anew over an old one; an old
    // ".del", separate norms or compound file of that name would otherwise be taken for
    // part of the new segment.
    for (const std::u16string& file : filesOfSegment(directory, name)) {
        directory->deleteFile(file, true);
    }
}

void IndexWriter::removeUncommittedSegment(const std::u16string& name) noexcept {
    try {
        for (const std::u16string& file : filesOfSegment(directory, name)) {
            directory->deleteFile(file, false);
        }
    } catch (...) {
        // Leftovers of a failed merge are never referenced; the next use of the name
        // removes them.
    }
}

namespace {

// Whether `name` is a segment file of the index's own naming: "_", a base-36 segment
// number, ".", then letters and digits.
bool isSegmentFileName(const std::u16string& name, std::u16string& segment) {
    const size_t dot = name.find(u'.');
    if (name.size() < 4 || name[0] != u'_' || dot == std::u16string::npos || dot < 2 ||
        dot + 1 == name.size()) {
        return false;
    }
    for (size_t i = 1; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
        if (i != dot && !alnum) {
            return false;
        }
    }
    segment = name.substr(0, dot);
    return true;
}

}  // namespace

void IndexWriter::removeOrphanFiles() {
    std::vector<std::u16string> names = directory->fileNames();
    for (const std::u16string& name : names) {
        std::u16string segment;
        bool orphan = name == u"segments.new" || name == u"deleteable.new";
        if (!orphan && isSegmentFileName(name, segment)) {
            orphan = true;
            for (int32_t i = 0; i < segmentInfos->size() && orphan; ++i) {
                orphan = segmentInfos->info(i)->name != segment;
            }
        }
        if (orphan) {
            // A file that cannot go now goes at a later opening.
            directory->deleteFile(name, false);
        }
    }
}

void IndexWriter::checkListedFiles() {
    // The files every segment has, and the size its document count gives the field index.
    static const char16_t* const required[] = {u".fnm", u".fdt", u".tis",
                                               u".tii", u".frq", u".prx"};
    for (int32_t i = 0; i < segmentInfos->size(); ++i) {
        SegmentInfo* info = segmentInfos->info(i);
        const std::u16string& name = info->name;
        auto damaged = [&](const std::u16string& file, const std::string& what) {
            const std::string message = "the index is damaged: " + store::toUtf8(file) +
                                        " of segment " + store::toUtf8(name) + " (" +
                                        std::to_string(info->docCount) + " documents) " + what;
            throw KavrelError(ErrorIo, message.c_str());
        };
        std::unique_ptr<CompoundFileReader, void (*)(CompoundFileReader*)> compound(
            nullptr, [](CompoundFileReader* r) {
                try {
                    r->close();
                } catch (const KavrelError&) {
                    // Only the table was read.
                }
                releaseRef(r);
            });
        Directory* files = directory;
        if (SegmentReader::usesCompoundFile(info)) {
            try {
                compound.reset(new CompoundFileReader(directory, name + u".cfs"));
            } catch (const KavrelError& e) {
                damaged(name + u".cfs", std::string("cannot be read: ") + e.narrowMessage());
            }
            files = compound.get();
        }
        for (const char16_t* extension : required) {
            if (!files->fileExists(name + extension)) {
                damaged(name + extension, "is missing");
            }
        }
        const int64_t fdx = files->fileLength(name + u".fdx");
        if (fdx != int64_t(info->docCount) * 8) {
            damaged(name + u".fdx", "holds " + std::to_string(fdx) + " bytes instead of " +
                                        std::to_string(int64_t(info->docCount) * 8));
        }
        if (directory->fileExists(name + u".del")) {
            const int64_t expected = 8 + (info->docCount >> 3) + 1;
            const int64_t del = directory->fileLength(name + u".del");
            if (del != expected) {
                damaged(name + u".del", "holds " + std::to_string(del) + " bytes instead of " +
                                            std::to_string(expected));
            }
        }
    }
}

void IndexWriter::installCompoundFiles() {
    for (const std::u16string& name : uninstalledCompoundFiles) {
        // A run whose earlier entry failed after this step has its compound name already.
        if (directory->fileExists(name + u".tmp") || !directory->fileExists(name + u".cfs")) {
            directory->renameFile(name + u".tmp", name + u".cfs");
        }
    }
    uninstalledCompoundFiles.clear();
}

void IndexWriter::syncNewSegments() {
    for (const std::u16string& file : unsyncedFiles) {
        directory->syncFile(file);
    }
    unsyncedFiles.clear();
}

void IndexWriter::deleteSegments(const std::vector<SegmentFiles>& segments) {
    std::vector<std::u16string> names = SegmentInfos::readDeletable(directory);
    for (const SegmentFiles& segment : segments) {
        for (const std::u16string& name : segment.names) {
            if (segment.directory == directory) {
                names.push_back(name);
            } else {
                segment.directory->deleteFile(name, true);
            }
        }
    }
    std::vector<std::u16string> failures;
    tryToDeleteAll(names, failures);
    SegmentInfos::writeDeletable(directory, failures);
}

void IndexWriter::tryToDeleteAll(const std::vector<std::u16string>& names,
                                 std::vector<std::u16string>& failures) {
    // Removing a file frees its blocks, which file systems do for several files at once:
    // many files go on mergeThreads threads, each taking a stretch of the names.
    constexpr size_t NamesPerThread = 16;
    const size_t threads =
        std::min<size_t>(static_cast<size_t>(mergeThreads), names.size() / NamesPerThread);
    if (threads <= 1) {
        for (const std::u16string& name : names) {
            tryToDelete(name, failures);
        }
        return;
    }
    const size_t stretch = (names.size() + threads - 1) / threads;
    std::vector<std::vector<std::u16string>> refused(threads);
    std::vector<std::exception_ptr> errors(threads);
    auto work = [&](size_t t) {
        try {
            const size_t end = std::min(names.size(), (t + 1) * stretch);
            for (size_t i = t * stretch; i < end; ++i) {
                tryToDelete(names[i], refused[t]);
            }
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    {
        std::vector<std::thread> workers;
        size_t started = 0;
        try {
            for (size_t t = 1; t < threads; ++t) {
                workers.emplace_back(work, t);
                ++started;
            }
        } catch (...) {
            // The stretches without a thread of their own are taken here.
        }
        for (size_t t = started + 1; t < threads; ++t) {
            work(t);
        }
        work(0);
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    for (size_t t = 0; t < threads; ++t) {
        if (errors[t]) {
            std::rethrow_exception(errors[t]);
        }
        failures.insert(failures.end(), refused[t].begin(), refused[t].end());
    }
}

void IndexWriter::deleteFiles(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> all = SegmentInfos::readDeletable(directory);
    all.insert(all.end(), names.begin(), names.end());
    std::vector<std::u16string> failures;
    tryToDeleteAll(all, failures);
    // A new index holds nothing but its catalogue: the list of leftovers is written only
    // while some remain (or while an old list cannot be removed).
    if (!failures.empty() ||
        (directory->fileExists(u"deletable") && !directory->deleteFile(u"deletable", false))) {
        SegmentInfos::writeDeletable(directory, failures);
    }
}

void IndexWriter::eraseOldIndexFiles() {
    std::vector<std::u16string> names;
    for (std::u16string& name : directory->fileNames()) {
        if (name != u"segments" && name != u"deletable" &&
            store::FSDirectory::isErasableIndexFile(name)) {
            names.push_back(std::move(name));
        }
    }
    deleteFiles(names);
}

void IndexWriter::tryToDelete(const std::u16string& name, std::vector<std::u16string>& failures) {
    // A file that a segment of the catalogue reads is never deleted, whatever asked for it:
    // all its files, or for a packed segment its compound file, deletions and norms.
    const size_t dot = name.find(u'.');
    const std::u16string segment = name.substr(0, dot);
    const std::u16string extension = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
    for (int32_t i = 0; i < segmentInfos->size(); ++i) {
        SegmentInfo* info = segmentInfos->info(i);
        if (info->directory == directory && info->name == segment &&
            (extension == u"cfs" || extension == u"del" || extension[0] == u's' ||
             !SegmentReader::usesCompoundFile(info))) {
            return;
        }
    }
    // deleteFile reports a missing file as deleted, so only a refusal costs a second look.
    if (!directory->deleteFile(name, false) && directory->fileExists(name)) {
        failures.push_back(name);
    }
}

void IndexWriter::optimize() {
    enterWaitingRuns();
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    ensureOpen();
    optimizeLocked(nullptr);
}

void IndexWriter::optimize(int32_t maxSegments) {
    if (maxSegments < 1) {
        throw KavrelError(ErrorIllegalArgument, "maxSegments must be at least 1");
    }
    enterWaitingRuns();
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    ensureOpen();
    if (maxSegments == 1) {
        optimizeLocked(nullptr);
        return;
    }
    flushRamSegments();
    const int32_t size = segmentInfos->size();
    if (size > maxSegments) {
        // One merge of the newest segments, which the merge policies keep the smallest.
        mergeSegments(maxSegments - 1, nullptr);
    }
}

void IndexWriter::mergeNewSegments() {
    enterWaitingRuns();
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    ensureOpen();
    flushRamSegments();
    int32_t first = segmentInfos->size();
    while (first > 0) {
        const SegmentInfo* info = segmentInfos->info(first - 1);
        if (info->directory != directory ||
            SegmentInfos::segmentNumber(info->name) < firstOwnSegment) {
            break;
        }
        --first;
    }
    if (segmentInfos->size() - first >= 2) {
        mergeSegments(first, nullptr);
        if (ramBudgetBytes() > 0) {
            // The merged segment may complete a group of similar ones.
            mergeSimilarSegments();
        }
    }
}

void IndexWriter::commit() {
    enterWaitingRuns();
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    ensureOpen();
    flushRamSegments();
    rewriteCatalogueInDoubt();
}

bool IndexWriter::needsOptimizing(const PendingCommit* pending) const {
    const int32_t size = segmentInfos->size();
    if (size != 1) {
        return size > 1;
    }
    SegmentInfo* info = segmentInfos->info(0);
    // A merge of this run waits for the commit to pack it; it is fresh and local.
    if (pending != nullptr && !pending->newSegments.empty() &&
        info->name == pending->newSegments.back()) {
        return false;
    }
    return SegmentReader::hasDeletions(info) || info->directory != directory ||
           (useCompoundFile &&
            (!SegmentReader::usesCompoundFile(info) || SegmentReader::hasSeparateNorms(info)));
}

void IndexWriter::optimizeLocked(PendingCommit* pending) {
    flushRamSegments();
    while (needsOptimizing(pending)) {
        mergeSegments(std::max(0, segmentInfos->size() - mergeFactor), pending);
    }
}

void IndexWriter::addIndexes(Directory** directories) {
    enterWaitingRuns();
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    ensureOpen();
    optimizeLocked(nullptr);
    PendingCommit pending;
    Transaction transaction(this, 0);
    pending.transaction = &transaction;
    transaction.changing();
    for (Directory** d = directories; d != nullptr && *d != nullptr; ++d) {
        RefGuard<SegmentInfos> other(new SegmentInfos(true));
        other->read(*d);
        for (int32_t i = 0; i < other->size(); ++i) {
            const SegmentInfo* info = other->info(i);
            segmentInfos->add(new SegmentInfo(info->name, info->docCount, *d));
        }
    }
    // Every foreign segment is merged into this directory before anything is committed,
    // so no committed catalogue lists a segment of another index.
    optimizeLocked(&pending);
    if (pending.newSegments.empty()) {
        transaction.keep();
        return;
    }
    prepareNewSegment(pending.lastMerger, pending.newSegments.back(), pending.deletions);
    transaction.commit(&pending.deletions);
}

void IndexWriter::addIndexes(IndexReader** readers) {
    enterWaitingRuns();
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    ensureOpen();
    optimizeLocked(nullptr);
    if (readers == nullptr || readers[0] == nullptr) {
        return;
    }
    const std::u16string mergedName = newSegmentName();
    removeStaleSegmentFiles(mergedName);

    RefGuard<SegmentMerger> merger(
        new SegmentMerger(directory, mergedName, termIndexInterval, useCompoundFile));
    merger->setThreads(mergeThreads);
    Transaction transaction(this, 0);
    transaction.addSegment(mergedName);
    std::vector<SegmentFiles> toDelete;
    SegmentReader* own = nullptr;
    if (segmentInfos->size() == 1) {
        own = new SegmentReader(segmentInfos->info(0));
        merger->add(own);
        toDelete.push_back({own->directory(), own->files()});
    }
    for (IndexReader** r = readers; *r != nullptr; ++r) {
        // The merger releases what it holds; the caller's reference stays intact.
        (*r)->addRef();
        merger->add(*r);
    }
    transaction.replaceEntries(mergedName, merger->merge());
    if (own != nullptr) {
        own->close();
    }
    prepareNewSegment(merger.get(), mergedName, toDelete);
    transaction.commit(&toDelete);
}

int32_t IndexWriter::docCount() {
    MutexGuard guard(writerMutex);
    ensureOpen();
    int64_t count = 0;
    for (int32_t i = 0; i < segmentInfos->size(); ++i) {
        count += segmentInfos->info(i)->docCount;
    }
    return static_cast<int32_t>(count);
}

void IndexWriter::close() {
    {
        std::unique_lock<std::mutex> lock(runMutex);
        if (!isOpen) {
            return;
        }
        // From here no call that close waits for starts; those under way end first.
        ++closesUnderWay;
        closing = true;
        callsDone.wait(lock, [&] { return callsUnderWay == 0 && !enteringRuns; });
        // Nothing closes the runs still open any more: their turns pass as abandoned ones.
        for (auto& entry : runTurns) {
            entry.second.ended = true;
        }
    }
    struct EndOfClose {
        IndexWriter* writer;
        ~EndOfClose() {
            std::lock_guard<std::mutex> lock(writer->runMutex);
            --writer->closesUnderWay;
            // A failed close leaves the writer open, taking calls again.
            writer->closing = writer->closesUnderWay > 0 || !writer->isOpen;
        }
    } endOfClose{this};
    const std::exception_ptr enterFailure = enterReadyRuns(-1, true);
    if (enterFailure) {
        std::rethrow_exception(enterFailure);
    }
    std::optional<MutexGuard> guard;
    lockWithoutRunMerges(guard);
    if (!isOpen) {
        return;
    }
    // A failed flush leaves the writer open with every buffered document, so the caller
    // can try again; the destructor gives everything up.
    flushRamSegments();
    rewriteCatalogueInDoubt();
    closeResources();
}

void IndexWriter::closeResources() {
    // Everything is given back even when one step fails; the first failure passes on.
    std::exception_ptr failure;
    // Runs a refused commit left waiting are given up with the writer: their files go.
    RunTurns waiting;
    {
        std::lock_guard<std::mutex> lock(runMutex);
        waiting.swap(runTurns);
    }
    for (const auto& entry : waiting) {
        if (entry.second.count > 0) {
            removeUncommittedSegment(entry.second.name);
        }
    }
    isOpen = false;
    try {
        ramDirectory->close();
    } catch (...) {
        failure = std::current_exception();
    }
    releaseRef(ramDirectory);
    releaseRef(documentBuffer);
    // The lock goes before the directory: closing the directory may end its life.
    try {
        writeLock->release();
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    releaseRef(writeLock);
    if (closeDirectory) {
        try {
            directory->close();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    releaseRef(directory);
    releaseRef(segmentInfos);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace index
}  // namespace vornix
