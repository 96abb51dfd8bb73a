// The index checker: a sound index with every kind of file passes; planted faults are each
// found and placed; any damage to a small index ends in a report, never a crash.
#include "vornix/index/IndexChecker.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/FileBytes.h"
#include "support/IndexFixtures.h"
#include "support/ScratchFolder.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::number;
using testsupport::Owned;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

std::string describe(const IndexCheckReport& report) {
    std::string text;
    for (const IndexFault& f : report.faults) {
        text += (f.isWarning ? "warning " : "fault ") + store::toUtf8(f.file) + " @" +
                std::to_string(f.offset) + ": " + f.message + "\n";
    }
    return text;
}

IndexCheckReport checkIndex(store::Directory* dir, bool quick = false) {
    IndexChecker checker(dir);
    checker.setQuick(quick);
    return checker.check();
}

// The one segment of a directory.
std::u16string onlySegment(store::Directory* dir) {
    Owned<SegmentInfos> infos(new SegmentInfos(true));
    infos->read(dir);
    EXPECT_EQ(1, infos->size());
    return infos->info(0)->name;
}

void add(IndexWriter& writer, std::initializer_list<Field*> fields) {
    Owned<Document> doc(new Document());
    for (Field* field : fields) {
        doc->add(field);
    }
    writer.addDocument(doc.get());
}

// Forty documents packed into one compound segment with every kind of vector, a field
// without norms, a stored-only field, a deletion and a separate norm; then five more in a
// loose segment with a deletion and a rewritten norm.
Owned<store::RAMDirectory> everyKindOfFile() {
    Owned<store::RAMDirectory> dir(new store::RAMDirectory());
    analysis::WhitespaceAnalyzer analyzer;
    {
        IndexWriter writer(dir.get(), &analyzer, true);
        writer.setUseCompoundFile(true);
        for (int32_t i = 0; i < 40; ++i) {
            const std::u16string n = number(i);
            const std::u16string body = u"common w" + n + u" w" + number(i + 1) + u" v" + n +
                                        u" x" + number(i % 3) + u" common";
            add(writer,
                {new Field(u"id", n.c_str(), Field::StoreYes | Field::IndexUntokenized),
                 new Field(u"body", body.c_str(),
                           Field::StoreNo | Field::IndexTokenized |
                               Field::TermVectorWithPositionsOffsets),
                 new Field(u"plain", (u"p" + number(i % 5) + u" common").c_str(),
                           Field::StoreYes | Field::IndexTokenized | Field::TermVectorYes),
                 new Field(u"pos", (u"common q" + number(i % 7) + u" common").c_str(),
                           Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithPositions),
                 new Field(u"off", (u"o" + number(i % 4)).c_str(),
                           Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithOffsets),
                 new Field(u"nonorms", (u"n" + number(i % 2)).c_str(),
                           Field::StoreNo | Field::IndexTokenized | Field::IndexNoNorms),
                 new Field(u"stored", (u"value " + n).c_str(), Field::StoreYes | Field::IndexNo)});
        }
        writer.optimize();
        writer.close();
    }
    {
        Owned<IndexReader> reader(IndexReader::open(dir.get()));
        reader->deleteDocument(3);
        reader->setNorm(5, u"body", static_cast<uint8_t>(7));
        reader->close();
    }
    {
        IndexWriter writer(dir.get(), &analyzer, false);
        writer.setUseCompoundFile(false);
        for (int32_t i = 40; i < 45; ++i) {
            const std::u16string n = number(i);
            add(writer, {new Field(u"id", n.c_str(), Field::StoreYes | Field::IndexUntokenized),
                         new Field(u"body", (u"late w" + n).c_str(),
                                   Field::StoreYes | Field::IndexTokenized |
                                       (i % 2 == 0 ? Field::TermVectorWithPositions
                                                   : Field::TermVectorNo))});
        }
        writer.close();
    }
    {
        Owned<IndexReader> reader(IndexReader::open(dir.get()));
        reader->deleteDocument(41);
        reader->setNorm(42, u"body", static_cast<uint8_t>(9));
        reader->close();
    }
    return dir;
}

TEST(IndexCheckerTest, IndexWithEveryKindOfFileIsSound) {
    Owned<store::RAMDirectory> dir = everyKindOfFile();
    std::vector<std::u16string> names = dir->fileNames();
    auto has = [&names](const std::u16string& suffix) {
        for (const std::u16string& name : names) {
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return true;
            }
        }
        return false;
    };
    // The fixture holds what it claims to.
    for (const char16_t* kind : {u".cfs", u".del", u".s0", u".tvx", u".fnm", u".frq", u".f0"}) {
        EXPECT_TRUE(has(kind)) << store::toUtf8(kind);
    }
    for (bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick" : "full");
        IndexCheckReport report = checkIndex(dir.get(), quick);
        EXPECT_TRUE(report.isSound()) << describe(report);
        EXPECT_TRUE(report.faults.empty()) << describe(report);
        EXPECT_EQ(2, report.segmentCount);
        EXPECT_EQ(45, report.documents);
        EXPECT_EQ(2, report.deletedDocuments);
        EXPECT_GT(report.terms, 128);
        if (!quick) {
            // Every document of the first segment has 5 vector fields' worth of terms.
            EXPECT_GT(report.postings, 40 * 6);
            EXPECT_GT(report.positions, report.postings);
            EXPECT_GT(report.vectorTerms, 40 * 4);
            EXPECT_EQ(40 * 3 + 5 * 2, report.storedFields);
        } else {
            EXPECT_EQ(0, report.postings);
        }
    }
}

// One loose segment of one document: id "1" (stored, untokenized) and body "a b a" (a
// plain vector). Worked out from the layouts: field numbers body 0, id 1;
//   .frq  00 02 | 01 | 01           a: doc 0 freq 2; b: doc 0 freq 1; id 1: doc 0 freq 1
//   .prx  00 02 | 01 | 00
//   .tis  20-byte header, then at 20 "a", at 27 "b", at 34 "1" (id), 7 bytes each
//   .tvx  Int32 format; at 4 the Int64 4, where document 0 begins in .tvd
//   .tvd  Int32 format; at 4 fieldCount 01, at 5 field number 00, at 6 its .tvf position 04
//   .tvf  Int32 format; at 4 termCount 02, bits 00; term a at 6, term b at 10
//   .fdt  01 (one field) 01 (id) 00 (bits) 01 31 ("1"); .fdx one Int64 0
struct TinyIndex {
    Owned<store::RAMDirectory> dir{new store::RAMDirectory()};
    std::u16string segment;

    explicit TinyIndex(bool compound) {
        analysis::WhitespaceAnalyzer analyzer;
        IndexWriter writer(dir.get(), &analyzer, true);
        writer.setUseCompoundFile(compound);
        add(writer, {new Field(u"id", u"1", Field::StoreYes | Field::IndexUntokenized),
                     new Field(u"body", u"a b a",
                               Field::StoreNo | Field::IndexTokenized | Field::TermVectorYes)});
        writer.close();
        segment = onlySegment(dir.get());
    }
    std::u16string file(const char16_t* extension) const { return segment + extension; }
};

TEST(IndexCheckerTest, TinyIndexHasTheLayoutTheFaultTableAssumes) {
    TinyIndex tiny(false);
    EXPECT_EQ((Bytes{0x00, 0x02, 0x01, 0x01}), readFileBytes(tiny.dir.get(), tiny.file(u".frq")));
    EXPECT_EQ((Bytes{0x00, 0x02, 0x01, 0x00}), readFileBytes(tiny.dir.get(), tiny.file(u".prx")));
    EXPECT_EQ((Bytes{0x01, 0x01, 0x00, 0x01, 0x31}),
              readFileBytes(tiny.dir.get(), tiny.file(u".fdt")));
    Bytes tis = readFileBytes(tiny.dir.get(), tiny.file(u".tis"));
    ASSERT_EQ(41u, tis.size());
    EXPECT_EQ('a', tis[22]);
    EXPECT_EQ('b', tis[29]);
    EXPECT_EQ('1', tis[36]);
    EXPECT_EQ((ByteBuilder().int32(2).int64(4).bytes),
              readFileBytes(tiny.dir.get(), tiny.file(u".tvx")));
    EXPECT_EQ((ByteBuilder().int32(2).byte(1).byte(0).byte(4).bytes),
              readFileBytes(tiny.dir.get(), tiny.file(u".tvd")));
    Bytes tvf = readFileBytes(tiny.dir.get(), tiny.file(u".tvf"));
    ASSERT_EQ(14u, tvf.size());
    EXPECT_EQ('b', tvf[12]);
    IndexCheckReport report = checkIndex(tiny.dir.get());
    EXPECT_TRUE(report.faults.empty()) << describe(report);
    // The same document with its id stored as a binary value of two bytes is sound too.
    writeFileBytes(tiny.dir.get(), tiny.file(u".fdt"), Bytes{0x01, 0x01, 0x02, 0x02, 0xAA, 0xBB});
    report = checkIndex(tiny.dir.get());
    EXPECT_TRUE(report.faults.empty()) << describe(report);
}

// A change to one file of the tiny index.
struct PlantedFault {
    const char* name;
    const char16_t* extension;
    // Rewrites the file's bytes; an empty result removes the file.
    Bytes (*plant)(Bytes);
    bool removeFile;
    // Where the fault must be reported (-3: anywhere in the file), and a word of its
    // message.
    const char16_t* faultExtension;
    int64_t offset;
    const char* says;
};

Bytes setByte(Bytes bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

const PlantedFault plantedFaults[] = {
    {"posting past the segment's size", u".frq", [](Bytes b) { return setByte(b, 2, 0x03); }, false,
     u".frq", 2, "past the segment"},
    {"frequency of 0", u".frq", [](Bytes b) { return setByte(b, 1, 0x00); }, false, u".frq", 0,
     "frequency 0"},
    {"position going backwards", u".prx",
     [](Bytes) { return Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x00}; }, false, u".prx", 1,
     "goes back"},
    {"swapped pair of terms", u".tis",
     [](Bytes b) {
         std::swap(b.at(22), b.at(29));
         return b;
     },
     false, u".tis", 27, "does not sort after"},
    {"dictionary truncated", u".tis", [](Bytes b) { return Bytes(b.begin(), b.begin() + 30); },
     false, u".tis", -3, ""},
    {"dictionary pointing past the postings", u".tis", [](Bytes b) { return setByte(b, 32, 0x09); },
     false, u".frq", 4, "past the ends"},
    {"dictionary pointer off the postings' run", u".tis",
     [](Bytes b) { return setByte(b, 32, 0x00); }, false, u".tis", 27, "of the term before end"},
    {"vector term missing from the postings", u".tvf", [](Bytes b) { return setByte(b, 12, 'c'); },
     false, u".tvf", 10, "not in the postings"},
    {"vector frequency differing from the postings", u".tvf",
     [](Bytes b) { return setByte(b, 9, 0x03); }, false, u".tvf", 6, "frequency 3"},
    {"vector index pointing off its document", u".tvx",
     [](Bytes b) { return setByte(b, 11, 0x05); }, false, u".tvx", 4, "vectors begin at 5"},
    {"vector of a field without vectors", u".tvd", [](Bytes b) { return setByte(b, 5, 0x01); },
     false, u".tvd", 5, "without vectors"},
    {"unknown field flag", u".fnm", [](Bytes b) { return setByte(b, 6, 0x81); }, false, u".fnm", 6,
     "unknown flag bits"},
    {"stored field of an unknown number", u".fdt", [](Bytes b) { return setByte(b, 1, 0x05); },
     false, u".fdt", 1, "not in the field table"},
    {"binary stored value longer than the file", u".fdt",
     [](Bytes) {
         return Bytes{0x01, 0x01, 0x02, 0x05, 0xAA};
     },
     false, u".fdt", 1, "binary value longer"},
    {"stored-field pointer off by one", u".fdx", [](Bytes b) { return setByte(b, 7, 0x01); }, false,
     u".fdx", 0, "begins at 1"},
    {"norms truncated", u".f0", [](Bytes) { return Bytes{}; }, false, u".f0", -1, "0 bytes"},
    {"deletions of the wrong size", u".del",
     [](Bytes) { return ByteBuilder().int32(2).int32(0).byte(0).bytes; }, false, u".del", 0,
     "2 bits for 1"},
    {"deletions count wrong", u".del",
     [](Bytes) { return ByteBuilder().int32(1).int32(1).byte(0).bytes; }, false, u".del", 4,
     "count 1"},
    {"catalogue naming a missing file", u".frq", nullptr, true, u".frq", -1, "missing"},
    {"sparse index truncated", u".tii", [](Bytes b) { return Bytes(b.begin(), b.end() - 1); },
     false, u".tii", -3, ""},
};

TEST(IndexCheckerTest, EachPlantedFaultIsFoundAndPlaced) {
    for (const PlantedFault& planted : plantedFaults) {
        SCOPED_TRACE(planted.name);
        TinyIndex tiny(false);
        store::Directory* dir = tiny.dir.get();
        const std::u16string name = tiny.file(planted.extension);
        if (planted.removeFile) {
            dir->deleteFile(name);
        } else {
            const Bytes original = dir->fileExists(name) ? readFileBytes(dir, name) : Bytes{};
            writeFileBytes(dir, name, planted.plant(original));
        }
        IndexCheckReport report = checkIndex(dir);
        EXPECT_FALSE(report.isSound());
        bool found = false;
        for (const IndexFault& f : report.faults) {
            found = found || (!f.isWarning && f.file == tiny.file(planted.faultExtension) &&
                              f.segment == tiny.segment &&
                              (planted.offset == -3 || f.offset == planted.offset) &&
                              f.message.find(planted.says) != std::string::npos);
        }
        EXPECT_TRUE(found) << describe(report);
    }
}

TEST(IndexCheckerTest, FaultInPackedFileIsPlacedInItAndInTheCompoundFile) {
    TinyIndex tiny(true);
    store::Directory* dir = tiny.dir.get();
    const std::u16string cfs = tiny.file(u".cfs");
    Bytes bytes = readFileBytes(dir, cfs);
    // The table: VarInt32 count, then per file Int64 offset and String name.
    size_t at = 1;
    int64_t frqOffset = -1;
    for (uint8_t i = 0; i < bytes[0]; ++i) {
        int64_t offset = 0;
        for (int k = 0; k < 8; ++k) {
            offset = (offset << 8) | bytes[at + k];
        }
        const size_t length = bytes[at + 8];
        const std::string name(bytes.begin() + at + 9, bytes.begin() + at + 9 + length);
        if (name == store::toUtf8(tiny.file(u".frq"))) {
            frqOffset = offset;
        }
        at += 9 + length;
    }
    ASSERT_GE(frqOffset, 0);
    bytes[frqOffset + 2] = 0x03;
    writeFileBytes(dir, cfs, bytes);
    IndexCheckReport report = checkIndex(dir);
    ASSERT_FALSE(report.isSound());
    const IndexFault& f = report.faults.at(0);
    EXPECT_EQ(tiny.file(u".frq"), f.file);
    EXPECT_EQ(cfs, f.compoundFile);
    EXPECT_EQ(2, f.offset);
    EXPECT_EQ(frqOffset + 2, f.compoundOffset);
    EXPECT_EQ(u"body", f.field);
    EXPECT_EQ(u"b", f.term);

    // A table entry pointing before the data: the table itself is at fault.
    bytes = readFileBytes(dir, cfs);
    bytes[1 + 7] = 0x00;
    writeFileBytes(dir, cfs, bytes);
    report = checkIndex(dir);
    ASSERT_FALSE(report.isSound());
    EXPECT_EQ(cfs, report.faults.at(0).file);
    EXPECT_EQ(1, report.faults.at(0).offset);
}

TEST(IndexCheckerTest, SkipEntryOffByOneIsFoundWhereItLies) {
    Owned<store::RAMDirectory> dir(new store::RAMDirectory());
    analysis::WhitespaceAnalyzer analyzer;
    {
        IndexWriter writer(dir.get(), &analyzer, true);
        writer.setUseCompoundFile(false);
        for (int32_t i = 0; i < 20; ++i) {
            testsupport::addDoc(&writer, i, u"common w" + number(i));
        }
        writer.optimize();
        writer.close();
    }
    const std::u16string segment = onlySegment(dir.get());
    int64_t skipAt = 0;
    {
        Owned<FieldInfos> fields(new FieldInfos(dir.get(), segment + u".fnm"));
        Owned<TermInfosReader> terms(new TermInfosReader(dir.get(), segment, fields.get()));
        Owned<Term> common(new Term(u"body", u"common"));
        TermInfo* info = terms->get(common.get());
        ASSERT_NE(nullptr, info);
        ASSERT_EQ(20, info->docFreq);
        skipAt = info->freqPointer + info->skipOffset;
        delete info;
        terms->close();
    }
    IndexCheckReport report = checkIndex(dir.get());
    ASSERT_TRUE(report.faults.empty()) << describe(report);
    // The first skip entry: document delta, then the .frq delta, one byte each here.
    Bytes frq = readFileBytes(dir.get(), segment + u".frq");
    frq.at(static_cast<size_t>(skipAt) + 1) += 1;
    writeFileBytes(dir.get(), segment + u".frq", frq);
    report = checkIndex(dir.get());
    ASSERT_EQ(1u, report.faults.size()) << describe(report);
    EXPECT_EQ(segment + u".frq", report.faults[0].file);
    EXPECT_EQ(skipAt, report.faults[0].offset);
    EXPECT_NE(std::string::npos, report.faults[0].message.find("skip entry 1")) << describe(report);
}

TEST(IndexCheckerTest, CatalogueFaultsAndLeftovers) {
    TinyIndex tiny(false);
    store::Directory* dir = tiny.dir.get();
    // A leftover of a killed writer is a warning; the index stays sound.
    writeFileBytes(dir, u"_zz.frq", Bytes{1, 2, 3});
    IndexCheckReport report = checkIndex(dir);
    EXPECT_TRUE(report.isSound()) << describe(report);
    ASSERT_EQ(1u, report.faults.size());
    EXPECT_TRUE(report.faults[0].isWarning);
    EXPECT_EQ(u"_zz.frq", report.faults[0].file);

    // "deletable" naming a live file would make the next writer delete it.
    writeFileBytes(dir, u"deletable",
                   ByteBuilder().int32(1).string(store::toUtf8(tiny.file(u".frq"))).bytes);
    report = checkIndex(dir);
    EXPECT_FALSE(report.isSound());
    EXPECT_EQ(u"deletable", report.faults.at(0).file);
    EXPECT_EQ(4, report.faults.at(0).offset);
    dir->deleteFile(u"deletable");

    // A catalogue naming a segment whose files are gone, and a name the counter would
    // hand out again.
    writeFileBytes(dir, u"segments",
                   ByteBuilder()
                       .int32(-1)
                       .int64(7)
                       .int32(1)
                       .int32(2)
                       .string(store::toUtf8(tiny.segment))
                       .int32(1)
                       .string("_9")
                       .int32(3)
                       .bytes);
    report = checkIndex(dir);
    EXPECT_FALSE(report.isSound());
    std::string all = describe(report);
    EXPECT_NE(std::string::npos, all.find("not below the name counter")) << all;
    EXPECT_NE(std::string::npos, all.find("_9.fnm @-1: missing")) << all;

    dir->deleteFile(u"segments");
    report = checkIndex(dir);
    EXPECT_FALSE(report.isSound());
    EXPECT_EQ(u"segments", report.faults.at(0).file);
}

TEST(IndexCheckerTest, StopsAtTheFirstFaultOnlyWhenAsked) {
    TinyIndex tiny(false);
    store::Directory* dir = tiny.dir.get();
    writeFileBytes(dir, tiny.file(u".f0"), Bytes{});
    writeFileBytes(dir, tiny.file(u".fdx"), Bytes{0, 0, 0, 0, 0, 0, 0, 1});
    IndexCheckReport all = checkIndex(dir);
    EXPECT_GE(all.faultCount(), 2);
    IndexChecker checker(dir);
    checker.setStopAtFirstFault(true);
    IndexCheckReport first = checker.check();
    EXPECT_EQ(1, first.faultCount());
    EXPECT_TRUE(first.stoppedEarly);
}

// Checks run in a loop beside a writer that merges and commits all the time: each sees
// one whole commit and finds it sound (files of segments not yet committed are only
// warnings), and the last sees every document.
TEST(IndexCheckerTest, CheckBesideAWriterSeesWholeCommits) {
    testsupport::ScratchFolder folder;
    store::Directory* directory = store::FSDirectory::getDirectory(folder.widePath(), true);
    analysis::WhitespaceAnalyzer analyzer;
    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    writer->setMaxBufferedDocs(4);
    writer->setMergeFactor(3);
    writer->setUseCompoundFile(true);
    constexpr int32_t DocCount = 120;
    std::atomic<bool> done{false};
    std::string problem;
    int32_t checks = 0;
    std::thread checker([&] {
        while (problem.empty()) {
            const bool last = done.load();
            if (directory->fileExists(u"segments")) {
                try {
                    IndexCheckReport report = checkIndex(directory);
                    ++checks;
                    if (!report.isSound()) {
                        problem = describe(report);
                    } else if (last && report.documents != DocCount) {
                        problem = "the last check saw " + std::to_string(report.documents);
                    }
                } catch (const KavrelError& e) {
                    // A writer may hold "commit.lock" past the timeout on a loaded machine.
                    if (std::string(e.narrowMessage()) != "Lock obtain timed out") {
                        problem = e.narrowMessage();
                    }
                }
            }
            if (last) {
                break;
            }
            // A pause between checks, so that the writer, which polls "commit.lock" once a
            // second, is not kept out of it by checks that follow each other at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::string writerFailure;
    try {
        for (int32_t n = 0; n < DocCount; ++n) {
            testsupport::addDoc(writer, n, u"body of " + number(n % 7));
        }
        writer->close();
    } catch (const KavrelError& e) {
        // Reported below, after the checker has stopped.
        writerFailure = e.narrowMessage();
    }
    releaseRef(writer);
    done.store(true);
    checker.join();
    EXPECT_EQ("", writerFailure);
    directory->close();
    releaseRef(directory);
    EXPECT_EQ("", problem);
    EXPECT_GT(checks, 1);
}

// Every truncation of every file of a small index is reported; every one-byte change ends
// in a report. Neither crashes, hangs or throws.
TEST(IndexCheckerTest, AnyDamageToASmallIndexEndsInAReport) {
    for (bool compound : {false, true}) {
        SCOPED_TRACE(compound ? "compound" : "loose");
        TinyIndex tiny(compound);
        store::Directory* dir = tiny.dir.get();
        {
            Owned<IndexReader> reader(IndexReader::open(dir));
            reader->setNorm(0, u"body", static_cast<uint8_t>(3));
            reader->close();
        }
        ASSERT_TRUE(checkIndex(dir).faults.empty()) << describe(checkIndex(dir));
        for (const std::u16string& name : dir->fileNames()) {
            SCOPED_TRACE(store::toUtf8(name));
            const Bytes original = readFileBytes(dir, name);
            for (size_t length = 0; length < original.size(); ++length) {
                writeFileBytes(dir, name, Bytes(original.begin(), original.begin() + length));
                IndexCheckReport report = checkIndex(dir);
                EXPECT_FALSE(report.isSound()) << "truncated to " << length;
            }
            for (size_t at = 0; at < original.size(); ++at) {
                for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                    Bytes changed = original;
                    changed[at] = value;
                    writeFileBytes(dir, name, changed);
                    checkIndex(dir);
                }
            }
            writeFileBytes(dir, name, original);
        }
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
