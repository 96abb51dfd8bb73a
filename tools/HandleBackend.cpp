// The library door of the tool: every index call of the commands, on the handle layer,
// with the core only where the handles offer nothing (term listing, segment catalogue,
// field names, the date text).
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DocumentBuilder.h"
#include "HandleAnalyzers.h"
#include "IndexBackend.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/document/DateField.h"
#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxField.h"
#include "vornix/handles/HxIndexChecker.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxIndexWriter.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/LockHolder.h"
#include "vornix/util/StreamCloser.h"
#include "vornix/vornix.h"

namespace vornix {
namespace tool {

namespace {

namespace fs = std::filesystem;

struct AnalyzerEntry {
    const char* name;
    std::unique_ptr<HxAnalyzer> (*make)();
};

template <class A>
std::unique_ptr<HxAnalyzer> make() {
    return std::make_unique<A>();
}

// The analyzers by name, the default first.
const AnalyzerEntry kAnalyzers[] = {
    {"standard", make<HxStandardAnalyzer>},     {"simple", make<HxSimpleAnalyzer>},
    {"whitespace", make<HxWhitespaceAnalyzer>}, {"stop", make<HxStopAnalyzer>},
    {"keyword", make<HxKeywordAnalyzer>},       {"english", make<HxEnglishAnalyzer>},
};

// A folder holding files of the index's naming but no catalogue is an index that lost its
// "segments"; writing a new index there would erase them.
void refuseFilesWithoutCatalogue(const std::string& path) {
    std::error_code ec;
    std::vector<std::string> found;
    uintmax_t bytes = 0;
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code sizeError;
        if (HxIndexReader::isVornixFile(hxFromUtf8(name)) && it->is_regular_file(sizeError)) {
            found.push_back(name);
            uintmax_t size = it->file_size(sizeError);
            bytes += sizeError ? 0 : size;
        }
    }
    if (found.empty()) {
        return;
    }
    std::sort(found.begin(), found.end());
    std::string listed;
    for (size_t i = 0; i < found.size() && i < 5; ++i) {
        listed += (i == 0 ? "" : ", ") + found[i];
    }
    if (found.size() > 5) {
        listed += ", ...";
    }
    std::string message = path + " holds " + std::to_string(found.size()) + " index files (" +
                          std::to_string(bytes) + " bytes: " + listed +
                          ") but no catalogue \"segments\"; refusing to write over them "
                          "(--create erases them)";
    throw KavrelError(ErrorIo, message.c_str());
}

// Inverts runs of consecutive documents on several threads. The caller's thread cuts the
// input into runs and opens each run in input order; any idle worker takes the next run,
// inverts it with an analyzer of its own and closes it, which puts its segment after those
// of the runs opened before. At most one run per worker waits. With a memory share per run,
// the text of each new run is sized from the memory the last inverted run took for its
// text, so that the inverted runs together keep to about threads * runBytes whatever the
// documents are like (short ones cost more memory per byte of text than long ones).
class ParallelInverter {
  public:
    ParallelInverter(const HxIndexWriter& writer_, const WriterOptions& o)
        : writer(writer_),
          runBytes(o.runBytes),
          runTextBytes(std::max<int64_t>(1, o.runTextBytes)),
          runDocs(o.runDocs ? std::max<size_t>(1, size_t(*o.runDocs)) : 0),
          maxWaiting(static_cast<size_t>(o.threads)),
          onFailedDocument(o.onFailedDocument),
          beforeCommit(o.beforeCommit) {
        for (int32_t i = 0; i < o.threads; ++i) {
            workers.emplace_back([this, name = o.analyzer] { work(name); });
        }
    }

    ~ParallelInverter() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& worker : workers) {
            worker.join();
        }
        for (Batch& batch : waiting) {
            writer.abandonRun(batch.run);
        }
    }

    ParallelInverter(const ParallelInverter&) = delete;
    ParallelInverter& operator=(const ParallelInverter&) = delete;

    void add(const std::vector<ToolField>& fields, int64_t line) {
        current.documents.push_back(Document{current.fields.size(), fields.size(), line});
        for (const ToolField& field : fields) {
            current.fields.push_back(FieldSpan{current.texts.size(), field.name.size(),
                                               field.value.size(), field.stored, field.tokenized});
            current.texts += field.name;
            current.texts += field.value;
            currentBytes += static_cast<int64_t>(field.value.size());
        }
        int64_t limit = runTextBytes.load(std::memory_order_relaxed);
        if (inputLeft >= 0) {
            // Within a run per thread of the end, runs take their share of what is left (a
            // quarter of a run at least): the threads then end their last runs together
            // instead of one after another.
            const int64_t share = inputLeft / static_cast<int64_t>(workers.size());
            limit = std::min(limit, std::max(share, limit / 4));
        }
        if (runDocs > 0 ? current.documents.size() >= runDocs : currentBytes >= limit) {
            dispatch();
        }
    }

    // The input still to come, in bytes; -1 when it is not known.
    void setInputLeft(int64_t bytes) { inputLeft = bytes; }

    // Hands over the documents taken so far and waits until every run is in the index;
    // passes on the first failure of a run.
    void drain() {
        dispatch();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return (waiting.empty() && busy == 0) || failure; });
        throwFailure();
    }

  private:
    // A field of a batch: its name and then its value in the batch's texts.
    struct FieldSpan {
        size_t start;
        size_t nameLength;
        size_t valueLength;
        bool stored;
        bool tokenized;
    };
    struct Document {
        size_t firstField;
        size_t fieldCount;
        int64_t line;
    };
    // The documents of a batch, their fields and texts end to end in three arrays, which
    // go back to the reading thread to be filled again once the batch is inverted: a
    // document costs no allocation of its own.
    struct Batch {
        HxIndexWriter::Run* run = nullptr;
        std::vector<Document> documents;
        std::vector<FieldSpan> fields;
        std::string texts;
        int64_t textBytes = 0;
    };

    void throwFailure() {
        if (failure) {
            std::exception_ptr first = failure;
            std::rethrow_exception(first);
        }
    }

    void dispatch() {
        if (current.documents.empty()) {
            return;
        }
        if (beforeCommit) {
            beforeCommit();
        }
        std::vector<Batch> surplus;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting.size() < maxWaiting || failure; });
        throwFailure();
        // Opened here, on the reading thread, so that runs take the input's order.
        current.run = writer.openRun();
        current.textBytes = currentBytes;
        waiting.push_back(std::move(current));
        current = Batch();
        currentBytes = 0;
        if (!spent.empty()) {
            current = std::move(spent.back());
            spent.pop_back();
        }
        while (spent.size() > maxWaiting) {
            surplus.push_back(std::move(spent.back()));
            spent.pop_back();
        }
        lock.unlock();
        changed.notify_all();
    }

    void work(const std::string& analyzerName) {
        std::unique_ptr<HxAnalyzer> analyzer = makeAnalyzer(analyzerName);
        DocumentBuilder builder;
        std::vector<FieldText> views;
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return !waiting.empty() || stopping; });
                if (waiting.empty()) {
                    return;
                }
                batch = std::move(waiting.front());
                waiting.pop_front();
                ++busy;
                if (failure) {
                    // After a failure nothing more goes in.
                    --busy;
                    lock.unlock();
                    writer.abandonRun(batch.run);
                    changed.notify_all();
                    continue;
                }
            }
            changed.notify_all();
            try {
                for (const Document& document : batch.documents) {
                    try {
                        views.clear();
                        for (size_t f = 0; f < document.fieldCount; ++f) {
                            const FieldSpan& span = batch.fields[document.firstField + f];
                            const char* name = batch.texts.data() + span.start;
                            views.push_back(FieldText{{name, span.nameLength},
                                                      {name + span.nameLength, span.valueLength},
                                                      span.stored,
                                                      span.tokenized});
                        }
                        writer.addDocument(batch.run, builder.build(views), *analyzer);
                    } catch (const KavrelError& e) {
                        if (!onFailedDocument) {
                            throw;
                        }
                        std::lock_guard<std::mutex> lock(reportMutex);
                        onFailedDocument(document.line, "error " + std::to_string(e.number()) +
                                                            ": " + e.narrowMessage());
                    }
                }
                {
                    // Given back to the reading thread, which fills them again: the arrays
                    // keep their room, so that later batches allocate nothing.
                    std::lock_guard<std::mutex> lock(mutex);
                    Batch& room = spent.emplace_back();
                    room.documents.swap(batch.documents);
                    room.fields.swap(batch.fields);
                    room.texts.swap(batch.texts);
                    room.documents.clear();
                    room.fields.clear();
                    room.texts.clear();
                }
                resizeRuns(batch);
                HxIndexWriter::Run* run = batch.run;
                batch.run = nullptr;
                writer.closeRun(run);
            } catch (...) {
                if (batch.run != nullptr) {
                    writer.abandonRun(batch.run);
                }
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                --busy;
            }
            changed.notify_all();
        }
    }

    // The text of the runs to come: as much as took runBytes of memory in this run.
    void resizeRuns(const Batch& batch) {
        const int64_t used = HxIndexWriter::runBytesUsed(batch.run);
        if (runBytes <= 0 || used <= 0 || batch.textBytes <= 0) {
            return;
        }
        const double text = double(runBytes) * double(batch.textBytes) / double(used);
        runTextBytes.store(std::clamp<int64_t>(int64_t(text), 65536, runBytes),
                           std::memory_order_relaxed);
    }

    const HxIndexWriter& writer;
    const int64_t runBytes;
    // Set by the workers, read by the reading thread.
    std::atomic<int64_t> runTextBytes;
    const size_t runDocs;
    const size_t maxWaiting;
    std::function<void(int64_t, const std::string&)> onFailedDocument;
    std::function<void()> beforeCommit;
    // Used by the reading thread only: the batch being filled and the bytes of its values.
    Batch current;
    int64_t currentBytes = 0;
    int64_t inputLeft = -1;
    // Guarded by mutex; `changed` is signalled when any of them changes.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> waiting;
    // The arrays of inverted batches, emptied, for the reading thread to fill again.
    std::vector<Batch> spent;
    int32_t busy = 0;
    bool stopping = false;
    std::exception_ptr failure;
    // Serialises the reports of failed documents.
    std::mutex reportMutex;
    std::vector<std::thread> workers;
};

class HandleWriterSession : public IndexWriterSession {
  public:
    HandleWriterSession(const std::string& path, const WriterOptions& o)
        : analyzer(makeAnalyzer(o.analyzer)), beforeCommit(o.beforeCommit) {
        HxString hxPath = hxFromUtf8(path);
        bool create = o.create || !HxIndexReader::indexExists(hxPath);
        if (create && !o.create) {
            refuseFilesWithoutCatalogue(path);
        }
        writer.emplace(hxPath, *analyzer, create, true);
        if (o.mergeFactor) {
            writer->setMergeFactor(*o.mergeFactor);
        }
        if (o.maxBufferedDocs) {
            writer->setMaxBufferedDocs(*o.maxBufferedDocs);
        } else if (o.ramBufferMB) {
            writer->setRAMBufferSizeMB(*o.ramBufferMB);
            commitEvery = std::chrono::duration<double>(o.commitEverySeconds);
            budgetBytes = static_cast<int64_t>(*o.ramBufferMB * 1048576.0);
        }
        // Whole fields unless a limit is asked for. The writer stops after the token that
        // passes its limit, so it keeps limit + 1 tokens; the tool's option counts the
        // tokens kept.
        tokenLimit = o.maxFieldLength.value_or(0);
        writer->setMaxFieldLength(tokenLimit == 0 ? std::numeric_limits<int32_t>::max()
                                                  : tokenLimit - 1);
        writer->setUseCompoundFile(o.useCompoundFile);
        writer->setMergeThreads(std::max(1, o.threads));
        if (o.threads > 1) {
            // The runs' segments are merged into one at the end (mergeNewSegments): meanwhile
            // they merge only when they add up to mergeFactor budgets' worth (a run takes its
            // share of half the budget), which keeps them bounded on long inputs without
            // rewriting short ones twice.
            writer->setRunMergeFactor(static_cast<int32_t>(
                std::min<int64_t>(int64_t(writer->getMergeFactor()) * 2 * o.threads, 1 << 20)));
            parallel.reset(new ParallelInverter(*writer, o));
        }
    }

    ~HandleWriterSession() override {
        try {
            close();
        } catch (...) {
            // A failing close after a failure already reported; the writer's destructor
            // still releases the lock.
        }
    }

    void addDocument(const std::vector<ToolField>& fields, int64_t line) override {
        if (tokenLimit > 0) {
            for (const ToolField& field : fields) {
                if (field.tokenized && isCut(hxFromUtf8(field.name), hxFromUtf8(field.value))) {
                    ++cut;
                }
            }
        }
        if (parallel) {
            parallel->add(fields, line);
            return;
        }
        if (beforeCommit && mayFlush(fields)) {
            beforeCommit();
        }
        writer->addDocument(builder.build(fields), *analyzer);
        maybeCommit();
    }

    void optimize() override {
        drain();
        writer->optimize();
    }

    void optimize(int32_t maxSegments) override {
        drain();
        writer->optimize(maxSegments);
    }

    void setInputLeft(int64_t bytes) override {
        if (parallel) {
            parallel->setInputLeft(bytes);
        }
    }

    void mergeNewSegments() override {
        drain();
        // The inverting threads end first: the merge's threads then take over their memory
        // (the allocator's arenas of ended threads) instead of adding to it. Documents
        // added after this are inverted on the caller's thread.
        parallel.reset();
#ifdef __GLIBC__
        // What they held goes back to the system rather than staying with the allocator
        // while the merge maps its inputs.
        malloc_trim(0);
#endif
        writer->mergeNewSegments();
    }

    void commit() override {
        drain();
        writer->commit();
        lastCommit = Clock::now();
        lastCommittedCount = writer->committedDocCount();
    }

    int32_t committedDocCount() override {
        return writer->committedDocCount();
    }

    void addIndexes(const std::vector<std::string>& sources) override;

    int32_t docCount() override {
        return writer->docCount();
    }

    int64_t cutFields() const override {
        return cut;
    }

    void close() override {
        if (writer) {
            if (parallel) {
                // The runs already handed over are finished; a failure ends them all.
                std::exception_ptr failure;
                try {
                    parallel->drain();
                } catch (...) {
                    failure = std::current_exception();
                }
                parallel.reset();
                if (failure) {
                    writer->close();
                    writer.reset();
                    std::rethrow_exception(failure);
                }
            }
            if (beforeCommit) {
                beforeCommit();
            }
            writer->close();
            writer.reset();
        }
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Hands over what the inverting threads have not taken yet and waits for them, after
    // telling beforeCommit.
    void drain() {
        if (parallel) {
            parallel->drain();
        } else if (beforeCommit) {
            beforeCommit();
        }
    }

    // Whether adding a document of these fields on this thread may flush the buffer, and
    // so commit: with the memory budget, once the buffer is within a generous estimate of
    // the document's inverted size (four times its text, doubled) of the budget; with the
    // count policy, at every document.
    bool mayFlush(const std::vector<ToolField>& fields) const {
        if (budgetBytes <= 0) {
            return true;
        }
        int64_t text = 0;
        for (const ToolField& field : fields) {
            text += static_cast<int64_t>(field.value.size());
        }
        return writer->ramBytesUsed() + 8 * text + 65536 >= budgetBytes;
    }

    // Commits when the timer runs out; a commit the writer made by itself restarts it.
    void maybeCommit() {
        if (commitEvery.count() <= 0) {
            return;
        }
        const int32_t committed = writer->committedDocCount();
        if (committed != lastCommittedCount) {
            lastCommittedCount = committed;
            lastCommit = Clock::now();
        } else if (Clock::now() - lastCommit >= commitEvery) {
            commit();
        }
    }

    // Whether the text holds more tokens than the limit.
    bool isCut(const HxString& name, const HxString& value) const {
        int32_t tokens = 0;
        analyzer->coreAnalyzer()->forEachToken(
            name.c_str(), value.c_str(), static_cast<int32_t>(value.size()),
            [&](vornix::analysis::Token&) { return ++tokens <= tokenLimit; });
        return tokens > tokenLimit;
    }

    std::unique_ptr<HxAnalyzer> analyzer;
    // The documents added on the caller's thread.
    DocumentBuilder builder;
    std::optional<HxIndexWriter> writer;
    // Declared after the writer, so that its threads end before the writer goes.
    std::unique_ptr<ParallelInverter> parallel;
    std::chrono::duration<double> commitEvery{0};
    Clock::time_point lastCommit = Clock::now();
    int32_t lastCommittedCount = 0;
    int32_t tokenLimit = 0;
    int64_t cut = 0;
    std::function<void()> beforeCommit;
    // The memory budget in bytes; 0 with the count policy.
    int64_t budgetBytes = 0;
};

// Closes reader handles when the scope ends, so a failure leaves no folder open; a close
// that fails then is passed over (the failure on its way matters more). On success the
// caller closes them itself first, and sees the errors of their commits.
struct ReaderCloser {
    std::vector<HxIndexReader>& readers;
    ~ReaderCloser() {
        for (auto& reader : readers) {
            try {
                reader.close();
            } catch (...) {
                // See above.
            }
        }
    }
};

void HandleWriterSession::addIndexes(const std::vector<std::string>& sources) {
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    readers.reserve(sources.size());
    for (const auto& source : sources) {
        readers.push_back(HxIndexReader::open(hxFromUtf8(source)));
    }
    std::vector<HxIndexReader*> pointers;
    for (auto& r : readers) {
        pointers.push_back(&r);
    }
    writer->addIndexes(pointers);
    for (auto& r : readers) {
        r.close();
    }
}

HxIndexReader openReader(const std::string& path, std::vector<HxIndexReader>& readers) {
    readers.push_back(HxIndexReader::open(hxFromUtf8(path)));
    return readers.back();
}

}  // namespace

const std::vector<std::string>& analyzerNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const AnalyzerEntry& entry : kAnalyzers) {
            all.push_back(entry.name);
        }
        return all;
    }();
    return names;
}

std::unique_ptr<HxAnalyzer> makeAnalyzer(const std::string& name) {
    for (const AnalyzerEntry& entry : kAnalyzers) {
        if (name == entry.name) {
            return entry.make();
        }
    }
    return kAnalyzers[0].make();
}

std::unique_ptr<IndexWriterSession> openWriter(const std::string& path,
                                               const WriterOptions& options) {
    return std::make_unique<HandleWriterSession>(path, options);
}

bool indexExists(const std::string& path) {
    return HxIndexReader::indexExists(hxFromUtf8(path));
}

int32_t liveDocCount(const std::string& path) {
    if (!indexExists(path)) {
        return 0;
    }
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    return openReader(path, readers).numDocs();
}

int32_t documentAfterLive(const std::string& path, int64_t live) {
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    HxIndexReader reader = openReader(path, readers);
    const int32_t maxDoc = reader.maxDoc();
    int64_t seen = 0;
    int32_t doc = 0;
    for (; doc < maxDoc && seen < live; ++doc) {
        seen += reader.isDeleted(doc) ? 0 : 1;
    }
    return doc;
}

int64_t removeOlderCopies(const std::string& path, const std::string& field,
                          const std::vector<std::string>& keys, int32_t firstNew) {
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    HxIndexReader reader = openReader(path, readers);
    vornix::index::IndexReader* core = reader.coreReader();
    const std::u16string field16 = hxFromUtf8(field);
    int64_t deleted = 0;
    std::vector<int32_t> docs;
    for (const std::string& key : keys) {
        HxTerm term(field16, hxFromUtf8(key));
        vornix::index::TermDocs* termDocs = core->termDocs(term.coreTerm());
        vornix::StreamGuard<vornix::index::TermDocs> guard(termDocs);
        docs.clear();
        while (termDocs->next()) {
            docs.push_back(termDocs->doc());
        }
        // Documents are numbered in the order they were added, merges included: the
        // highest number is the copy added last. A key whose last copy is an older one
        // (its new document failed or never reached a commit) keeps all its copies.
        if (docs.empty() || docs.back() < firstNew) {
            continue;
        }
        for (size_t i = 0; i + 1 < docs.size(); ++i) {
            reader.deleteDocument(docs[i]);
            ++deleted;
        }
    }
    // Commits the deletions; a failure here is reported.
    reader.close();
    return deleted;
}

std::vector<LockState> lockStates(const std::string& path) {
    std::vector<LockState> states;
    std::error_code ec;
    for (const char* name : {"write.lock", "commit.lock"}) {
        LockState state;
        state.name = name;
        const std::string lockPath =
            hxToUtf8(vornix::store::FSDirectory::lockFilePath(hxFromUtf8(path), hxFromUtf8(name)));
        state.held = fs::exists(lockPath, ec);
        vornix::store::LockHolder holder;
        if (state.held && vornix::store::LockHolder::read(lockPath, holder)) {
            state.known = true;
            state.holder = holder.describe();
            state.onThisHost = holder.isOnThisHost();
            state.alive = holder.isAlive();
        }
        states.push_back(state);
    }
    return states;
}

int64_t removeDuplicateKeys(const std::string& path, const std::string& field) {
    std::vector<std::string> keys;
    listTerms(path, field, [&](const std::string& text, int32_t docFreq) {
        if (docFreq > 1) {
            keys.push_back(text);
        }
    });
    return keys.empty() ? 0 : removeOlderCopies(path, field, keys, 0);
}

bool isLocked(const std::string& path) {
    return HxIndexReader::isLocked(hxFromUtf8(path));
}

void unlockIndex(const std::string& path) {
    HxIndexReader::unlock(hxFromUtf8(path));
}

bool isIndexFile(const std::string& name) {
    return HxIndexReader::isVornixFile(hxFromUtf8(name));
}

CheckSummary checkIndex(const std::string& path, bool quick) {
    HxIndexChecker checker(hxFromUtf8(path));
    checker.setQuick(quick);
    const HxIndexCheckReport report = checker.check();
    CheckSummary s;
    s.version = report.version;
    s.segmentCount = report.segmentCount;
    s.documents = report.documents;
    s.deletedDocuments = report.deletedDocuments;
    s.storedFields = report.storedFields;
    s.terms = report.terms;
    s.postings = report.postings;
    s.positions = report.positions;
    s.vectorTerms = report.vectorTerms;
    s.bytes = report.bytes;
    s.seconds = report.seconds;
    s.faults = report.faultCount();
    s.warnings = report.warningCount();
    s.unlistedFaults = report.unlistedFaults;
    for (const HxIndexFault& f : report.faults) {
        s.findings.push_back(CheckFinding{f.isWarning, hxToUtf8(f.segment), hxToUtf8(f.file),
                                          hxToUtf8(f.compoundFile), f.offset, f.compoundOffset,
                                          hxToUtf8(f.field), hxToUtf8(f.term), f.document,
                                          hxToUtf8(f.message)});
    }
    return s;
}

IndexSummary describeIndex(const std::string& path) {
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    HxIndexReader reader = openReader(path, readers);
    IndexSummary s;
    s.version = reader.getVersion();
    s.numDocs = reader.numDocs();
    s.maxDoc = reader.maxDoc();
    vornix::index::IndexReader* core = reader.coreReader();

    vornix::index::SegmentInfos infos;
    infos.read(core->directory());
    for (int32_t i = 0; i < infos.size(); ++i) {
        const vornix::index::SegmentInfo* info = infos.info(i);
        s.segments.push_back(SegmentSummary{hxToUtf8(info->name), info->docCount});
    }

    std::vector<std::u16string> indexed;
    std::vector<std::u16string> unindexed;
    core->fieldNames(vornix::index::IndexReader::IndexedFieldNames, indexed);
    core->fieldNames(vornix::index::IndexReader::UnindexedFieldNames, unindexed);
    for (const auto& name : indexed) {
        s.fields.push_back(FieldSummary{hxToUtf8(name), true});
    }
    for (const auto& name : unindexed) {
        if (std::find(indexed.begin(), indexed.end(), name) == indexed.end()) {
            s.fields.push_back(FieldSummary{hxToUtf8(name), false});
        }
    }
    std::sort(s.fields.begin(), s.fields.end(),
              [](const FieldSummary& a, const FieldSummary& b) { return a.name < b.name; });
    return s;
}

void listTerms(const std::string& path, const std::string& field,
               const std::function<void(const std::string&, int32_t)>& onTerm) {
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    HxIndexReader reader = openReader(path, readers);
    HxTerm first(hxFromUtf8(field), HxString());
    vornix::index::TermEnum* terms = reader.coreReader()->terms(first.coreTerm());
    vornix::StreamGuard<vornix::index::TermEnum> guard(terms);
    const std::u16string field16 = hxFromUtf8(field);
    do {
        vornix::index::Term* t = terms->term(false);
        if (t == nullptr || field16 != t->field()) {
            break;
        }
        onTerm(hxToUtf8(HxString(t->text())), terms->docFreq());
    } while (terms->next());
}

int32_t deleteDocuments(const std::string& path, const std::string& field,
                        const std::string& text) {
    std::vector<HxIndexReader> readers;
    ReaderCloser closer{readers};
    HxIndexReader reader = openReader(path, readers);
    int32_t n = reader.deleteDocuments(HxTerm(hxFromUtf8(field), hxFromUtf8(text)));
    // Commits the deletions; a failure here is reported.
    reader.close();
    return n;
}

std::string dateText(int64_t millis) {
    TCHAR* text = vornix::document::DateField::timeToText(millis);
    std::string result = hxToUtf8(HxString(text));
    delete[] text;
    return result;
}

}  // namespace tool
}  // namespace vornix
