// Runs under load: threads fill and close runs while others commit, optimise and add plain
// documents, and readers search every commit they find; each reader sees whole runs in
// the order they were opened, and its searches agree with its documents.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/IndexFixtures.h"
#include "support/ScratchFolder.h"
#include "support/TestSeed.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using testsupport::Owned;

// Four threads with 30 runs of 5 documents use ids 0 to 599, far below `PlainBase`, so an id alone
// tells a run's document from a plain one.
constexpr int32_t RunSize = 5;
constexpr int32_t RunsPerThread = 30;
constexpr int32_t RunThreads = 4;
constexpr int32_t PlainDocuments = 60;
// Plain documents (added without a run) take ids from here on.
constexpr int32_t PlainBase = 1000000;

// Which runs are abandoned and which documents fail to invert, by id.
bool abandoned(int32_t runBase) {
    // Run numbers 3, 10, 17 and so on are abandoned, which are the bases 15, 50, 85. The argument
    // must be the first id of a run.
    return runBase / RunSize % 7 == 3;
}
bool fails(int32_t id) {
    // The ids are 4, 27, 50 and so on. They lie 23 apart and a run has 5 documents, so a run loses
    // one document at most and is never left empty.
    return id % 23 == 4;
}

std::u16string bodyOf(int32_t id) {
    // Seeding with the id makes the body a function of the id alone. A reader can work out what a
    // document should hold without sharing any data with the writing threads.
    std::mt19937 random(static_cast<uint32_t>(id));
    return testsupport::randomBody(random);
}

bool hasWordStartingWithE(const std::u16string& body) {
    for (size_t i = 0; i < body.size(); ++i) {
        // A word starts at the beginning of the text or after a space; an "e" inside a word, as in
        // "beta", does not count. This is the answer the prefix query on "e" must agree with.
        if (body[i] == u'e' && (i == 0 || body[i - 1] == u' ')) {
            return true;
        }
    }
    return false;
}

bool hasWord(const std::u16string& body, const std::u16string& word) {
    // The spaces added at both ends let the first and last words match like the others, and only
    // whole words match: "alpha7" is not "alpha".
    const std::u16string spaced = u" " + body + u" ";
    return spaced.find(u" " + word + u" ") != std::u16string::npos;
}

// What one reader found wrong, empty when nothing.
std::string checkSnapshot(IndexReader* reader) {
    // The documents are read one by one first, which yields the ids for the order and wholeness
    // checks and the counts that the two searches must then reproduce.
    std::vector<int32_t> runIds;
    std::vector<int32_t> plainIds;
    int32_t withE = 0;
    int32_t withAlpha = 0;
    for (int32_t n = 0; n < reader->maxDoc(); ++n) {
        // Nothing in these tests deletes a document, so a deletion seen by a reader is a fault in
        // itself.
        if (reader->isDeleted(n)) {
            return "a deleted document";
        }
        Owned<document::Document> doc(reader->document(n));
        const int32_t id = std::stoi(testsupport::narrow(doc->get(u"id")));
        const TCHAR* body = doc->get(u"body");
        // A missing body is read as empty text, so it passes only if the body made from the id is
        // empty too.
        const std::u16string text = body != nullptr ? body : u"";
        if (text != bodyOf(id)) {
            return "document " + std::to_string(id) + " has another's body";
        }
        // A document adds one at most, however many of its words match, because the searches count
        // documents and not occurrences.
        withE += hasWordStartingWithE(text) ? 1 : 0;
        withAlpha += hasWord(text, u"alpha") ? 1 : 0;
        (id >= PlainBase ? plainIds : runIds).push_back(id);
    }
    // The two kinds are checked apart because plain documents may enter between any two runs.
    // Within each kind ids must rise, as runs take theirs in opening order and one thread adds the
    // plain ones.
    if (!std::is_sorted(runIds.begin(), runIds.end()) ||
        !std::is_sorted(plainIds.begin(), plainIds.end())) {
        return "documents out of order";
    }
    // Every run seen is there whole: all of its documents that did not fail.
    for (size_t i = 0; i < runIds.size();) {
        // Integer division finds the run's first id: 28 / 5 * 5 is 25. For that run the loop below
        // expects 25, 26, 28 and 29, since 27 fails.
        const int32_t base = runIds[i] / RunSize * RunSize;
        for (int32_t id = base; id < base + RunSize; ++id) {
            if (fails(id)) {
                continue;
            }
            // One comparison catches a document that is missing, repeated or should have failed,
            // because each of them shifts what stands at `i`. The bound is tested first, for a run
            // cut off at the end of the list.
            if (i >= runIds.size() || runIds[i] != id) {
                return "run " + std::to_string(base) + " is not whole";
            }
            ++i;
        }
    }
    search::IndexSearcher searcher(reader);
    Owned<search::Query> prefix(
        new search::PrefixQuery(Owned<Term>(new Term(u"body", u"e")).get()));
    // The limit of 10 is for the hits returned; `matchCount` is compared with the count over all
    // documents, so it must not stop at the limit.
    Owned<search::TopDocs> prefixTop(searcher.searchTop(prefix.get(), nullptr, 10));
    Owned<search::Query> term(
        new search::TermQuery(Owned<Term>(new Term(u"body", u"alpha")).get()));
    Owned<search::TopDocs> termTop(searcher.searchTop(term.get(), nullptr, 10));
    if (prefixTop->matchCount != withE || termTop->matchCount != withAlpha) {
        return "a search disagrees with the documents";
    }
    return "";
}

Owned<document::Document> makeDocument(int32_t id) {
    Owned<document::Document> doc(testsupport::makeDoc(id, bodyOf(id)));
    if (fails(id)) {
        // The writer refuses compressed fields, so inverting this document fails.
        doc->add(new document::Field(
            u"packed", u"x", document::Field::StoreCompress | document::Field::IndexTokenized));
    }
    return doc;
}

// Where the index lives and how the writer flushes the plain documents.
struct Setting {
    // It becomes the last part of the test's name, so it must be unique among the settings and
    // made of characters GoogleTest accepts there.
    const char* name;
    bool inFolder;
    // The memory budget in MiB; 0 flushes every 4 plain documents.
    double ramBufferMB;
};

class IndexWriterRunsConcurrencyTest : public ::testing::TestWithParam<Setting> {};

TEST_P(IndexWriterRunsConcurrencyTest, ReadersSeeWholeRunsInOrderWhileRunsCommitAndMerge) {
    const bool inFolder = GetParam().inFolder;
    // Declared before the directory, so it is destroyed after it and the folder outlasts its user.
    // It is created for the RAM settings too, where it stays unused.
    testsupport::ScratchFolder folder;
    Owned<store::Directory> directory(
        inFolder ? static_cast<store::Directory*>(
                       store::FSDirectory::getDirectory(folder.widePath(), true))
                 : new store::RAMDirectory());
    analysis::WhitespaceAnalyzer writerAnalyzer;
    Owned<IndexWriter> writer(new IndexWriter(directory.get(), &writerAnalyzer, true));
    // The small merge factor and flush count keep merges going during the test, so that they
    // overlap with runs entering and readers opening.
    writer->setMergeFactor(3);
    writer->setMaxBufferedDocs(4);
    writer->setRAMBufferSizeMB(GetParam().ramBufferMB);

    std::mutex openMutex;
    int32_t nextBase = 0;  // openMutex: runs take ids in the order they are opened
    std::atomic<int32_t> runThreadsLeft{RunThreads};
    std::atomic<bool> plainDone{false};
    std::mutex failuresMutex;
    std::vector<std::string> failures;  // failuresMutex
    auto fail = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(failuresMutex);
        // A fault seen again by the same reader is told once.
        if (std::find(failures.begin(), failures.end(), what) == failures.end()) {
            failures.push_back(what);
        }
    };
    // Both conditions are needed: the committing thread and the readers must keep going until the
    // last run and the last plain document are done.
    auto writing = [&] { return runThreadsLeft.load() > 0 || !plainDone.load(); };

    std::vector<std::thread> threads;
    for (int32_t t = 0; t < RunThreads; ++t) {
        threads.emplace_back([&] {
            analysis::WhitespaceAnalyzer analyzer;
            for (int32_t r = 0; r < RunsPerThread; ++r) {
                IndexWriter::DocumentRun* run = nullptr;
                int32_t base = 0;
                {
                    // Opening the run and taking its ids must be one step. If two threads could
                    // interleave here, the run opened first might get the higher ids, and the
                    // readers would report an order fault the writer had not made.
                    std::lock_guard<std::mutex> lock(openMutex);
                    run = writer->openRun();
                    base = nextBase;
                    nextBase += RunSize;
                }
                for (int32_t id = base; id < base + RunSize; ++id) {
                    try {
                        writer->addDocument(run, makeDocument(id).get(), &analyzer);
                        // Reached only when addDocument returned, so a document meant to fail was
                        // accepted.
                        if (fails(id)) {
                            fail("document " + std::to_string(id) + " was taken");
                        }
                    } catch (const KavrelError& e) {
                        // A failing document must fail with exactly this error, and the others not
                        // at all. The loop then goes on, because one refused document must not
                        // cost the run its remaining ones.
                        if (!fails(id) || e.number() != ErrorRuntime) {
                            fail("document " + std::to_string(id) + ": " + e.narrowMessage());
                        }
                    }
                }
                try {
                    // The run is abandoned only after it has been filled, so documents already
                    // inverted have to be dropped with it.
                    if (abandoned(base)) {
                        writer->abandonRun(run);
                    } else {
                        writer->closeRun(run);
                    }
                } catch (const KavrelError& e) {
                    fail("run " + std::to_string(base) + ": " + e.narrowMessage());
                }
            }
            // Counted down after the thread's last run is closed or abandoned, so `writing` cannot
            // turn false while a run is still open.
            --runThreadsLeft;
        });
    }
    threads.emplace_back([&] {
        for (int32_t i = 0; i < PlainDocuments; ++i) {
            const int32_t id = PlainBase + i;
            try {
                // Plain documents do not go through makeDocument, so none carries the refused
                // field. Id 1000021 is accepted although fails() is true for it.
                testsupport::addDoc(writer.get(), id, bodyOf(id));
            } catch (const KavrelError& e) {
                fail("plain document " + std::to_string(id) + ": " + e.narrowMessage());
            }
        }
        plainDone = true;
    });
    threads.emplace_back([&] {
        for (int32_t round = 0; writing(); ++round) {
            try {
                // Tested first, so round 9 is a full optimize although it is odd. Rounds 0 to 4
                // are commit, optimize(3), commit, optimize(3), optimize().
                if (round % 5 == 4) {
                    writer->optimize();
                } else if (round % 2 == 1) {
                    writer->optimize(3);
                } else {
                    writer->commit();
                }
                // The results are dropped on purpose: the calls are there to read the writer's
                // counters while other threads change them.
                writer->docCount();
                writer->ramBytesUsed();
            } catch (const KavrelError& e) {
                fail("round " + std::to_string(round) + ": " + e.narrowMessage());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::atomic<int32_t> snapshots{0};
    for (int32_t t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            // The second condition makes the two readers take at least four snapshots between
            // them, even if the writing threads finish before a reader gets started.
            while (writing() || snapshots.load() < 4) {
                try {
                    Owned<IndexReader> reader(IndexReader::open(directory.get()));
                    const std::string wrong = checkSnapshot(reader.get());
                    if (!wrong.empty()) {
                        fail("a reader of " + std::to_string(reader->maxDoc()) +
                             " documents: " + wrong);
                    }
                    reader->close();
                    ++snapshots;
                } catch (const KavrelError& e) {
                    fail(std::string("a reader: ") + e.narrowMessage());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    writer->close();
    // Comparing with an empty list, rather than testing empty(), makes a failing test print the
    // messages that were collected.
    EXPECT_EQ(std::vector<std::string>(), failures);

    std::vector<int32_t> expected;
    for (int32_t id = 0; id < RunThreads * RunsPerThread * RunSize; ++id) {
        // abandoned() wants the first id of the run, hence the rounding. The documents of
        // abandoned runs and the refused ones must be absent from the index.
        if (!abandoned(id / RunSize * RunSize) && !fails(id)) {
            expected.push_back(id);
        }
    }
    for (int32_t i = 0; i < PlainDocuments; ++i) {
        expected.push_back(PlainBase + i);
    }
    std::vector<int32_t> ids = testsupport::liveIds(directory.get());
    // Plain documents lie between the runs in the index, while `expected` lists them last, so ids
    // are sorted before the comparison. Their order has been checked by the readers.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(expected, ids);
    Owned<IndexReader> reader(IndexReader::open(directory.get()));
    EXPECT_EQ("", checkSnapshot(reader.get()));
    reader->close();
    directory->close();
}

// close() while threads open, fill and close runs and add plain documents: every call
// either does its work or fails with the closed writer's error, never touching what close
// freed, and the index holds exactly the documents of the calls that returned.
TEST(IndexWriterRunsCloseConcurrencyTest, CallsRacingCloseEndInTheirWorkOrTheClosedError) {
    const testsupport::TestSeed seed(20261226);
    std::mt19937 random(seed.value);
    for (int32_t round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        store::RAMDirectory directory;
        analysis::WhitespaceAnalyzer writerAnalyzer;
        Owned<IndexWriter> writer(new IndexWriter(&directory, &writerAnalyzer, true));
        // A flush every three plain documents makes it likelier that close() meets one under way.
        writer->setMaxBufferedDocs(3);
        // An atomic counter is enough here: this test compares sorted ids and never their order,
        // so ids need only be unique and not follow the order of openRun.
        std::atomic<int32_t> nextBase{0};
        std::mutex addedMutex;
        std::vector<int32_t> added;         // addedMutex
        std::vector<std::string> failures;  // addedMutex
        auto closedError = [&](const KavrelError& e) {
            // Both number and message must match, so another illegal-state error is recorded as a
            // failure rather than taken for the closed writer's.
            if (e.number() != ErrorIllegalState ||
                std::string(e.narrowMessage()) != "this IndexWriter is closed") {
                std::lock_guard<std::mutex> lock(addedMutex);
                failures.push_back(e.narrowMessage());
            }
        };
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < 3; ++t) {
            threads.emplace_back([&] {
                analysis::WhitespaceAnalyzer analyzer;
                for (;;) {
                    IndexWriter::DocumentRun* run = nullptr;
                    try {
                        run = writer->openRun();
                    } catch (const KavrelError& e) {
                        closedError(e);
                        // No run was handed out, so there is nothing to abandon.
                        return;
                    }
                    const int32_t base = nextBase.fetch_add(RunSize);
                    try {
                        // No document here has the refused field, so the closed writer is the one
                        // error these calls may meet.
                        for (int32_t id = base; id < base + RunSize; ++id) {
                            Owned<document::Document> doc(testsupport::makeDoc(id, bodyOf(id)));
                            writer->addDocument(run, doc.get(), &analyzer);
                        }
                    } catch (const KavrelError& e) {
                        closedError(e);
                        // A failed addDocument leaves the run with this thread, which gives it
                        // back even though the writer is closed by now. After a failed closeRun
                        // below, the run is not touched again.
                        writer->abandonRun(run);
                        return;
                    }
                    try {
                        writer->closeRun(run);
                    } catch (const KavrelError& e) {
                        closedError(e);
                        return;
                    }
                    // Ids are recorded only once closeRun has returned. A run whose closeRun
                    // failed must leave no document in the index, and the comparison at the end
                    // would show it as an extra id.
                    std::lock_guard<std::mutex> lock(addedMutex);
                    for (int32_t id = base; id < base + RunSize; ++id) {
                        added.push_back(id);
                    }
                }
            });
        }
        threads.emplace_back([&] {
            // The loop has no upper bound; only an error from the writer ends it, so the thread is
            // sure to be adding documents when close() is called.
            for (int32_t id = PlainBase;; ++id) {
                try {
                    testsupport::addDoc(writer.get(), id, bodyOf(id));
                } catch (const KavrelError& e) {
                    closedError(e);
                    return;
                }
                std::lock_guard<std::mutex> lock(addedMutex);
                added.push_back(id);
            }
        });
        // A wait of 0 to 2999 microseconds, drawn anew each round, lets close() land at different
        // points: before a first run is filled, amid a flush, or between calls.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        // Called before the threads are joined, which is the race under test. The writer object
        // itself stays alive until they have ended, so their late calls still reach a valid
        // object.
        writer->close();
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(std::vector<std::string>(), failures);
        std::sort(added.begin(), added.end());
        std::vector<int32_t> ids = testsupport::liveIds(&directory);
        std::sort(ids.begin(), ids.end());
        // Equality works both ways: a missing id is a document lost after its call returned, and
        // an extra one belongs to a call that reported failure.
        EXPECT_EQ(added, ids);
    }
}

// Both storage kinds are paired with both flush policies. A budget of 0.01 MiB is about 10485
// bytes, small enough for the budget to matter with such a small corpus.
INSTANTIATE_TEST_SUITE_P(Settings, IndexWriterRunsConcurrencyTest,
                         ::testing::Values(Setting{"RAM", false, 0}, Setting{"Folder", true, 0},
                                           Setting{"RAMBudget", false, 0.01},
                                           Setting{"FolderBudget", true, 0.01}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace index
}  // namespace vornix
