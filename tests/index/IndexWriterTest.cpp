// Index writer: merge policy, locking, settings, stale files, adding indexes, a random model.
#include "vornix/index/IndexWriter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/FileBytes.h"
#include "support/IndexFixtures.h"
#include "support/ScratchFolder.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/Term.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using store::RAMDirectory;
using testsupport::Catalogue;
using testsupport::Owned;
using testsupport::readCatalogue;

// Exercises an index writer against in-memory and on-disk directories and checks what reaches the
// catalogue, the files and the readers. The fixture holds one directory and one analyzer for the
// tests that follow the same path: open a writer, add numbered documents, close and release it,
// then read the catalogue or open a reader on the same directory. Close comes before the look
// inside because documents may still wait in the writer's memory. A test that needs several fresh
// indexes swaps the directory itself, and one that needs another kind of directory builds its own.
class IndexWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = new RAMDirectory(); }
    void TearDown() override { releaseRef(dir); }

    // Hands the caller a raw pointer to a writer that holds the write lock. It has to be closed
    // and then given to releaseRef before the next writer opens on the same directory. With create
    // set to true an existing index is replaced; with false it is continued.
    IndexWriter* openWriter(bool create) { return new IndexWriter(dir, &analyzer, create); }

    // The ids run from `from` to `from + count - 1`, so the calls of a test can be chained without
    // gaps. The text repeats with period 7: document 9 gets "word2 all", since 9 % 7 = 2, and
    // "all" occurs in each document.
    void addDocs(IndexWriter* writer, int32_t from, int32_t count) {
        for (int32_t i = from; i < from + count; ++i) {
            testsupport::addDoc(writer, i, u"word" + testsupport::number(i % 7) + u" all");
        }
    }

    // An index of `count` documents in one optimized segment; the segment's name.
    std::u16string buildOneSegment(int32_t count, bool compound = true) {
        IndexWriter* writer = openWriter(true);
        writer->setUseCompoundFile(compound);
        addDocs(writer, 0, count);
        writer->optimize();
        writer->close();
        releaseRef(writer);
        // The name is read back from the stored catalogue rather than computed, because it depends
        // on how many names the documents and merges used up before it. info(0) needs at least one
        // segment, so count has to be above zero.
        SegmentInfos infos;
        infos.read(dir);
        return infos.info(0)->name;
    }

    // Writers get a pointer to this analyzer, so it lives in the fixture and outlasts the writers
    // a test opens.
    analysis::WhitespaceAnalyzer analyzer;
    RAMDirectory* dir = nullptr;
};

TEST_F(IndexWriterTest, MergePolicyShapesTheCatalogue) {
    struct Case {
        const char* name;
        int32_t firstWriterDocs;   // added and closed first
        int32_t secondWriterDocs;  // then added by a second writer, which closes
        Catalogue::Counts expected;
    };
    // With the default limits of ten buffered documents and ten segments to a merge, 100 documents
    // give ten segments of 10, which then become one of 100. For eleven, the tenth triggers a
    // merge and the last is flushed alone at close. The second writer's 3 documents are joined
    // with a small segment of 5 but not with one of 100.
    const Case cases[] = {
        {"ten documents make one segment", 10, 0, {10}},
        {"a hundred documents make one segment", 100, 0, {100}},
        {"three after a hundred stay apart", 100, 3, {100, 3}},
        {"three after five are merged with it", 5, 3, {8}},
        {"nine buffered documents are flushed at close", 9, 0, {9}},
        {"eleven make a ten and a one", 11, 0, {10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per case, so each case drops the old directory and
        // starts on a new one.
        releaseRef(dir);
        dir = new RAMDirectory();
        IndexWriter* writer = openWriter(true);
        addDocs(writer, 0, c.firstWriterDocs);
        writer->close();
        releaseRef(writer);
        if (c.secondWriterDocs > 0) {
            writer = openWriter(false);
            addDocs(writer, c.firstWriterDocs, c.secondWriterDocs);
            writer->close();
            releaseRef(writer);
        }
        EXPECT_EQ(readCatalogue(dir).counts(), c.expected);
        // The second writer's ids continue where the first one's end, so one unbroken range covers
        // both, for example 0 to 102 for the case of 100 and 3.
        testsupport::expectIds(dir, 0, c.firstWriterDocs + c.secondWriterDocs);
    }
}

TEST_F(IndexWriterTest, TenthDocumentMergesTheBufferIntoTheIndexDirectory) {
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 9);
    // Nine documents wait in memory; the catalogue on disk is still empty.
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{});
    // docCount includes the nine documents that the catalogue does not list yet.
    EXPECT_EQ(writer->docCount(), 9);
    addDocs(writer, 9, 1);
    const Catalogue catalogue = readCatalogue(dir);
    EXPECT_EQ(catalogue.counts(), Catalogue::Counts{10});
    // Names _0.._9 went to the documents, _a to the merge.
    EXPECT_EQ(catalogue.names(), std::vector<std::u16string>{u"_a"});
    // The counter is the next free number: ten documents and one merge used 0 to 10, and 10 is
    // written as "a".
    EXPECT_EQ(catalogue.counter, 11);
    writer->close();
    releaseRef(writer);
}

TEST_F(IndexWriterTest, OptimizeOfTwentyFiveSegmentsMergesTenTenAndSeven) {
    IndexWriter* writer = openWriter(true);
    // Every second document sends a two-document segment to disk, where it stays.
    writer->setMaxBufferedDocs(2);
    writer->setMergeFactor(1000);
    addDocs(writer, 0, 50);
    // The parentheses matter: they mean 25 entries of 2, while braces would mean the two entries
    // 25 and 2. Fifty documents at two per segment give the 25, and a merge factor of 1000 is too
    // high for them to be merged.
    ASSERT_EQ(readCatalogue(dir).counts(), Catalogue::Counts(25, 2));
    // The factor is lowered only after the segments have piled up, so that optimize has to work in
    // rounds of at most ten: 25 segments become 16, then 7, then 1.
    writer->setMergeFactor(10);
    writer->optimize();
    const Catalogue catalogue = readCatalogue(dir);
    EXPECT_EQ(catalogue.counts(), Catalogue::Counts{50});
    // Three names per two-document segment, then exactly three merges: the last 10, the
    // last 10 again with the first result among them, and the remaining 7.
    EXPECT_EQ(catalogue.counter, 78);
    EXPECT_EQ(catalogue.names(), std::vector<std::u16string>{u"_25"});
    writer->close();
    releaseRef(writer);
    testsupport::expectIds(dir, 0, 50);
}

TEST_F(IndexWriterTest, OneBufferedDocumentNeverReachesALevel) {
    // A level of one document counts no entry below it, so documents wait in memory
    // until the writer flushes them.
    IndexWriter* writer = openWriter(true);
    writer->setMaxBufferedDocs(1);
    addDocs(writer, 0, 12);
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{});
    writer->close();
    releaseRef(writer);
    // The flush at close puts the twelve into one segment, where the default limit of ten would
    // have sent the first ten to disk earlier.
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{12});
}

TEST_F(IndexWriterTest, OptimizeLeavesAPackedSegmentWithoutDeletionsAlone) {
    testsupport::ScratchFolder scratch;
    store::FSDirectory* fs = store::FSDirectory::getDirectory(scratch.widePath(), true);
    {
        IndexWriter writer(fs, &analyzer, true);
        addDocs(&writer, 0, 3);
        writer.optimize();
        const Catalogue once = readCatalogue(fs);
        writer.optimize();
        // A rewrite would take a new name, so equal names show that the second optimize left the
        // segment as it was.
        EXPECT_EQ(readCatalogue(fs).names(), once.names());
        writer.close();
    }
    const std::u16string name = readCatalogue(fs).names().at(0);
    EXPECT_TRUE(fs->fileExists(name + u".cfs"));
    // With a deletion the segment is rewritten under a new name.
    IndexReader* reader = IndexReader::open(fs);
    // This takes a document number, unlike deleteDocuments, which takes a term. Closing the reader
    // stores the deletion, and the next writer then finds it.
    reader->deleteDocument(1);
    reader->close();
    releaseRef(reader);
    {
        IndexWriter writer(fs, &analyzer, false);
        writer.optimize();
        writer.close();
    }
    const Catalogue after = readCatalogue(fs);
    EXPECT_EQ(after.counts(), Catalogue::Counts{2});
    // Three documents less the deleted one leave 2, and the new name together with the missing old
    // compound file shows that the segment was replaced, not edited in place.
    EXPECT_NE(after.names().at(0), name);
    EXPECT_FALSE(fs->fileExists(name + u".cfs"));
    fs->close();
    releaseRef(fs);
}

TEST_F(IndexWriterTest, OptimizeOfAnEmptyIndexStaysEmpty) {
    IndexWriter* writer = openWriter(true);
    writer->optimize();
    writer->close();
    releaseRef(writer);
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{});
}

TEST_F(IndexWriterTest, DocCountCountsBufferedAndDeletedDocuments) {
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 13);
    // Ten of the thirteen are in a segment by now and three still wait in memory; both kinds are
    // counted.
    EXPECT_EQ(writer->docCount(), 13);
    writer->close();
    releaseRef(writer);
    IndexReader* reader = IndexReader::open(dir);
    EXPECT_EQ(reader->deleteDocuments(testsupport::idTerm(4).get()), 1);
    reader->close();
    releaseRef(reader);
    writer = openWriter(false);
    // The deleted document stays in its segment until a merge drops it, so the count is still 13
    // and not 12. A reader's numDocs leaves deleted documents out.
    EXPECT_EQ(writer->docCount(), 13);
    writer->close();
    releaseRef(writer);
}

// Fails every field named "bad"; other fields go through the whitespace analyzer.
class FailingAnalyzer : public analysis::Analyzer {
  public:
    // The exception leaves through addDocument while the document is being analyzed. The test can
    // therefore fail one chosen document and let the others pass with the same writer.
    analysis::TokenStream* tokenStream(const TCHAR* fieldName, util::Reader* reader) override {
        if (std::u16string(fieldName) == u"bad") {
            throw KavrelError(ErrorIo, "analysis failed");
        }
        return inner.tokenStream(fieldName, reader);
    }
    analysis::WhitespaceAnalyzer inner;
};

TEST_F(IndexWriterTest, FailedInversionAddsNothingAndLosesNothing) {
    FailingAnalyzer failing;
    IndexWriter* writer = new IndexWriter(dir, &failing, true);
    addDocs(writer, 0, 9);
    Document* bad = testsupport::makeDoc(99, u"text");
    // The failing field is added after the fields makeDoc put in, so the document is not bad from
    // its first field on.
    bad->add(new Field(u"bad", u"x", Field::StoreYes | Field::IndexTokenized));
    // The tenth document would start a merge; it fails first and takes nothing with it.
    EXPECT_THROW(writer->addDocument(bad), KavrelError);
    releaseRef(bad);
    EXPECT_EQ(writer->docCount(), 9);
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{});
    // Had the failed document counted as the tenth, the merge would have come too early or with
    // the wrong size. Here document 9 completes the ten, document 10 waits for close, and id 99 is
    // missing from the final range.
    addDocs(writer, 9, 2);
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{10});
    writer->close();
    releaseRef(writer);
    testsupport::expectIds(dir, 0, 11);
}

TEST_F(IndexWriterTest, SettingsRoundTripAndRefuseValuesThatNeverEnd) {
    IndexWriter* writer = openWriter(true);
    EXPECT_FALSE(writer->getUseCompoundFile());  // a RAM directory
    EXPECT_EQ(writer->getMaxFieldLength(), 10000);
    EXPECT_EQ(writer->getMergeFactor(), 10);
    EXPECT_EQ(writer->getMinMergeDocs(), 10);
    EXPECT_EQ(writer->getMaxMergeDocs(), 2147483647);
    EXPECT_EQ(writer->getTermIndexInterval(), 128);
    EXPECT_EQ(writer->getWriteLockTimeout(), 1000);
    EXPECT_EQ(writer->getCommitLockTimeout(), 10000);
    // MaxBufferedDocs and MinMergeDocs are two names for one setting, so each setter is checked
    // through the other getter.
    writer->setMaxBufferedDocs(50);
    EXPECT_EQ(writer->getMinMergeDocs(), 50);
    writer->setMinMergeDocs(7);
    EXPECT_EQ(writer->getMaxBufferedDocs(), 7);

    struct Refused {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; the writer
        // is passed in instead.
        void (*set)(IndexWriter*);
    };
    // A merge factor of 1 would replace one segment with one segment, and zero buffered documents
    // or merge threads leave nothing to work with, so these values are refused when set and not
    // when a merge runs.
    const Refused refused[] = {
        {"mergeFactor 1", [](IndexWriter* w) { w->setMergeFactor(1); }},
        {"mergeFactor 0", [](IndexWriter* w) { w->setMergeFactor(0); }},
        {"minMergeDocs 0", [](IndexWriter* w) { w->setMinMergeDocs(0); }},
        {"maxBufferedDocs -1", [](IndexWriter* w) { w->setMaxBufferedDocs(-1); }},
        {"mergeThreads 0", [](IndexWriter* w) { w->setMergeThreads(0); }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        // The error number has to be checked too, which EXPECT_THROW alone cannot do, so the
        // exception is caught by hand.
        try {
            r.set(writer);
            ADD_FAILURE() << "accepted";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIllegalArgument);
        }
    }
    EXPECT_EQ(writer->getMergeFactor(), 10);
    // A refused value must leave the earlier one in force: still the 7 set above, neither 0 nor
    // -1.
    EXPECT_EQ(writer->getMinMergeDocs(), 7);
    writer->close();
    releaseRef(writer);
}

TEST_F(IndexWriterTest, SecondWriterFailsWithLockObtainTimedOut) {
    IndexWriter* first = openWriter(true);
    addDocs(first, 0, 2);
    try {
        // The first writer holds the write lock from its opening until close, so this constructor
        // waits for the lock timeout and then throws.
        IndexWriter second(dir, &analyzer, false);
        ADD_FAILURE() << "a second writer opened";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        EXPECT_STREQ(e.what(), "Lock obtain timed out");
    }
    // A create that cannot get the lock leaves the index of the first writer alone.
    first->close();
    releaseRef(first);
    IndexWriter* holder = openWriter(false);
    // The lock has to be obtained before create clears anything. In the other order this failed
    // attempt would already have wiped the two documents that are checked below.
    EXPECT_THROW(IndexWriter(dir, &analyzer, true), KavrelError);
    holder->close();
    releaseRef(holder);
    testsupport::expectIds(dir, 0, 2);
    // After close the lock is free at once.
    IndexWriter* again = openWriter(false);
    again->close();
    releaseRef(again);
}

TEST_F(IndexWriterTest, UnreadableCatalogueFailsTheWriterAndFreesTheLock) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t error;
    };
    const Case cases[] = {
        {"truncated", {0xff, 0xff, 0xff, 0xff, 0, 0}, ErrorIo},
        {"unknown format", {0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 0, 0, 0, 0, 1}, ErrorRuntime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFileBytes(dir, u"segments", c.bytes);
        try {
            IndexWriter writer(dir, &analyzer, false);
            ADD_FAILURE() << "opened";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), c.error) << e.what();
        }
        // C++ runs no destructor for an object whose constructor threw, so the lock must be
        // released on the way out of the constructor. If it stayed, the next case would fail on
        // the lock instead of on its own bytes.
        EXPECT_FALSE(IndexReader::isLocked(dir));
    }
    // Creating anew replaces the damaged catalogue.
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 1);
    writer->close();
    releaseRef(writer);
    testsupport::expectIds(dir, 0, 1);
}

TEST_F(IndexWriterTest, ClosedWriterRefusesWorkAndClosesOnce) {
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 1);
    writer->close();
    // A second close has to be harmless, because callers may close a writer before another cleanup
    // path does.
    writer->close();
    Document doc;
    try {
        writer->addDocument(&doc);
        ADD_FAILURE() << "a closed writer added a document";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalState);
    }
    // Work and queries are both refused after close; even docCount throws instead of returning the
    // last known number.
    EXPECT_THROW(writer->optimize(), KavrelError);
    EXPECT_THROW(writer->docCount(), KavrelError);
    releaseRef(writer);
}

TEST_F(IndexWriterTest, MissingDocumentOrAnalyzerIsRefused) {
    // The constructor accepts a null analyzer. It is missed only when a document is added without
    // an analyzer of its own.
    IndexWriter writer(dir, nullptr, true);
    Owned<Document> doc(testsupport::makeDoc(1, u"text"));
    // The unary plus turns each lambda into a function pointer. Two lambdas have two different
    // types, and without the plus the list would have no common element type for the loop.
    for (auto* call : {+[](IndexWriter*w, Document*) { w->addDocument(nullptr); },
                       +[](IndexWriter*w, Document*d) { w->addDocument(d); }}) {
        try {
            call(&writer, doc.get());
            ADD_FAILURE() << "accepted";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorNullArgument);
        }
    }
    // An analyzer passed with the call stands in for the writer's missing one. The count of 1 also
    // shows that the two refused calls added nothing.
    writer.addDocument(doc.get(), &analyzer);
    EXPECT_EQ(writer.docCount(), 1);
    writer.close();
}

TEST_F(IndexWriterTest, DestroyingAnOpenWriterFlushesAndUnlocks) {
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 4);
    // The writer is released without close, so the flush of the four buffered documents and the
    // release of the lock are left to its destructor.
    releaseRef(writer);
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{4});
    EXPECT_FALSE(IndexReader::isLocked(dir));
}

TEST_F(IndexWriterTest, CreateOverAnOldIndexDropsItsFilesAndDeletions) {
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 10);
    writer->close();
    releaseRef(writer);
    IndexReader* reader = IndexReader::open(dir);
    reader->deleteDocument(3);
    reader->close();
    releaseRef(reader);
    ASSERT_TRUE(dir->fileExists(u"_a.del"));

    // The new index reuses the name _a for its first merge.
    writer = openWriter(true);
    // Creating restarts the numbering, so ten documents and a merge arrive at _a again. If the old
    // deletions were still there, they would apply to the new segment and hide its document number
    // 3, which is id 103.
    EXPECT_FALSE(dir->fileExists(u"_a.del"));
    addDocs(writer, 100, 10);
    writer->close();
    releaseRef(writer);
    EXPECT_EQ(readCatalogue(dir).names(), std::vector<std::u16string>{u"_a"});
    testsupport::expectIds(dir, 100, 10);
}

TEST_F(IndexWriterTest, NewSegmentIgnoresStaleFilesOfItsName) {
    IndexWriter* writer = openWriter(true);
    // Leftovers of an older index that could not be erased: deletions and separate norms
    // under the name the next merge takes.
    testsupport::writeFileBytes(dir, u"_a.del", {0, 0, 0, 10, 0, 0, 0, 10, 0xff, 0x03});
    testsupport::writeFileBytes(dir, u"_a.s0", std::vector<uint8_t>(10, 0));
    addDocs(writer, 0, 10);
    writer->close();
    releaseRef(writer);
    EXPECT_FALSE(dir->fileExists(u"_a.s0"));
    IndexReader* reader = IndexReader::open(dir);
    EXPECT_EQ(reader->numDocs(), 10);
    // Had the leftover deletions been picked up, the new segment would open with documents marked
    // deleted although none ever was.
    EXPECT_FALSE(reader->hasDeletions());
    reader->close();
    releaseRef(reader);
}

// A catalogue whose name counter is lower than a live segment's number (one flipped bit):
// the writer takes the next name past every segment listed, so an optimize neither writes
// over the live segment nor deletes its files.
TEST_F(IndexWriterTest, LoweredNameCounterNeverReusesALiveSegmentsName) {
    const std::u16string live = buildOneSegment(12);
    SegmentInfos infos;
    infos.read(dir);
    ASSERT_EQ(infos.size(), 1);
    infos.counter = 0;
    // Counts up until the number yields the live segment's name, which turns segmentName around
    // without parsing. The loop ends because the name was itself made from such a number. The
    // stored counter then offers exactly the live name as the next one.
    while (SegmentInfos::segmentName(infos.counter) != live) {
        ++infos.counter;
    }
    infos.write(dir);

    // A deletion makes the one segment need a merge of its own.
    IndexReader* deleter = IndexReader::open(dir);
    // Without a deletion optimize could leave the single segment alone, no new name would be
    // taken, and the test would prove nothing.
    deleter->deleteDocument(3);
    deleter->close();
    releaseRef(deleter);
    IndexWriter* writer = openWriter(false);
    writer->optimize();
    writer->close();
    releaseRef(writer);
    IndexReader* reader = IndexReader::open(dir);
    // Twelve documents less the deleted one. If the merge had written over its own source or
    // removed its files, this reader would fail or count differently.
    EXPECT_EQ(reader->numDocs(), 11);
    reader->close();
    releaseRef(reader);
}

// A writer opening an index checks every file the catalogue's segments need: missing,
// cut or garbled files are error 1 naming the file, before anything is appended, and the
// lock is freed.
TEST_F(IndexWriterTest, OpeningAnIndexWithDamagedFilesFailsNamingTheFile) {
    struct Case {
        bool compound;
        const char* what;
        std::function<void(const std::u16string& segment)> damage;
        std::string file;
    };
    // Keeps the first `keep` bytes of a file and writes them back under the same name. The
    // directory is looked up through the fixture when the lambda runs, so lambdas built before the
    // loop still damage the directory of the current round. `keep` must not exceed the file's
    // length.
    auto cut = [&](const std::u16string& name, int64_t keep) {
        store::IndexInput* in = dir->open(name);
        std::vector<uint8_t> bytes(static_cast<size_t>(keep));
        in->readBytes(bytes.data(), static_cast<int32_t>(keep));
        in->close();
        releaseRef(in);
        testsupport::writeFileBytes(dir, name, bytes);
    };
    // `file` holds the suffix that the error has to name, which need not be the damaged file's:
    // with the compound file gone the complaint is about ".fnm".
    const Case cases[] = {
        {true, "compound file removed",
         [&](const std::u16string& s) { dir->deleteFile(s + u".cfs"); }, ".fnm"},
        {true, "compound file cut", [&](const std::u16string& s) { cut(s + u".cfs", 20); }, ".cfs"},
        {false, "field index cut", [&](const std::u16string& s) { cut(s + u".fdx", 16); }, ".fdx"},
        {false, "postings removed", [&](const std::u16string& s) { dir->deleteFile(s + u".frq"); },
         ".frq"},
        {true, "deletions cut",
         [&](const std::u16string& s) {
             // The segment has no deletions yet, so there is no file to shorten and a short one is
             // written from scratch.
             testsupport::writeFileBytes(dir, s + u".del", {0, 0, 0, 12, 0, 0, 0, 0});
         },
         ".del"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        releaseRef(dir);
        dir = new RAMDirectory();
        const std::u16string segment = buildOneSegment(12, c.compound);
        c.damage(segment);
        try {
            IndexWriter damaged(dir, &analyzer, false);
            ADD_FAILURE() << "the writer opened";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIo);
            const std::string expected =
                "the index is damaged: " + testsupport::narrow(segment) + c.file;
            // rfind with start position 0 can match only at the very beginning, so this is a
            // prefix test. The message may go on after the file name.
            EXPECT_EQ(std::string(e.narrowMessage()).rfind(expected, 0), 0u) << e.narrowMessage();
        }
        EXPECT_FALSE(IndexReader::isLocked(dir));
    }
}

// Files a killed writer left (segments no catalogue lists, its temporary and half-written
// files) go when the next writer opens; files of another naming, and the live segment's,
// stay.
TEST_F(IndexWriterTest, OpeningRemovesOrphansOfTheIndexNamingOnly) {
    buildOneSegment(12);
    // Taken before anything is planted, so the list holds just the files of the live index, and
    // they can be checked for survival later.
    const std::vector<std::u16string> before = dir->fileNames();
    const std::u16string orphans[] = {u"_zz.cfs", u"_zz.tmp", u"_1k.frq", u"_1k.f3",
                                      u"segments.new"};
    // Each name misses the index's naming in some way: no leading underscore, no extension after
    // the segment name, or a capital letter, while segment numbers use digits and small letters.
    const std::u16string foreign[] = {u"notes.txt", u"_keep", u"_Up.cfs", u"x_1.frq",
                                      u"vornix-0123-write.lock"};
    for (const auto& name : orphans) {
        testsupport::writeFileBytes(dir, name, {1, 2, 3});
    }
    for (const auto& name : foreign) {
        testsupport::writeFileBytes(dir, name, {1, 2, 3});
    }
    IndexWriter* writer = openWriter(false);
    // Checked while the writer is still open, so the removal is the work of opening and not of
    // close.
    for (const auto& name : orphans) {
        EXPECT_FALSE(dir->fileExists(name)) << testsupport::narrow(name);
    }
    for (const auto& name : foreign) {
        EXPECT_TRUE(dir->fileExists(name)) << testsupport::narrow(name);
    }
    for (const auto& name : before) {
        EXPECT_TRUE(dir->fileExists(name)) << testsupport::narrow(name);
    }
    writer->close();
    releaseRef(writer);
    IndexReader* reader = IndexReader::open(dir);
    EXPECT_EQ(reader->numDocs(), 12);
    reader->close();
    releaseRef(reader);
}

// A directory whose folder the process may not write: no lock can ever be taken there.
class ReadOnlyLocks : public RAMDirectory {
  public:
    // A lock that cannot be obtained but does not count as held either. This separates a folder
    // without write access from one where another process holds the lock.
    class NeverLock : public store::VornixLock {
      public:
        bool tryObtain() override { return false; }
        void release() override {}
        bool isLocked() override { return false; }
        std::u16string toString() const override { return u"never"; }
    };
    // Tells a caller beforehand that asking for a lock is pointless. makeLock matches it, so code
    // that skips this question gets a lock it can never obtain instead of a working one.
    bool canMakeLocks() override { return !readOnly; }
    store::VornixLock* makeLock(const std::u16string& name) override {
        return readOnly ? new NeverLock() : RAMDirectory::makeLock(name);
    }
    bool readOnly = false;
};

// An index in a folder the reader may not write opens at once, without the commit lock it
// cannot take, and reads what the catalogue lists.
TEST(ReadOnlyIndexTest, OpensWithoutTheCommitLock) {
    analysis::WhitespaceAnalyzer analyzer;
    ReadOnlyLocks* directory = new ReadOnlyLocks();
    {
        IndexWriter writer(directory, &analyzer, true);
        for (int32_t i = 0; i < 3; ++i) {
            testsupport::addDoc(&writer, i, u"word all");
        }
        writer.close();
    }
    // Switched only after the writer has closed, since the writer needs real locks to build the
    // index.
    directory->readOnly = true;
    const int64_t version = IndexReader::getCurrentVersion(directory);
    IndexReader* reader = IndexReader::open(directory);
    EXPECT_EQ(reader->numDocs(), 3);
    // The static call and the opened reader each get the version by their own route, and with no
    // writer active both must give the same one.
    EXPECT_EQ(reader->getVersion(), version);
    reader->close();
    releaseRef(reader);
    releaseRef(directory);
}

// A damaged list of files to delete names every file of the live segments: the writer,
// which retries that list at each commit, deletes none of them.
TEST_F(IndexWriterTest, ADeletableListNamingLiveFilesDeletesNoneOfThem) {
    for (bool compound : {true, false}) {
        SCOPED_TRACE(compound ? "compound" : "plain");
        releaseRef(dir);
        dir = new RAMDirectory();
        IndexWriter* writer = openWriter(true);
        // Set by hand in both rounds, because a writer on a RAM directory does not use compound
        // files by default.
        writer->setUseCompoundFile(compound);
        addDocs(writer, 0, 10);
        writer->close();
        releaseRef(writer);
        std::vector<std::u16string> live;
        for (const std::u16string& name : dir->fileNames()) {
            // Segment files begin with an underscore; this keeps the catalogue and the deletable
            // list itself out of the damaged list.
            if (name[0] == u'_') {
                live.push_back(name);
            }
        }
        // With no names the loop below would check nothing and the test would pass for no reason.
        ASSERT_FALSE(live.empty());
        SegmentInfos::writeDeletable(dir, live);

        // Three more documents make a segment of their own; its commit retries the list.
        writer = openWriter(false);
        writer->setUseCompoundFile(compound);
        addDocs(writer, 10, 3);
        writer->close();
        releaseRef(writer);
        for (const std::u16string& name : live) {
            EXPECT_TRUE(dir->fileExists(name)) << std::string(name.begin(), name.end());
        }
        IndexReader* reader = IndexReader::open(dir);
        EXPECT_EQ(reader->numDocs(), 13);
        reader->close();
        releaseRef(reader);
    }
}

TEST_F(IndexWriterTest, UndeletableFilesAreListedAndRetriedLater) {
    auto* stubborn = new testsupport::StubbornDirectory();
    {
        IndexWriter writer(stubborn, &analyzer, true);
        writer.setMaxBufferedDocs(2);
        writer.setMergeFactor(2);
        // Refusal starts only after opening, so it affects just the merges that follow.
        stubborn->refuse = true;
        addDocs(&writer, 0, 4);  // _2 (2 docs), _5 (2 docs), then _6 (4 docs)
        // The last merge replaced _2 and _5 with _6, but their files could not be erased, so their
        // names had to be stored for a later attempt. The dot in the comparison below keeps a name
        // such as _25 from matching _2.
        std::vector<std::u16string> listed = SegmentInfos::readDeletable(stubborn);
        std::sort(listed.begin(), listed.end());
        EXPECT_FALSE(listed.empty());
        for (const std::u16string& name : listed) {
            EXPECT_TRUE(name.rfind(u"_2.", 0) == 0 || name.rfind(u"_5.", 0) == 0);
            EXPECT_TRUE(stubborn->fileExists(name));
        }
        stubborn->refuse = false;
        // Two more documents fill the buffer and cause a commit, which is when the stored list is
        // tried again. Now the deletions succeed and the list ends up empty.
        addDocs(&writer, 4, 2);
        for (const std::u16string& name : listed) {
            EXPECT_FALSE(stubborn->fileExists(name)) << testsupport::narrow(name);
        }
        EXPECT_TRUE(SegmentInfos::readDeletable(stubborn).empty());
        writer.close();
    }
    testsupport::expectIds(stubborn, 0, 6);
    releaseRef(stubborn);
}

TEST_F(IndexWriterTest, AddIndexesByDirectoryBringsInEverySegment) {
    std::vector<RAMDirectory*> sources;
    int32_t next = 100;
    // Twelve sources of one segment each: more than mergeFactor, so the merge of the
    // added segments takes two rounds.
    for (int32_t s = 0; s < 12; ++s) {
        auto* source = new RAMDirectory();
        IndexWriter writer(source, &analyzer, true);
        addDocs(&writer, next, 3);
        next += 3;
        writer.close();
        sources.push_back(source);
    }
    auto* target = new testsupport::CommitCheckingDirectory();
    {
        IndexWriter writer(target, &analyzer, true);
        addDocs(&writer, 0, 4);
        // A vector of RAMDirectory pointers cannot serve as an array of Directory pointers, so
        // each pointer is converted into a new list. The null added at the end marks where the
        // list stops.
        std::vector<store::Directory*> list(sources.begin(), sources.end());
        list.push_back(nullptr);
        writer.addIndexes(list.data());
        EXPECT_EQ(writer.docCount(), 4 + 36);
        writer.close();
    }
    EXPECT_EQ(readCatalogue(target).counts(), Catalogue::Counts{40});
    EXPECT_EQ(target->foreignCommits, 0);
    // Makes sure commits were counted, so that the zero above means something.
    EXPECT_GE(target->commits, 2);
    std::vector<int32_t> expected;
    // The order is part of the result: the target's own ids 0 to 3 come first, then those of the
    // sources in list order, 100 to 135.
    for (int32_t i = 0; i < 4; ++i) {
        expected.push_back(i);
    }
    for (int32_t i = 100; i < next; ++i) {
        expected.push_back(i);
    }
    testsupport::expectIdList(target, expected);
    // The sources are untouched.
    for (size_t s = 0; s < sources.size(); ++s) {
        testsupport::expectIds(sources[s], 100 + 3 * static_cast<int32_t>(s), 3);
        releaseRef(sources[s]);
    }
    releaseRef(target);
}

TEST_F(IndexWriterTest, AddIndexesIntoAFolderLeavesOnePackedSegment) {
    std::vector<store::Directory*> sources;
    for (int32_t s = 0; s < 12; ++s) {
        auto* source = new RAMDirectory();
        IndexWriter writer(source, &analyzer, true);
        addDocs(&writer, 10 * s, 2);
        writer.close();
        sources.push_back(source);
    }
    sources.push_back(nullptr);
    testsupport::ScratchFolder scratch;
    store::FSDirectory* fs = store::FSDirectory::getDirectory(scratch.widePath(), true);
    {
        IndexWriter writer(fs, &analyzer, true);
        // The file list expected below holds only with compound files, so the test stops here if
        // the folder's writer does not use them by default.
        ASSERT_TRUE(writer.getUseCompoundFile());
        writer.addIndexes(sources.data());
        writer.close();
    }
    const Catalogue catalogue = readCatalogue(fs);
    ASSERT_EQ(catalogue.counts(), Catalogue::Counts{24});
    // Only the compound file of the result, the catalogue and the deletable list remain.
    std::vector<std::u16string> files = fs->fileNames();
    // The order of a folder listing is not fixed. After sorting, the underscore of the segment
    // file comes before the small letters of the other two names.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::u16string>{catalogue.names()[0] + u".cfs", u"deletable",
                                                  u"segments"}));
    for (store::Directory* source : sources) {
        releaseRef(source);
    }
    fs->close();
    releaseRef(fs);
}

TEST_F(IndexWriterTest, AddIndexesByReaderLeavesTheReadersUsable) {
    auto* source = new RAMDirectory();
    {
        IndexWriter writer(source, &analyzer, true);
        addDocs(&writer, 50, 5);
        writer.close();
    }
    IndexReader* reader = IndexReader::open(source);
    // The reader stays open, so this deletion of id 50 has not been stored. The merge has to take
    // it from the reader itself and not from the source's files.
    reader->deleteDocument(0);  // pending, seen by the merge
    IndexWriter* writer = openWriter(true);
    addDocs(writer, 0, 3);
    IndexReader* list[] = {reader, nullptr};
    writer->addIndexes(list);
    // Three own documents and the reader's four live ones. The deleted one is not carried over,
    // otherwise the count would be 8.
    EXPECT_EQ(writer->docCount(), 7);
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{7});
    // The reader still answers.
    EXPECT_EQ(reader->numDocs(), 4);
    Document* doc = reader->document(1);
    ASSERT_NE(doc, nullptr);
    // A deletion does not renumber an open reader's documents, so number 1 is still id 51.
    EXPECT_EQ(std::u16string(doc->get(u"id")), u"51");
    releaseRef(doc);
    reader->close();
    releaseRef(reader);
    // An empty list only optimises.
    addDocs(writer, 3, 2);
    IndexReader* none[] = {nullptr};
    writer->addIndexes(none);
    // The segment of 7 and the two new documents are merged into one of 9. The new ones go to the
    // end, which puts 3 and 4 after 54 in the final order.
    EXPECT_EQ(readCatalogue(dir).counts(), Catalogue::Counts{9});
    writer->close();
    releaseRef(writer);
    testsupport::expectIdList(dir, {0, 1, 2, 51, 52, 53, 54, 3, 4});
    releaseRef(source);
}

// Documents added, deleted through readers, optimised, merged in from another index, in
// random order; every stored field and posting is then compared with a plain model of what
// was added. Runs in memory and in a folder with compound files.
class RandomModelTest : public ::testing::TestWithParam<bool> {};

TEST_P(RandomModelTest, RandomRunsMatchABruteForceModel) {
    const bool onDisk = GetParam();
    const testsupport::TestSeed seed(20261222u);
    std::mt19937 random(seed.value);
    testsupport::ScratchFolder scratch;
    // The two branches have different pointer types with no implicit conversion between them, so
    // one is cast to the common base.
    store::Directory* dir = onDisk ? static_cast<store::Directory*>(
                                         store::FSDirectory::getDirectory(scratch.widePath(), true))
                                   : new RAMDirectory();
    analysis::WhitespaceAnalyzer analyzer;
    auto openWriter = [&](bool create) {
        auto* writer = new IndexWriter(dir, &analyzer, create);
        // These settings belong to the writer and not to the index, so they are applied again at
        // each opening. Limits of 3 make merges frequent within only 80 steps.
        writer->setMaxBufferedDocs(3);
        writer->setMergeFactor(3);
        EXPECT_EQ(writer->getUseCompoundFile(), onDisk);
        return writer;
    };
    testsupport::Model model;
    IndexWriter* writer = openWriter(true);
    int32_t nextId = 0;
    for (int32_t step = 0; step < 80; ++step) {
        // The ranges weight the actions: of 20 values, 12 add a document, 3 delete, 2 optimize, 1
        // merges in another index and 2 compare with the model.
        const uint32_t action = random() % 20;
        if (action < 12) {
            const std::u16string body = testsupport::randomBody(random);
            testsupport::addDoc(writer, nextId, body);
            model.add(nextId, body);
            ++nextId;
        } else if (action < 15) {
            // Closing first brings the buffered documents to disk, where the reader can find them,
            // and frees the write lock. The writer is opened again afterwards without create.
            writer->close();
            releaseRef(writer);
            IndexReader* reader = IndexReader::open(dir);
            // The range includes nextId, an id not yet used, so deletions that match nothing are
            // tried as well. The added 1 also avoids a division by zero while no document exists.
            const int32_t victim = static_cast<int32_t>(random() % (nextId + 1));
            const int32_t deleted = reader->deleteDocuments(testsupport::idTerm(victim).get());
            // The model reports whether the id was still live. A second deletion of the same id
            // therefore has to return 0 from the index too.
            EXPECT_EQ(deleted, model.remove(victim) ? 1 : 0);
            reader->close();
            releaseRef(reader);
            writer = openWriter(false);
        } else if (action < 17) {
            writer->optimize();
        } else if (action < 18) {
            // Another index's documents come after this one's.
            auto* other = new RAMDirectory();
            {
                IndexWriter source(other, &analyzer, true);
                // Draws 0 to 3 documents once at the start of the loop; with 0 an empty index is
                // merged in. The ids go on from the shared counter, so they stay unique across
                // both indexes.
                for (uint32_t k = random() % 4; k > 0; --k) {
                    const std::u16string body = testsupport::randomBody(random);
                    testsupport::addDoc(&source, nextId, body);
                    model.add(nextId, body);
                    ++nextId;
                }
                source.close();
            }
            // Picks at random between the two ways of adding an index, by directory and by reader,
            // which must both lead to the same model.
            if (random() % 2 == 0) {
                store::Directory* list[] = {other, nullptr};
                writer->addIndexes(list);
            } else {
                IndexReader* reader = IndexReader::open(other);
                IndexReader* list[] = {reader, nullptr};
                writer->addIndexes(list);
                reader->close();
                releaseRef(reader);
            }
            releaseRef(other);
        } else {
            writer->close();
            releaseRef(writer);
            model.check(dir);
            writer = openWriter(false);
        }
    }
    writer->close();
    releaseRef(writer);
    model.check(dir);
    if (onDisk) {
        dir->close();
    }
    releaseRef(dir);
}

INSTANTIATE_TEST_SUITE_P(Directories, RandomModelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and requires them to differ, so the two values get words of
                             // their own.
                             return std::string(info.param ? "OnDiskCompound" : "InMemory");
                         });

TEST(IndexWriterConcurrencyTest, ReadersSeeOnlyWholeCommitsWhileAWriterMerges) {
    testsupport::ScratchFolder scratch;
    store::FSDirectory* fs = store::FSDirectory::getDirectory(scratch.widePath(), true);
    analysis::WhitespaceAnalyzer analyzer;
    // The writer is created before the threads start, so a catalogue exists by the time the first
    // reader looks for one.
    IndexWriter* writer = new IndexWriter(fs, &analyzer, true);
    std::atomic<bool> done{false};
    std::atomic<int32_t> opens{0};
    std::thread adder([&] {
        for (int32_t i = 0; i < 200; ++i) {
            testsupport::addDoc(writer, i, u"shared text " + testsupport::number(i));
        }
        writer->close();
        // Set only after close, so the readers keep opening the index through the last merges and
        // the final commit.
        done = true;
    });
    std::vector<std::thread> readers;
    // Each reader thread writes only to its own slot, and the vector is not resized while they
    // run, so no lock is needed.
    std::vector<std::string> problems(3);
    for (int32_t r = 0; r < 3; ++r) {
        // r is captured by value because the loop changes it while the threads are already
        // running.
        readers.emplace_back([&, r] {
            while (!done) {
                const std::vector<int32_t> ids = testsupport::liveIds(fs);
                ++opens;
                // Commits come at every tenth document; each one is seen whole.
                bool whole = ids.size() % 10 == 0;
                for (size_t i = 0; whole && i < ids.size(); ++i) {
                    whole = ids[i] == static_cast<int32_t>(i);
                }
                // Only the first problem of a thread is kept, and it is reported after the threads
                // have been joined.
                if (!whole && problems[r].empty()) {
                    problems[r] = "saw " + std::to_string(ids.size()) + " documents";
                }
            }
        });
    }
    // The adder is joined first because it sets the flag that ends the readers' loops. The writer
    // is released only after the thread that uses it is gone.
    adder.join();
    for (std::thread& t : readers) {
        t.join();
    }
    for (const std::string& problem : problems) {
        EXPECT_EQ(problem, "");
    }
    EXPECT_GT(opens.load(), 0);
    testsupport::expectIds(fs, 0, 200);
    releaseRef(writer);
    fs->close();
    releaseRef(fs);
}

}  // namespace
}  // namespace index
}  // namespace vornix
