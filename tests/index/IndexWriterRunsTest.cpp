// Runs of the writer: documents inverted on several threads enter the index in the order
// the runs were opened, whatever order the threads finish in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/AllocationFaults.h"
#include "support/FaultyDirectory.h"
#include "support/IndexFixtures.h"
#include "support/TestSeed.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace index {
namespace {

using testsupport::Model;
using testsupport::Owned;

constexpr int32_t Documents = 700;
// Every 97th document has a field the writer refuses (compressed), so inverting it fails.
bool fails(int32_t id) {
    return id % 97 == 5;
}

// Indexes the documents in runs of `runSize` on `threads` threads, each thread with its own
// analyzer; runs are opened in order and closed in whatever order the threads get to them.
// Returns the ids whose addDocument failed.
std::vector<int32_t> indexInRuns(store::Directory* directory,
                                 const std::vector<std::u16string>& bodies, int32_t threads,
                                 int32_t runSize, uint32_t seed) {
    analysis::WhitespaceAnalyzer writerAnalyzer;
    Owned<IndexWriter> writer(new IndexWriter(directory, &writerAnalyzer, true));
    writer->setMergeFactor(3);
    std::vector<IndexWriter::DocumentRun*> runs;
    for (int32_t first = 0; first < Documents; first += runSize) {
        runs.push_back(writer->openRun());
    }
    // Threads take runs in a shuffled order, so later runs often close first.
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    std::atomic<size_t> next{0};
    std::vector<std::vector<int32_t>> failed(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            analysis::WhitespaceAnalyzer analyzer;
            for (size_t k = next++; k < order.size(); k = next++) {
                const size_t r = order[k];
                const int32_t first = static_cast<int32_t>(r) * runSize;
                for (int32_t id = first; id < std::min(Documents, first + runSize); ++id) {
                    Owned<document::Document> doc(
                        testsupport::makeDoc(id, bodies[static_cast<size_t>(id)]));
                    if (fails(id)) {
                        doc->add(new document::Field(
                            u"packed", u"x",
                            document::Field::StoreCompress | document::Field::IndexTokenized));
                    }
                    try {
                        writer->addDocument(runs[r], doc.get(), &analyzer);
                    } catch (const KavrelError& e) {
                        EXPECT_EQ(ErrorRuntime, e.number());
                        failed[static_cast<size_t>(t)].push_back(id);
                    }
                }
                writer->closeRun(runs[r]);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    writer->close();
    std::vector<int32_t> all;
    for (const auto& list : failed) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Adds document `id` (the text "word") as a run of its own.
void addRun(IndexWriter* writer, int32_t id) {
    IndexWriter::DocumentRun* run = writer->openRun();
    Owned<document::Document> doc(testsupport::makeDoc(id, u"word"));
    writer->addDocument(run, doc.get());
    writer->closeRun(run);
}

TEST(IndexWriterRunsTest, DocumentsKeepTheirOrderWhateverTheThreadsAndAFailureStaysAlone) {
    const testsupport::TestSeed seed(20261225);
    std::mt19937 random(seed.value);
    std::vector<std::u16string> bodies;
    Model model;
    std::vector<int32_t> expectedFailures;
    for (int32_t id = 0; id < Documents; ++id) {
        bodies.push_back(testsupport::randomBody(random));
        if (fails(id)) {
            expectedFailures.push_back(id);
        } else {
            model.add(id, bodies.back());
        }
    }
    struct Case {
        int32_t threads;
        int32_t runSize;
    } cases[] = {{1, 700}, {1, 50}, {2, 37}, {8, 20}, {8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, runs of " + std::to_string(c.runSize));
        store::RAMDirectory directory;
        EXPECT_EQ(expectedFailures, indexInRuns(&directory, bodies, c.threads, c.runSize,
                                                static_cast<uint32_t>(c.threads * 31 + c.runSize)));
        model.check(&directory);
    }
}

TEST(IndexWriterRunsTest, AnAbandonedOrEmptyRunLetsTheLaterRunsIn) {
    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    IndexWriter::DocumentRun* first = writer->openRun();
    IndexWriter::DocumentRun* empty = writer->openRun();
    IndexWriter::DocumentRun* last = writer->openRun();
    Owned<document::Document> doc(testsupport::makeDoc(1, u"one"));
    writer->addDocument(first, doc.get());
    writer->addDocument(last, doc.get());
    EXPECT_EQ(1, IndexWriter::runDocCount(last));
    EXPECT_GT(IndexWriter::runBytesUsed(last), 0);
    // A plain document enters before the next run that enters.
    testsupport::addDoc(writer.get(), 2, u"two");
    writer->abandonRun(first);
    writer->closeRun(empty);
    writer->closeRun(last);
    EXPECT_EQ(2, writer->committedDocCount());
    writer->close();
    testsupport::expectIdList(&directory, {2, 1});
}

// A folder whose listing holds the file of a segment no catalogue lists, gone by the time
// its length is asked for: another run's packed file, renamed to its compound name between
// the two.
class VanishingFileDirectory : public store::RAMDirectory {
  public:
    std::vector<std::u16string> fileNames() override {
        std::vector<std::u16string> names = RAMDirectory::fileNames();
        names.push_back(u"_zzz.tmp");
        return names;
    }
};

TEST(IndexWriterRunsTest, AFileRenamedWhileSegmentsAreSizedDoesNotFailTheRun) {
    analysis::WhitespaceAnalyzer analyzer;
    VanishingFileDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    writer->setMergeFactor(2);
    for (int32_t id = 0; id < 4; ++id) {
        addRun(writer.get(), id);
    }
    writer->close();
    testsupport::expectIdList(&directory, {0, 1, 2, 3});
}

// The names of the catalogue's segments, in order.
std::vector<std::u16string> segmentNames(store::Directory* directory) {
    SegmentInfos infos(true);
    infos.read(directory);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < infos.size(); ++i) {
        names.push_back(infos.info(i)->name);
    }
    return names;
}

// The segments a writer made (its runs' and its flushes') end merged into one behind the
// segments it found, which stay as they were; with fewer than two made, nothing is merged.
TEST(IndexWriterRunsTest, MergeNewSegmentsMergesOnlyWhatTheWriterMade) {
    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory directory;
    auto addRun = [&](IndexWriter* writer, int32_t id) {
        IndexWriter::DocumentRun* run = writer->openRun();
        Owned<document::Document> doc(testsupport::makeDoc(id, u"word"));
        writer->addDocument(run, doc.get());
        writer->closeRun(run);
    };
    {
        Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
        addRun(writer.get(), 0);
        addRun(writer.get(), 1);
        writer->close();
    }
    const std::vector<std::u16string> found = segmentNames(&directory);
    ASSERT_EQ(2u, found.size());
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, false));
    writer->setMergeThreads(4);
    writer->mergeNewSegments();
    EXPECT_EQ(found, segmentNames(&directory));
    addRun(writer.get(), 2);
    writer->mergeNewSegments();
    ASSERT_EQ(3u, segmentNames(&directory).size());
    for (int32_t id = 3; id < 6; ++id) {
        addRun(writer.get(), id);
    }
    testsupport::addDoc(writer.get(), 6, u"word");
    writer->mergeNewSegments();
    const std::vector<std::u16string> after = segmentNames(&directory);
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ(found[0], after[0]);
    EXPECT_EQ(found[1], after[1]);
    writer->close();
    testsupport::expectIdList(&directory, {0, 1, 2, 3, 4, 5, 6});
}

TEST(IndexWriterRunsTest, ALargeNewestSegmentIsNotMergedWithTheSmallOnesBeforeIt) {
    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    writer->setMergeFactor(3);
    writer->setMaxFieldLength(100000);
    // Two one-word runs, then one of 60,000 distinct words: more than a level above them.
    std::u16string large;
    for (int32_t i = 0; i < 60000; ++i) {
        const std::string number = std::to_string(i);
        large += u"w" + std::u16string(number.begin(), number.end()) + u" ";
    }
    const std::u16string bodies[] = {u"one", u"two", large};
    for (int32_t id = 0; id < 3; ++id) {
        IndexWriter::DocumentRun* run = writer->openRun();
        Owned<document::Document> doc(testsupport::makeDoc(id, bodies[id]));
        writer->addDocument(run, doc.get());
        writer->closeRun(run);
    }
    writer->close();
    SegmentInfos infos(true);
    infos.read(&directory);
    EXPECT_EQ(3, infos.size());
    testsupport::expectIdList(&directory, {0, 1, 2});
}

// A folder that, once armed, holds the first reading of a segment file (a merge opening its
// inputs) until it is let go, at most ten seconds.
class HeldMergeDirectory : public store::RAMDirectory {
  public:
    store::IndexInput* open(const std::u16string& name) override {
        std::unique_lock<std::mutex> lock(mutex);
        if (armed && !name.empty() && name[0] == u'_') {
            armed = false;
            held = true;
            changed.notify_all();
            timedOut = !changed.wait_for(lock, std::chrono::seconds(10), [&] { return let; });
        }
        lock.unlock();
        return RAMDirectory::open(name);
    }
    void arm() {
        std::lock_guard<std::mutex> lock(mutex);
        armed = true;
    }
    bool awaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(mutex);
        let = true;
        changed.notify_all();
    }
    bool timedOut = false;

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    bool let = false;
};

// Two runs of one document each under a merge factor of 2: the second run's closeRun,
// on a thread of its own, merges the two segments and is held before it reads them.
class IndexWriterRunMergeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writer.reset(new IndexWriter(&directory, &analyzer, true));
        writer->setMergeFactor(2);
        addRun(writer.get(), 0);
        directory.arm();
        merging = std::thread([this] {
            try {
                addRun(writer.get(), 1);
            } catch (const KavrelError& e) {
                mergeFailure = e.narrowMessage();
            }
        });
        ASSERT_TRUE(directory.awaitHeld());
    }
    void TearDown() override { finishMerge(); }
    // Lets the merge go on and waits for the second run's closeRun to return.
    void finishMerge() {
        directory.letGo();
        if (merging.joinable()) {
            merging.join();
        }
    }

    analysis::WhitespaceAnalyzer analyzer;
    HeldMergeDirectory directory;
    Owned<IndexWriter> writer;
    std::thread merging;
    std::string mergeFailure;
};

TEST_F(IndexWriterRunMergeTest, RunsOpenEnterAndCommitWhileAnotherRunMerges) {
    // Meanwhile a third run opens, enters and is committed; the count is read at once.
    addRun(writer.get(), 2);
    EXPECT_EQ(3, writer->committedDocCount());
    finishMerge();
    EXPECT_FALSE(directory.timedOut) << "the third run waited for the merge";
    EXPECT_EQ("", mergeFailure);
    writer->close();
    testsupport::expectIdList(&directory, {0, 1, 2});
}

TEST_F(IndexWriterRunMergeTest, TheMergeCommitsNoDocumentBufferedMeanwhile) {
    // Buffered in the writer's memory (the count policy flushes at the tenth).
    testsupport::addDoc(writer.get(), 2, u"word");
    finishMerge();
    EXPECT_EQ("", mergeFailure);
    // Whatever the merge committed opens: it lists no segment of the writer's memory.
    Owned<IndexReader> reader(IndexReader::open(&directory));
    EXPECT_EQ(writer->committedDocCount(), reader->numDocs());
    reader->close();
    writer->close();
    testsupport::expectIdList(&directory, {0, 1, 2});
}

TEST_F(IndexWriterRunMergeTest, AFlushOfPlainDocumentsLeavesTheMergedSegmentsAlone) {
    // A buffered document, then a run whose entry flushes it: the count policy would fold
    // the last segment on disk (the second run's, being merged) into that flush.
    testsupport::addDoc(writer.get(), 2, u"word");
    addRun(writer.get(), 3);
    finishMerge();
    EXPECT_EQ("", mergeFailure);
    EXPECT_EQ(4, writer->committedDocCount());
    writer->close();
    testsupport::expectIdList(&directory, {0, 1, 2, 3});
}

// A folder that holds one chosen thread at two steps of its closeRun, each until let go (at
// most ten seconds): when it writes the catalogue (holding writerMutex, its merge not yet
// picked) and when its merge first reads a segment (outside writerMutex).
class SteppedRunDirectory : public store::RAMDirectory {
  public:
    // Write: the first file of a segment it creates (a run writing its segment), held only
    // when asked for.
    enum Step { Commit, Merge, Write, Steps };

    store::IndexOutput* createOutput(const std::u16string& name) override {
        if (name == u"segments.new") {
            hold(Commit);
        } else if (!name.empty() && name[0] == u'_') {
            hold(Write);
        }
        return RAMDirectory::createOutput(name);
    }
    store::IndexInput* open(const std::u16string& name) override {
        if (!name.empty() && name[0] == u'_') {
            hold(Merge);
        }
        return RAMDirectory::open(name);
    }
    // The calling thread is the one held, at the given steps.
    void holdThisThread(std::vector<Step> steps = {Commit, Merge}) {
        std::lock_guard<std::mutex> lock(mutex);
        heldThread = std::this_thread::get_id();
        for (Step step : steps) {
            held[step] = true;
        }
    }
    bool awaitHeld(Step step) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return reached[step]; });
    }
    void letGo(Step step) {
        std::lock_guard<std::mutex> lock(mutex);
        let[step] = true;
        changed.notify_all();
    }

  private:
    void hold(Step step) {
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() != heldThread || !held[step] || reached[step]) {
            return;
        }
        reached[step] = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return let[step]; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id heldThread;
    bool held[Steps] = {false, false, false};
    bool reached[Steps] = {false, false, false};
    bool let[Steps] = {false, false, false};
};

TEST(IndexWriterRunsTest, AnOptimizeWaitsForAMergePickedWhileItWaitedForTheWriter) {
    analysis::WhitespaceAnalyzer analyzer;
    SteppedRunDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    writer->setMergeFactor(2);
    addRun(writer.get(), 0);
    std::string runFailure;
    std::thread entering([&] {
        directory.holdThisThread();
        try {
            addRun(writer.get(), 1);
        } catch (const KavrelError& e) {
            runFailure = e.narrowMessage();
        }
    });
    // The second run is entering: no merge is under way, and the writer is taken.
    ASSERT_TRUE(directory.awaitHeld(SteppedRunDirectory::Commit));
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool optimized = false;
    std::string optimizeFailure;
    std::thread optimizing([&] {
        try {
            writer->optimize();
        } catch (const KavrelError& e) {
            optimizeFailure = e.narrowMessage();
        }
        std::lock_guard<std::mutex> lock(doneMutex);
        optimized = true;
        doneChanged.notify_all();
    });
    // Time for the optimize to find no merge under way and to wait for the writer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    directory.letGo(SteppedRunDirectory::Commit);
    // The run's merge of the two segments is picked and about to read them.
    ASSERT_TRUE(directory.awaitHeld(SteppedRunDirectory::Merge));
    {
        // An optimize that does not wait for it merges the same segments and deletes them.
        std::unique_lock<std::mutex> lock(doneMutex);
        doneChanged.wait_for(lock, std::chrono::seconds(1), [&] { return optimized; });
    }
    directory.letGo(SteppedRunDirectory::Merge);
    entering.join();
    optimizing.join();
    EXPECT_EQ("", runFailure);
    EXPECT_EQ("", optimizeFailure);
    writer->close();
    testsupport::expectIdList(&directory, {0, 1});
}

// Fills `run` with documents 100 * (r + 1) and the one after it.
void fillRun(IndexWriter* writer, IndexWriter::DocumentRun* run, int32_t r) {
    for (int32_t id = 100 * (r + 1); id < 100 * (r + 1) + 2; ++id) {
        Owned<document::Document> doc(testsupport::makeDoc(id, u"run words"));
        writer->addDocument(run, doc.get());
    }
}

void runsWithAllocationsRefused(analysis::Analyzer* analyzer, void (*refuse)(int64_t));

// One allocation refused, or every one from the nth on (memory stays out while the writer
// puts things back).
TEST(IndexWriterRunsTest, ARunFailingAtAnyAllocationOfItsCloseGivesUpItsTurn) {
    analysis::WhitespaceAnalyzer analyzer;
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "every allocation from the nth on" : "the nth allocation");
        runsWithAllocationsRefused(&analyzer, persistent ? testsupport::failAllocationsFrom
                                                         : testsupport::failAllocationAt);
    }
}

void runsWithAllocationsRefused(analysis::Analyzer* analyzer, void (*refuse)(int64_t)) {
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_LT(n, 100000);
        store::RAMDirectory directory;
        Owned<IndexWriter> writer(new IndexWriter(&directory, analyzer, true));
        IndexWriter::DocumentRun* first = writer->openRun();
        IndexWriter::DocumentRun* second = writer->openRun();
        fillRun(writer.get(), first, 0);
        fillRun(writer.get(), second, 1);
        // Written, and waiting for the first run's turn.
        writer->closeRun(second);
        bool failed = false;
        refuse(n);
        try {
            writer->closeRun(first);
        } catch (...) {
            failed = true;
        }
        const bool faulted = testsupport::allocationFaulted();
        refuse(0);
        EXPECT_TRUE(faulted || !failed);
        // The second run is in by the next commit; the first whole or not at all.
        writer->commit();
        const std::vector<int32_t> both = {100, 101, 200, 201};
        const std::vector<int32_t> ids = testsupport::liveIds(&directory);
        if (failed) {
            EXPECT_TRUE(ids == both || ids == std::vector<int32_t>({200, 201}));
        } else {
            EXPECT_EQ(both, ids);
        }
        // The runs after them go on.
        IndexWriter::DocumentRun* third = writer->openRun();
        fillRun(writer.get(), third, 2);
        writer->closeRun(third);
        writer->close();
        std::vector<int32_t> expected = ids;
        expected.push_back(300);
        expected.push_back(301);
        testsupport::expectIdList(&directory, expected);
        if (!faulted) {
            break;
        }
    }
}

// Holds the first inversion of a document that goes through it until let go (at most ten
// seconds); otherwise the whitespace analyzer.
class HeldAnalyzer : public analysis::Analyzer {
  public:
    analysis::TokenStream* tokenStream(const TCHAR* fieldName, util::Reader* reader) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!reached) {
                reached = true;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return let; });
            }
        }
        return inner.tokenStream(fieldName, reader);
    }
    bool awaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return reached; });
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(mutex);
        let = true;
        changed.notify_all();
    }

  private:
    analysis::WhitespaceAnalyzer inner;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool let = false;
};

// A plain addDocument held in its inversion and a closeRun held writing its segment when
// close() is called: close waits for both and enters what they added.
TEST(IndexWriterRunsTest, CloseWaitsForTheCallsUnderWay) {
    analysis::WhitespaceAnalyzer analyzer;
    HeldAnalyzer heldAnalyzer;
    SteppedRunDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    IndexWriter::DocumentRun* run = writer->openRun();
    fillRun(writer.get(), run, 0);
    std::string plainFailure;
    std::thread plain([&] {
        try {
            Owned<document::Document> doc(testsupport::makeDoc(1, u"plain"));
            writer->addDocument(doc.get(), &heldAnalyzer);
        } catch (const KavrelError& e) {
            plainFailure = e.narrowMessage();
        }
    });
    ASSERT_TRUE(heldAnalyzer.awaitHeld());
    std::string runFailure;
    std::thread closing([&] {
        directory.holdThisThread({SteppedRunDirectory::Write});
        try {
            writer->closeRun(run);
        } catch (const KavrelError& e) {
            runFailure = e.narrowMessage();
        }
    });
    ASSERT_TRUE(directory.awaitHeld(SteppedRunDirectory::Write));
    std::atomic<bool> closed{false};
    std::string closeFailure;
    std::thread closer([&] {
        try {
            writer->close();
        } catch (const KavrelError& e) {
            closeFailure = e.narrowMessage();
        }
        closed = true;
    });
    // Time for a close that does not wait to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closed.load());
    heldAnalyzer.letGo();
    directory.letGo(SteppedRunDirectory::Write);
    plain.join();
    closing.join();
    closer.join();
    EXPECT_EQ("", plainFailure);
    EXPECT_EQ("", runFailure);
    EXPECT_EQ("", closeFailure);
    testsupport::expectIdList(&directory, {1, 100, 101});
}

// Runs left open at close() give up their turns there, so the runs closed after them go
// in; every call after close fails with the closed writer's error.
TEST(IndexWriterRunsTest, CloseDropsTheRunsLeftOpenAndRefusesLaterCalls) {
    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    IndexWriter::DocumentRun* open = writer->openRun();
    IndexWriter::DocumentRun* closedRun = writer->openRun();
    IndexWriter::DocumentRun* abandoned = writer->openRun();
    fillRun(writer.get(), open, 0);
    fillRun(writer.get(), closedRun, 1);
    writer->closeRun(closedRun);
    EXPECT_EQ(0, writer->committedDocCount());
    writer->close();
    testsupport::expectIdList(&directory, {200, 201});

    Owned<document::Document> doc(testsupport::makeDoc(9, u"late"));
    const struct {
        const char* call;
        std::function<void()> body;
    } calls[] = {
        {"openRun", [&] { writer->abandonRun(writer->openRun()); }},
        {"addDocument to a run", [&] { writer->addDocument(open, doc.get()); }},
        {"closeRun", [&] { writer->closeRun(open); }},
        {"addDocument", [&] { writer->addDocument(doc.get()); }},
        {"commit", [&] { writer->commit(); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        try {
            c.body();
            ADD_FAILURE() << "no error";
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorIllegalState, e.number());
            EXPECT_EQ(std::string("this IndexWriter is closed"), e.narrowMessage());
        }
    }
    // Freeing a run needs no open writer.
    writer->abandonRun(abandoned);
    testsupport::expectIdList(&directory, {200, 201});
}

// The catalogue refused while three runs enter together (the first run's closeRun doing
// it): the first run adds nothing and throws, the two whose closeRun had returned wait and
// enter with the next commit.
TEST(IndexWriterRunsTest, RunsWhoseEntryIsRefusedEnterWithTheNextCommit) {
    analysis::WhitespaceAnalyzer analyzer;
    RefGuard<store::RAMDirectory> inner(new store::RAMDirectory());
    RefGuard<testsupport::FaultyDirectory> faulty(new testsupport::FaultyDirectory(inner.get()));
    Owned<IndexWriter> writer(new IndexWriter(faulty.get(), &analyzer, true));
    writer->setUseCompoundFile(false);
    IndexWriter::DocumentRun* runs[3];
    for (int32_t r = 0; r < 3; ++r) {
        runs[r] = writer->openRun();
        fillRun(writer.get(), runs[r], r);
    }
    writer->closeRun(runs[2]);
    writer->closeRun(runs[1]);
    // The only rename is the catalogue's, "segments.new" to "segments".
    faulty->failAt(1, testsupport::FaultyDirectory::Mode::Fail,
                   testsupport::FaultyDirectory::Rename);
    try {
        writer->closeRun(runs[0]);
        ADD_FAILURE() << "no error";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorIo, e.number()) << e.narrowMessage();
    }
    EXPECT_TRUE(faulty->faulted());
    faulty->failAt(0);
    EXPECT_EQ(0, writer->committedDocCount());
    testsupport::expectIdList(inner.get(), {});
    writer->commit();
    testsupport::expectIdList(inner.get(), {200, 201, 300, 301});
    writer->close();
    testsupport::expectIdList(inner.get(), {200, 201, 300, 301});
}

}  // namespace
}  // namespace index
}  // namespace vornix
