// Index writer under injected faults: a failed or killed step during a merge leaves the
// index with its last committed content, and a failed step leaves the writer usable.
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/AllocationFaults.h"
#include "support/FaultyDirectory.h"
#include "support/IndexFixtures.h"
#include "support/ScratchFolder.h"
#include "support/TestSeed.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using testsupport::expectIds;
using testsupport::FaultyDirectory;
using testsupport::liveIds;

constexpr uint32_t WritesAndRenames = FaultyDirectory::Write | FaultyDirectory::Rename;
constexpr uint32_t EveryStep = FaultyDirectory::AnyOperation;

std::u16string bodyOf(int32_t i) {
    return u"w" + testsupport::number(i % 3) + u" common";
}

void addRange(IndexWriter* writer, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
        testsupport::addDoc(writer, i, bodyOf(i));
    }
}

// After a failed addDocument of the tenth document (id 9): adds two more and closes; the
// ids the index then holds, the tenth among them when the writer counted it.
std::vector<int32_t> goOnAfterTheTenth(IndexWriter* writer) {
    const bool added = writer->docCount() == 10;
    addRange(writer, 10, 12);
    writer->close();
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 12; ++i) {
        if (i != 9 || added) {
            expected.push_back(i);
        }
    }
    return expected;
}

std::string journalText(const FaultyDirectory* faulty) {
    std::string text;
    for (const std::string& step : faulty->journal()) {
        text += step + "\n";
    }
    return text;
}

// The tenth document triggers the merge of the nine buffered ones; the fault hits the nth
// counted step of that merge (and of its packing into a compound file).
class MergeFaultTest : public ::testing::TestWithParam<uint32_t> {
  protected:
    analysis::WhitespaceAnalyzer analyzer;
};

TEST_P(MergeFaultTest, FailedStepLeavesCommittedContentAndAUsableWriter) {
    bool finished = false;
    for (int32_t n = 1; !finished && n < 500; ++n) {
        SCOPED_TRACE("fault at step " + std::to_string(n));
        auto* inner = new store::RAMDirectory();
        auto* faulty = new FaultyDirectory(inner);
        {
            IndexWriter writer(faulty, &analyzer, true);
            writer.setUseCompoundFile(true);
            addRange(&writer, 0, 9);
            faulty->failAt(n, FaultyDirectory::Mode::Fail, GetParam());
            bool added = true;
            try {
                testsupport::addDoc(&writer, 9, bodyOf(9));
            } catch (const KavrelError& e) {
                EXPECT_EQ(e.number(), ErrorIo) << e.what();
            }
            finished = !faulty->faulted();
            faulty->failAt(0);
            // What is committed is either nothing or the whole merge.
            const std::vector<int32_t> committed = liveIds(inner);
            EXPECT_TRUE(committed.empty() || committed.size() == 10) << journalText(faulty);
            // The writer goes on; a document that failed is simply not there.
            added = writer.docCount() == 10;
            const std::vector<int32_t> expected = goOnAfterTheTenth(&writer);
            EXPECT_EQ(liveIds(inner), expected) << journalText(faulty);
            if (!committed.empty()) {
                EXPECT_TRUE(added);
            }
        }
        EXPECT_FALSE(IndexReader::isLocked(inner));
        releaseRef(faulty);
        releaseRef(inner);
    }
    EXPECT_TRUE(finished);
}

TEST_P(MergeFaultTest, KilledWriterLeavesOldOrNewContent) {
    bool finished = false;
    for (int32_t n = 1; !finished && n < 500; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        auto* inner = new store::RAMDirectory();
        auto* faulty = new FaultyDirectory(inner);
        {
            IndexWriter writer(faulty, &analyzer, true);
            writer.setUseCompoundFile(true);
            addRange(&writer, 0, 19);  // one committed segment of 10, nine buffered
            faulty->failAt(n, FaultyDirectory::Mode::Kill, GetParam());
            try {
                testsupport::addDoc(&writer, 19, bodyOf(19));
            } catch (const KavrelError&) {
                // The process "died" here.
            }
            finished = !faulty->killed();
            if (finished) {
                writer.close();
            }
        }
        // A dead process leaves its lock behind; recovery removes it.
        IndexReader::unlock(inner);
        const std::vector<int32_t> ids = liveIds(inner);
        EXPECT_TRUE(ids.size() == 10 || ids.size() == 20) << journalText(faulty);
        expectIds(inner, 0, static_cast<int32_t>(ids.size()));
        // The index takes new documents again.
        {
            IndexWriter writer(inner, &analyzer, false);
            addRange(&writer, 100, 101);
            writer.close();
        }
        EXPECT_EQ(liveIds(inner).size(), ids.size() + 1);
        releaseRef(faulty);
        releaseRef(inner);
    }
    EXPECT_TRUE(finished);
}

INSTANTIATE_TEST_SUITE_P(Steps, MergeFaultTest, ::testing::Values(WritesAndRenames, EveryStep),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param == WritesAndRenames ? "WritesAndRenames"
                                                                               : "EveryStep");
                         });

// Memory runs out from the nth allocation on while the tenth document is added and the
// buffered ones are merged (and stays out while the writer puts things back): once memory
// is back, the writer goes on with every document it counted.
TEST(MemoryFaultTest, MemoryRunningOutDuringAMergeLosesNoDocument) {
    analysis::WhitespaceAnalyzer analyzer;
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE("allocations refused from the " + std::to_string(n) + "th on");
        ASSERT_LT(n, 100000);
        store::RAMDirectory directory;
        bool faulted = false;
        {
            IndexWriter writer(&directory, &analyzer, true);
            addRange(&writer, 0, 9);
            testsupport::failAllocationsFrom(n);
            try {
                testsupport::addDoc(&writer, 9, bodyOf(9));
            } catch (...) {
                // Out of memory.
            }
            faulted = testsupport::allocationFaulted();
            testsupport::failAllocationsFrom(0);
            const std::vector<int32_t> expected = goOnAfterTheTenth(&writer);
            EXPECT_EQ(expected, liveIds(&directory));
        }
        if (!faulted) {
            break;
        }
    }
}

TEST(OptimizeFaultTest, FailedOptimizeKeepsEveryDocument) {
    analysis::WhitespaceAnalyzer analyzer;
    bool finished = false;
    for (int32_t n = 1; !finished && n < 500; ++n) {
        SCOPED_TRACE("fault at step " + std::to_string(n));
        auto* inner = new store::RAMDirectory();
        auto* faulty = new FaultyDirectory(inner);
        {
            IndexWriter writer(faulty, &analyzer, true);
            addRange(&writer, 0, 23);  // two segments of 10 and three buffered
            faulty->failAt(n, FaultyDirectory::Mode::Fail, EveryStep);
            try {
                writer.optimize();
            } catch (const KavrelError&) {
            }
            finished = !faulty->faulted();
            faulty->failAt(0);
            const std::vector<int32_t> committed = liveIds(inner);
            EXPECT_TRUE(committed.size() == 20 || committed.size() == 23) << journalText(faulty);
            writer.optimize();
            writer.close();
        }
        expectIds(inner, 0, 23);
        EXPECT_EQ(testsupport::readCatalogue(inner).counts(), testsupport::Catalogue::Counts{23});
        releaseRef(faulty);
        releaseRef(inner);
    }
    EXPECT_TRUE(finished);
}

// Adds documents 10 to 34 to the index of documents 0 to 9 in `faulty`, committing every
// five, and closes; the message of the error that ends it ("" when none did) and the
// documents the writer counted as committed afterwards.
std::pair<std::string, int32_t> addUntilFull(FaultyDirectory* faulty, bool compound) {
    analysis::WhitespaceAnalyzer analyzer;
    std::string message;
    int32_t committed = -1;
    try {
        IndexWriter writer(faulty, &analyzer, false);
        writer.setUseCompoundFile(compound);
        writer.setMaxBufferedDocs(5);
        try {
            addRange(&writer, 10, 35);
            writer.close();
        } catch (const KavrelError& e) {
            message = e.narrowMessage();
            try {
                writer.close();
            } catch (const KavrelError&) {
                // Still full: the buffered documents cannot be written.
            }
        }
        committed = writer.committedDocCount();
    } catch (const KavrelError& e) {
        message = e.narrowMessage();
    }
    return {message, committed};
}

// The file system fills up at each write in turn while a writer adds documents to an
// index and commits: the error that ends the run is the directory's own, naming the file
// and the reason; the index keeps its last commit, which holds exactly the documents the
// writer counts as committed; and once there is room again a writer finishes the work.
TEST(DiskFullTest, EveryWritePointKeepsTheLastCommitAndNamesTheFile) {
    analysis::WhitespaceAnalyzer analyzer;
    for (bool compound : {true, false}) {
        SCOPED_TRACE(compound ? "compound" : "plain");
        auto makeIndex = [&] {
            auto* inner = new store::RAMDirectory();
            IndexWriter writer(inner, &analyzer, true);
            writer.setUseCompoundFile(compound);
            addRange(&writer, 0, 10);
            writer.close();
            return inner;
        };
        // The run with room enough gives the write points: the bytes written before each.
        std::vector<int64_t> points;
        {
            auto* inner = makeIndex();
            auto* faulty = new FaultyDirectory(inner);
            faulty->failAt(0, FaultyDirectory::Mode::Fail, FaultyDirectory::Write);
            EXPECT_EQ("", addUntilFull(faulty, compound).first);
            int64_t offset = 0;
            for (const std::string& step : faulty->journal()) {
                points.push_back(offset);
                offset += std::stoll(step.substr(step.rfind(' ') + 1));
            }
            EXPECT_EQ(offset, faulty->bytesWritten());
            releaseRef(faulty);
            releaseRef(inner);
        }
        ASSERT_GT(points.size(), 10u);
        for (size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE("full at write " + std::to_string(k) + " of " +
                         std::to_string(points.size()) + ", after " + std::to_string(points[k]) +
                         " bytes");
            auto* inner = makeIndex();
            auto* faulty = new FaultyDirectory(inner);
            faulty->fillAfter(points[k]);
            const auto [message, committed] = addUntilFull(faulty, compound);
            EXPECT_TRUE(faulty->filledUp());
            EXPECT_EQ(0u, message.find("File IO Write error: ")) << message;
            EXPECT_NE(std::string::npos, message.find(": No space left on device")) << message;
            faulty->fillAfter(-1);
            const std::vector<int32_t> ids = liveIds(inner);
            EXPECT_GE(ids.size(), 10u);
            if (committed >= 0) {
                EXPECT_EQ(committed, static_cast<int32_t>(ids.size()));
            }
            // Whole commits only, nothing lost: the documents in order, up to where the
            // last commit ended.
            for (size_t i = 0; i < ids.size(); ++i) {
                ASSERT_EQ(static_cast<int32_t>(i), ids[i]);
            }
            {
                IndexWriter writer(faulty, &analyzer, false);
                addRange(&writer, static_cast<int32_t>(ids.size()), 35);
                writer.optimize();
                writer.close();
            }
            expectIds(inner, 0, 35);
            releaseRef(faulty);
            releaseRef(inner);
        }
    }
}

// A writer process killed at a random moment leaves a folder that opens with whole
// commits only: the first k documents, k a multiple of ten.
TEST(KilledProcessTest, IndexReopensWithWholeCommits) {
    const testsupport::TestSeed seed(7u);
    std::mt19937 random(seed.value);
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::ScratchFolder scratch;
        const std::u16string path = scratch.widePath();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            analysis::WhitespaceAnalyzer analyzer;
            try {
                IndexWriter writer(path, &analyzer, true);
                writer.setUseCompoundFile(round != 1);
                for (int32_t i = 0; i < 1000000; ++i) {
                    testsupport::addDoc(&writer, i, bodyOf(i));
                }
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        // The random moment falls while it indexes, once its first catalogue is in place:
        // creating the index forces files to disk, which a busy machine may take a while to
        // do, and a folder killed before that holds no index at all.
        const std::string catalogue = scratch.file("segments");
        for (int32_t waited = 0; waited < 20000 && ::access(catalogue.c_str(), F_OK) != 0;
             ++waited) {
            ::usleep(1000);
        }
        ::usleep(static_cast<useconds_t>(100000 + random() % 400000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";

        store::FSDirectory* fs = store::FSDirectory::getDirectory(path, false);
        IndexReader::unlock(fs);
        const std::vector<int32_t> ids = liveIds(fs);
        EXPECT_EQ(ids.size() % 10, 0u);
        expectIds(fs, 0, static_cast<int32_t>(ids.size()));
        {
            analysis::WhitespaceAnalyzer analyzer;
            IndexWriter writer(fs, &analyzer, false);
            testsupport::addDoc(&writer, static_cast<int32_t>(ids.size()), u"after");
            writer.optimize();
            writer.close();
        }
        expectIds(fs, 0, static_cast<int32_t>(ids.size()) + 1);
        fs->close();
        releaseRef(fs);
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
