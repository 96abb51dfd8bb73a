// Index files written through the index writer, compared byte for byte with layouts worked
// out by hand: a merged segment of several documents, skip data, reader changes (".del",
// rewritten and separate norms), the compound file and the catalogue after several commits.
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/FileBytes.h"
#include "support/TestText.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::readFileBytes;

constexpr int32_t Stored = Field::StoreYes | Field::IndexTokenized;
constexpr int32_t StoredKeyword = Field::StoreYes | Field::IndexUntokenized;
constexpr int32_t WithVectors = Stored | Field::TermVectorWithPositionsOffsets;

using FileMap = std::map<std::u16string, Bytes>;
using testsupport::narrow;

// A binary field value: the bytes in one read, then the end.
class ValueStream : public jstreams::StreamBase<char> {
  public:
    explicit ValueStream(std::string bytes) : data(std::move(bytes)) {
        size = static_cast<int64_t>(data.size());
    }
    int32_t read(const char*& start, int32_t, int32_t max) override {
        const int64_t left = size - position;
        if (left <= 0) {
            status = jstreams::Eof;
            return -1;
        }
        int32_t n = static_cast<int32_t>(left);
        if (max > 0 && n > max) {
            n = max;
        }
        start = data.data() + position;
        position += n;
        return n;
    }
    int64_t reset(int64_t to) override {
        position = to;
        return to;
    }

  private:
    std::string data;
};

// Every file of the directory with its bytes; lock files are left out.
FileMap allFiles(store::Directory* directory) {
    FileMap files;
    for (const std::u16string& name : directory->fileNames()) {
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, u".lock") == 0) {
            continue;
        }
        files[name] = readFileBytes(directory, name);
    }
    return files;
}

std::vector<std::u16string> namesOf(const FileMap& files) {
    std::vector<std::u16string> names;
    for (const auto& entry : files) {
        names.push_back(entry.first);
    }
    return names;
}

// The version stored in a "segments" file: the Int64 after the format.
int64_t catalogueVersion(store::Directory* directory) {
    Bytes bytes = readFileBytes(directory, u"segments");
    EXPECT_GE(bytes.size(), 12u);
    uint64_t version = 0;
    for (size_t i = 4; i < 12 && i < bytes.size(); ++i) {
        version = (version << 8) | bytes[i];
    }
    return static_cast<int64_t>(version);
}

// "segments": format -1, version, name counter, the entries.
Bytes catalogue(int64_t version, int32_t counter,
                const std::vector<std::pair<std::string, int32_t>>& entries) {
    ByteBuilder b;
    b.int32(-1).int64(version).int32(counter).int32(static_cast<int32_t>(entries.size()));
    for (const auto& entry : entries) {
        b.string(entry.first).int32(entry.second);
    }
    return b.bytes;
}

void expectFile(const FileMap& files, const std::u16string& name, const Bytes& expected) {
    SCOPED_TRACE(narrow(name));
    auto found = files.find(name);
    ASSERT_NE(files.end(), found);
    EXPECT_EQ(expected, found->second);
}

// The directory holds exactly the expected files with exactly their bytes.
void expectDirectory(store::Directory* directory, const FileMap& expected) {
    FileMap files = allFiles(directory);
    EXPECT_EQ(namesOf(expected), namesOf(files));
    for (const auto& entry : expected) {
        expectFile(files, entry.first, entry.second);
    }
}

// Three documents, each with a stored keyword id (added first) and a stored tokenized
// body (added last, so it is first in the document's field list):
//   0: id a, body "x y x"    term vector with positions and offsets
//   1: id b, body "y"        term vector with positions and offsets, field boost 3
//   2: id c, body "x z y z"  no term vector
void addThreeDocuments(IndexWriter* writer) {
    struct Plan {
        const char16_t* id;
        const char16_t* body;
        int32_t bodyConfig;
        double bodyBoost;
    };
    static const Plan plans[] = {
        {u"a", u"x y x", WithVectors, 1.0},
        {u"b", u"y", WithVectors, 3.0},
        {u"c", u"x z y z", Stored, 1.0},
    };
    for (const Plan& plan : plans) {
        Document doc;
        doc.add(new Field(u"id", plan.id, StoredKeyword));
        Field* body = new Field(u"body", plan.body, plan.bodyConfig);
        body->setBoost(plan.bodyBoost);
        doc.add(body);
        writer->addDocument(&doc);
    }
}

// The files of the segment the three documents merge into, worked out by hand.
//
// Field numbers of the merged segment: body first (it is the only field with position and
// offset vectors, the first group merged), then id.
// clang-format off
FileMap threeDocumentSegment(const std::string& segment) {
    FileMap files;
    auto name = [&](const char* extension) {
        std::string full = segment + extension;
        return std::u16string(full.begin(), full.end());
    };
    // ".fnm": count; body with indexed | vector | positions | offsets; id indexed only.
    files[name(".fnm")] = ByteBuilder()
                              .vint(2)
                              .string("body").byte(0x0F)
                              .string("id").byte(0x01)
                              .bytes;

    // ".fdt": the one-document segments stored body before id; reading a document back
    // adds its fields in that order, so the merged document lists id first.
    //   doc 0 at 0:  count 2 | id (1), untokenized, "a" | body (0), tokenized, "x y x"
    //   doc 1 at 13: count 2 | id "b" | body "y"
    //   doc 2 at 22: count 2 | id "c" | body "x z y z"
    files[name(".fdt")] = ByteBuilder()
                              .vint(2)
                              .vint(1).byte(0x00).string("a")
                              .vint(0).byte(0x01).string("x y x")
                              .vint(2)
                              .vint(1).byte(0x00).string("b")
                              .vint(0).byte(0x01).string("y")
                              .vint(2)
                              .vint(1).byte(0x00).string("c")
                              .vint(0).byte(0x01).string("x z y z")
                              .bytes;
    files[name(".fdx")] = ByteBuilder().int64(0).int64(13).int64(22).bytes;

    // ".frq", per term: DocCode = delta << 1, | 1 when the frequency is 1, else Freq follows.
    //   body:x at 0:  doc 0 freq 2 -> 00 02; doc 2 freq 1 -> (2 << 1) | 1 = 05
    //   body:y at 3:  doc 0 -> 01; doc 1 -> 03; doc 2 -> 03
    //   body:z at 6:  doc 2 freq 2 -> 04 02
    //   id:a at 8: 01; id:b at 9: 03; id:c at 10: 05
    files[name(".frq")] = {0x00, 0x02, 0x05, 0x01, 0x03, 0x03, 0x04, 0x02, 0x01, 0x03, 0x05};
    // ".prx", per term and document: position deltas.
    //   body:x at 0:  doc 0 positions 0, 2 -> 00 02; doc 2 position 0 -> 00
    //   body:y at 3:  doc 0: 1; doc 1: 0; doc 2: 2
    //   body:z at 6:  doc 2 positions 1, 3 -> 01 02
    //   id:a, id:b, id:c at 8, 9, 10: 00 each
    files[name(".prx")] = {0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00};

    // ".tis": header (format -2, termCount 6, index interval 128, skip interval 16), then
    // prefix, suffix length, suffix, field, docFreq, freq delta, prox delta. No term has
    // 16 documents, so no skip offset.
    files[name(".tis")] = ByteBuilder()
                              .int32(-2).int64(6).int32(128).int32(16)
                              .vint(0).vint(1).chars("x").vint(0).vint(2).vint(0).vint(0)
                              .vint(0).vint(1).chars("y").vint(0).vint(3).vint(3).vint(3)
                              .vint(0).vint(1).chars("z").vint(0).vint(1).vint(3).vint(3)
                              .vint(0).vint(1).chars("a").vint(1).vint(1).vint(2).vint(2)
                              .vint(0).vint(1).chars("b").vint(1).vint(1).vint(1).vint(1)
                              .vint(0).vint(1).chars("c").vint(1).vint(1).vint(1).vint(1)
                              .bytes;
    // ".tii": one entry, the empty term (field -1 in five bytes, all numbers 0) pointing at
    // the first ".tis" entry, position 20.
    files[name(".tii")] = ByteBuilder()
                              .int32(-2).int64(1).int32(128).int32(16)
                              .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                              .vint(0).vint(0).vint(0).vint(20)
                              .bytes;

    // Norms, one byte per document. body: 1/sqrt(3) packs to 120 (0.5); 1 token times boost
    // 3 is 3.0, byte 130; 1/sqrt(4) = 0.5, byte 120. id: one value each, 1.0, byte 124.
    files[name(".f0")] = {120, 130, 120};
    files[name(".f1")] = {124, 124, 124};

    // ".tvx": format 2, then each document's ".tvd" position.
    files[name(".tvx")] = ByteBuilder().int32(2).int64(4).int64(7).int64(10).bytes;
    // ".tvd": format 2; doc 0 at 4: one field, number 0, ".tvf" position 4; doc 1 at 7: one
    // field, number 0, position 23 (the delta starts from 0 in each document); doc 2 at 10:
    // no fields (it has no vector, yet gets an entry).
    files[name(".tvd")] = ByteBuilder()
                              .int32(2)
                              .vint(1).vint(0).vint(4)
                              .vint(1).vint(0).vint(23)
                              .vint(0)
                              .bytes;
    // ".tvf": format 2; then termCount, bits (positions | offsets), and per term prefix,
    // suffix length, suffix, freq, position deltas, then (start - previous end, length).
    //   doc 0 at 4:  x freq 2 at 0, 2 with offsets (0,1), (4,5); y freq 1 at 1, (2,3)
    //   doc 1 at 23: y freq 1 at 0, (0,1)
    files[name(".tvf")] = ByteBuilder()
                              .int32(2)
                              .vint(2).byte(0x03)
                              .vint(0).vint(1).chars("x").vint(2)
                              .vint(0).vint(2).vint(0).vint(1).vint(3).vint(1)
                              .vint(0).vint(1).chars("y").vint(1).vint(1).vint(2).vint(1)
                              .vint(1).byte(0x03)
                              .vint(0).vint(1).chars("y").vint(1).vint(0).vint(0).vint(1)
                              .bytes;
    return files;
}
// clang-format on

// The compound file of a segment with two normed fields and term vectors: the table
// (entry count, then Int64 data offset and String name per file, in packing order), then
// the files back to back. The offsets and the total length are worked out by the caller;
// each file's length must match the distance to the next offset.
Bytes packed(const std::string& segment, const FileMap& plain, const std::vector<int64_t>& offsets,
             int64_t total) {
    static const char* const order[] = {".fnm", ".frq", ".prx", ".fdx", ".fdt", ".tii",
                                        ".tis", ".f0",  ".f1",  ".tvx", ".tvd", ".tvf"};
    EXPECT_EQ(12u, offsets.size());
    ByteBuilder cfs;
    cfs.vint(12);
    for (size_t i = 0; i < 12 && i < offsets.size(); ++i) {
        cfs.int64(offsets[i]).string(segment + order[i]);
    }
    EXPECT_EQ(offsets.front(), static_cast<int64_t>(cfs.bytes.size()));
    for (size_t i = 0; i < 12 && i < offsets.size(); ++i) {
        const std::string file = segment + order[i];
        auto found = plain.find(std::u16string(file.begin(), file.end()));
        if (found == plain.end()) {
            ADD_FAILURE() << "no expected bytes for " << file;
            continue;
        }
        const int64_t end = i + 1 < offsets.size() ? offsets[i + 1] : total;
        EXPECT_EQ(end - offsets[i], static_cast<int64_t>(found->second.size())) << file;
        cfs.raw(found->second);
    }
    return cfs.bytes;
}

// The segment _4 that optimising writes from _3 once document 1 is deleted and the id norm
// of document 0 is set to 0x55: old documents 0 and 2 become 0 and 1.
FileMap renumberedSegment() {
    FileMap expected;
    // clang-format off
    expected[u"_4.fnm"] = ByteBuilder()
                              .vint(2)
                              .string("body").byte(0x0F)
                              .string("id").byte(0x01)
                              .bytes;
    // Read back from _3, whose documents list id first, the fields come out body first:
    // every merge turns the stored order of a document around.
    //   doc 0 at 0:  count 2 | body (0), tokenized, "x y x" | id (1), untokenized, "a"
    //   doc 1 at 13: count 2 | body "x z y z" | id "c"
    expected[u"_4.fdt"] = ByteBuilder()
                              .vint(2)
                              .vint(0).byte(0x01).string("x y x")
                              .vint(1).byte(0x00).string("a")
                              .vint(2)
                              .vint(0).byte(0x01).string("x z y z")
                              .vint(1).byte(0x00).string("c")
                              .bytes;
    expected[u"_4.fdx"] = ByteBuilder().int64(0).int64(13).bytes;
    //   body:x at 0: doc 0 freq 2 -> 00 02; doc 1 -> (1 << 1) | 1 = 03
    //   body:y at 3: doc 0 -> 01; doc 1 -> 03
    //   body:z at 5: doc 1 freq 2 -> 02 02
    //   id:a at 7: 01; id:c at 8: 03 (id:b had only the deleted document)
    expected[u"_4.frq"] = {0x00, 0x02, 0x03, 0x01, 0x03, 0x02, 0x02, 0x01, 0x03};
    //   body:x: 00 02 | 00; body:y: 01 | 02; body:z: 01 02; id:a: 00; id:c: 00
    expected[u"_4.prx"] = {0x00, 0x02, 0x00, 0x01, 0x02, 0x01, 0x02, 0x00, 0x00};
    expected[u"_4.tis"] = ByteBuilder()
                              .int32(-2).int64(5).int32(128).int32(16)
                              .vint(0).vint(1).chars("x").vint(0).vint(2).vint(0).vint(0)
                              .vint(0).vint(1).chars("y").vint(0).vint(2).vint(3).vint(3)
                              .vint(0).vint(1).chars("z").vint(0).vint(1).vint(2).vint(2)
                              .vint(0).vint(1).chars("a").vint(1).vint(1).vint(2).vint(2)
                              .vint(0).vint(1).chars("c").vint(1).vint(1).vint(1).vint(1)
                              .bytes;
    expected[u"_4.tii"] = ByteBuilder()
                              .int32(-2).int64(1).int32(128).int32(16)
                              .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                              .vint(0).vint(0).vint(0).vint(20)
                              .bytes;
    // The deleted document's norms are dropped; the norm the reader set is kept.
    expected[u"_4.f0"] = {120, 120};
    expected[u"_4.f1"] = {0x55, 124};
    // Document 0 keeps its vector entry; document 1 (old 2) has none.
    expected[u"_4.tvx"] = ByteBuilder().int32(2).int64(4).int64(7).bytes;
    expected[u"_4.tvd"] = ByteBuilder().int32(2).vint(1).vint(0).vint(4).vint(0).bytes;
    expected[u"_4.tvf"] = ByteBuilder()
                              .int32(2)
                              .vint(2).byte(0x03)
                              .vint(0).vint(1).chars("x").vint(2)
                              .vint(0).vint(2).vint(0).vint(1).vint(3).vint(1)
                              .vint(0).vint(1).chars("y").vint(1).vint(1).vint(2).vint(1)
                              .bytes;
    // clang-format on
    return expected;
}

class FileLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override { directory = new store::RAMDirectory(); }
    void TearDown() override { releaseRef(directory); }

    // Writes the three documents into a new index and optimises it into one segment.
    // Returns the version the catalogue had right after the writer created it.
    int64_t writeThreeDocuments(bool compound) {
        IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
        writer->setUseCompoundFile(compound);
        const int64_t created = catalogueVersion(directory);
        // A new index is its catalogue alone: empty, with the name counter at 0.
        expectDirectory(directory, {{u"segments", catalogue(created, 0, {})}});
        addThreeDocuments(writer);
        writer->optimize();
        writer->close();
        releaseRef(writer);
        return created;
    }

    // A reader deletes document 1 and sets the id norm of document 0 to 0x55.
    void changeWithReader() {
        IndexReader* reader = IndexReader::open(directory);
        reader->deleteDocument(1);
        reader->setNorm(0, u"id", static_cast<uint8_t>(0x55));
        reader->close();
        releaseRef(reader);
    }

    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory* directory = nullptr;
};

TEST_F(FileLayoutTest, MergedSegmentOfSeveralDocuments) {
    const int64_t created = writeThreeDocuments(false);
    // The documents took the names _0 to _2; the merge took _3, so the counter is 4. The
    // merge is the second commit.
    FileMap expected = threeDocumentSegment("_3");
    expected[u"segments"] = catalogue(created + 1, 4, {{"_3", 3}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    expectDirectory(directory, expected);
}

TEST_F(FileLayoutTest, ReaderChangesWriteDeletionsAndRewriteNorms) {
    const int64_t created = writeThreeDocuments(false);
    changeWithReader();

    FileMap expected = threeDocumentSegment("_3");
    // ".del": size 3, count 1, (3 >> 3) + 1 = 1 byte with bit 1 set.
    expected[u"_3.del"] = ByteBuilder().int32(3).int32(1).byte(0x02).bytes;
    // Without a compound file the norms file itself is replaced.
    expected[u"_3.f1"] = {0x55, 124, 124};
    // The reader's commit writes the catalogue once more: version up by one, counter kept.
    expected[u"segments"] = catalogue(created + 2, 4, {{"_3", 3}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    expectDirectory(directory, expected);
}

TEST_F(FileLayoutTest, CompoundFileOfAMergedSegmentAndSeparateNorms) {
    const int64_t created = writeThreeDocuments(true);

    // Table: entry count, then (Int64 data offset, String name) in the order the files are
    // added: fnm frq prx fdx fdt tii tis, the norms by field number, then tvx tvd tvf.
    // Ten names of six code units (15 bytes an entry) and two of five (14 bytes): the table
    // is 1 + 150 + 28 = 179 bytes and the data follows back to back.
    const Bytes cfs = packed("_3", threeDocumentSegment("_3"),
                             {179, 190, 201, 212, 236, 273, 304, 366, 369, 372, 400, 411}, 443);

    FileMap expected;
    expected[u"_3.cfs"] = cfs;
    expected[u"segments"] = catalogue(created + 1, 4, {{"_3", 3}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    expectDirectory(directory, expected);

    // A changed norm of a packed segment goes to ".s" + field number beside the compound
    // file, which stays as it was; deletions go beside it as well.
    changeWithReader();
    expected[u"_3.del"] = ByteBuilder().int32(3).int32(1).byte(0x02).bytes;
    expected[u"_3.s1"] = {0x55, 124, 124};
    expected[u"segments"] = catalogue(created + 2, 4, {{"_3", 3}});
    expectDirectory(directory, expected);
}

// Optimising a segment with a deletion rewrites it: the survivors are renumbered densely,
// a term left only in the deleted document disappears, norms keep the reader's change.
TEST_F(FileLayoutTest, OptimizingAfterADeletionRenumbersTheSurvivors) {
    const int64_t created = writeThreeDocuments(false);
    changeWithReader();
    IndexWriter* writer = new IndexWriter(directory, &analyzer, false);
    writer->setUseCompoundFile(false);
    writer->optimize();
    writer->close();
    releaseRef(writer);

    // Old documents 0 and 2 become 0 and 1 of _4; every file of _3 is gone.
    FileMap expected;
    expected[u"segments"] = catalogue(created + 3, 5, {{"_4", 2}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    for (const auto& entry : renumberedSegment()) {
        expected[entry.first] = entry.second;
    }

    expectDirectory(directory, expected);
}

// Optimising a packed segment that has deletions and a separate norm packs the rewritten
// segment again; the norm comes from the ".s" file, and the old compound file, ".del" and
// ".s" file go.
TEST_F(FileLayoutTest, OptimizingAPackedSegmentWithSeparateNormsPacksItAgain) {
    const int64_t created = writeThreeDocuments(true);
    changeWithReader();
    IndexWriter* writer = new IndexWriter(directory, &analyzer, false);
    writer->setUseCompoundFile(true);
    writer->optimize();
    writer->close();
    releaseRef(writer);

    // Data lengths: fnm 11, frq 9, prx 9, fdx 16, fdt 28, tii 31, tis 55, f0 2, f1 2,
    // tvx 20, tvd 8, tvf 23, after the 179-byte table.
    FileMap expected;
    expected[u"_4.cfs"] = packed("_4", renumberedSegment(),
                                 {179, 190, 199, 208, 224, 252, 283, 338, 340, 342, 362, 370}, 393);
    expected[u"segments"] = catalogue(created + 3, 5, {{"_4", 2}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    expectDirectory(directory, expected);
}

// A directory whose deletion of chosen files reports failure, as a file system does that
// refuses to delete a file some reader still has open.
class RefusingDirectory : public store::RAMDirectory {
  public:
    std::vector<std::u16string> refused;

    bool doDeleteFile(const std::u16string& name) override {
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            return false;
        }
        return RAMDirectory::doDeleteFile(name);
    }
};

// Creating an index over an old one leaves the new catalogue alone, also when the old
// index had a list of leftovers; a leftover that cannot be deleted keeps a list.
TEST(FileLayout, CreatingOverAnOldIndexLeavesOnlyTheCatalogue) {
    analysis::WhitespaceAnalyzer analyzer;
    RefusingDirectory* directory = new RefusingDirectory();
    {
        IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
        addThreeDocuments(writer);
        writer->close();
        releaseRef(writer);
    }
    testsupport::writeFileBytes(directory, u"deletable",
                                ByteBuilder().int32(1).string("_0.fdt").bytes);
    testsupport::writeFileBytes(directory, u"_0.fdt", {0x00});

    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    const int64_t created = catalogueVersion(directory);
    expectDirectory(directory, {{u"segments", catalogue(created, 0, {})}});
    writer->close();
    releaseRef(writer);

    testsupport::writeFileBytes(directory, u"_0.fdt", {0x00});
    directory->refused = {u"_0.fdt"};
    writer = new IndexWriter(directory, &analyzer, true);
    const int64_t again = catalogueVersion(directory);
    expectDirectory(directory, {{u"segments", catalogue(again, 0, {})},
                                {u"deletable", ByteBuilder().int32(1).string("_0.fdt").bytes},
                                {u"_0.fdt", {0x00}}});
    writer->close();
    releaseRef(writer);
    releaseRef(directory);
}

// Files of merged-away segments that cannot be deleted are listed in "deletable" (count,
// then the names): the names left from before first, as they are retried, then the new
// failures in the order the files were tried. Once they go, the list is empty again.
TEST(FileLayout, DeletableListsTheFilesThatCouldNotBeDeleted) {
    analysis::WhitespaceAnalyzer analyzer;
    RefusingDirectory* directory = new RefusingDirectory();
    auto addOne = [&](const char16_t* id) {
        IndexWriter* writer = new IndexWriter(directory, &analyzer, false);
        Document doc;
        doc.add(new Field(u"id", id, StoredKeyword));
        writer->addDocument(&doc);
        // Closing merges the last segment with the buffered document.
        writer->close();
        releaseRef(writer);
    };
    {
        IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
        addThreeDocuments(writer);
        writer->optimize();
        writer->close();
        releaseRef(writer);
    }

    // _3 and the document _4 merge into _5; _3.fdt stays.
    directory->refused = {u"_3.fdt"};
    addOne(u"d");
    EXPECT_EQ(ByteBuilder().int32(1).string("_3.fdt").bytes,
              readFileBytes(directory, u"deletable"));
    EXPECT_TRUE(directory->fileExists(u"_3.fdt"));
    EXPECT_FALSE(directory->fileExists(u"_3.fdx"));

    // _5 and _6 merge into _7: _3.fdt is tried again first, then _5's files in the order
    // fnm, fdx, ...
    directory->refused = {u"_3.fdt", u"_5.fdx", u"_5.fnm"};
    addOne(u"e");
    EXPECT_EQ(ByteBuilder().int32(3).string("_3.fdt").string("_5.fnm").string("_5.fdx").bytes,
              readFileBytes(directory, u"deletable"));

    directory->refused.clear();
    addOne(u"f");
    EXPECT_EQ(ByteBuilder().int32(0).bytes, readFileBytes(directory, u"deletable"));
    for (const char16_t* name : {u"_3.fdt", u"_5.fnm", u"_5.fdx", u"_7.fnm"}) {
        EXPECT_FALSE(directory->fileExists(name)) << narrow(name);
    }
    EXPECT_TRUE(directory->fileExists(u"_9.fnm"));
    releaseRef(directory);
}

// With an index interval of 2 the ".tii" file holds, after the empty term, every entry
// that comes just before a multiple of 2, each pointing at the ".tis" entry after it.
TEST_F(FileLayoutTest, TermIndexWithASmallInterval) {
    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    writer->setUseCompoundFile(false);
    writer->setTermIndexInterval(2);
    addThreeDocuments(writer);
    writer->optimize();
    writer->close();
    releaseRef(writer);

    // ".tis" entries (seven bytes each) start at 20, 27, 34, 41, 48 and 55.
    // ".tii" entry 1 describes ".tis" entry 1 (body:y: docFreq 3, pointers 3 and 3) and
    // points at entry 2 (34 - 20 = 14); entry 2 describes entry 3 (id:a: docFreq 1, pointers
    // 8 and 8, so deltas 5 and 5 against body:y) and points at entry 4 (48 - 34 = 14).
    // Prefixes are taken against the previous index entry: "" then "y" then "a".
    // clang-format off
    const Bytes tis = ByteBuilder()
                          .int32(-2).int64(6).int32(2).int32(16)
                          .vint(0).vint(1).chars("x").vint(0).vint(2).vint(0).vint(0)
                          .vint(0).vint(1).chars("y").vint(0).vint(3).vint(3).vint(3)
                          .vint(0).vint(1).chars("z").vint(0).vint(1).vint(3).vint(3)
                          .vint(0).vint(1).chars("a").vint(1).vint(1).vint(2).vint(2)
                          .vint(0).vint(1).chars("b").vint(1).vint(1).vint(1).vint(1)
                          .vint(0).vint(1).chars("c").vint(1).vint(1).vint(1).vint(1)
                          .bytes;
    const Bytes tii = ByteBuilder()
                          .int32(-2).int64(3).int32(2).int32(16)
                          .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                          .vint(0).vint(0).vint(0).vint(20)
                          .vint(0).vint(1).chars("y").vint(0).vint(3).vint(3).vint(3).vint(14)
                          .vint(0).vint(1).chars("a").vint(1).vint(1).vint(5).vint(5).vint(14)
                          .bytes;
    // clang-format on
    EXPECT_EQ(tis, readFileBytes(directory, u"_3.tis"));
    EXPECT_EQ(tii, readFileBytes(directory, u"_3.tii"));

    // Every term is found through the small index, the one dropped in between as well.
    IndexReader* reader = IndexReader::open(directory);
    const std::pair<const char16_t*, const char16_t*> terms[] = {{u"body", u"x"}, {u"body", u"y"},
                                                                 {u"body", u"z"}, {u"id", u"a"},
                                                                 {u"id", u"b"},   {u"id", u"c"}};
    const int32_t docFreqs[] = {2, 3, 1, 1, 1, 1};
    for (size_t i = 0; i < 6; ++i) {
        Term term(terms[i].first, terms[i].second);
        EXPECT_EQ(docFreqs[i], reader->docFreq(&term)) << narrow(terms[i].second);
    }
    Term missing(u"body", u"w");
    EXPECT_EQ(0, reader->docFreq(&missing));
    reader->close();
    releaseRef(reader);
}

// A field indexed without norms, and a binary stored field. The one-document segments
// omit the field's norms; a segment reader answers substitute norms for every field, so
// the merged segment records the field as keeping norms and writes those substitutes.
TEST_F(FileLayoutTest, MergedSegmentWithBinaryValuesAndAFieldWithoutNorms) {
    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    writer->setUseCompoundFile(false);
    const int64_t created = catalogueVersion(directory);
    const std::pair<const char16_t*, std::string> plans[] = {{u"p", std::string("\x00\xFF", 2)},
                                                             {u"q", std::string("\x80", 1)}};
    for (const auto& plan : plans) {
        Document doc;
        Field* key = new Field(u"k", plan.first, Field::StoreNo | Field::IndexUntokenized);
        key->setOmitNorms(true);
        doc.add(key);
        doc.add(new Field(u"bin", new ValueStream(plan.second), Field::StoreYes));
        writer->addDocument(&doc);
    }
    writer->optimize();
    writer->close();
    releaseRef(writer);

    FileMap expected;
    expected[u"segments"] = catalogue(created + 1, 3, {{"_2", 2}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    // Indexed fields come before unindexed ones: k (indexed) = 0, bin (neither flag) = 1.
    // clang-format off
    expected[u"_2.fnm"] = ByteBuilder()
                              .vint(2)
                              .string("k").byte(0x01)
                              .string("bin").byte(0x00)
                              .bytes;
    // Per document: count 1 | bin (1), binary, VarInt32 length, the bytes.
    expected[u"_2.fdt"] = ByteBuilder()
                              .vint(1).vint(1).byte(0x02).vint(2).byte(0x00).byte(0xFF)
                              .vint(1).vint(1).byte(0x02).vint(1).byte(0x80)
                              .bytes;
    expected[u"_2.fdx"] = ByteBuilder().int64(0).int64(6).bytes;
    expected[u"_2.frq"] = {0x01, 0x03};
    expected[u"_2.prx"] = {0x00, 0x00};
    expected[u"_2.tis"] = ByteBuilder()
                              .int32(-2).int64(2).int32(128).int32(16)
                              .vint(0).vint(1).chars("p").vint(0).vint(1).vint(0).vint(0)
                              .vint(0).vint(1).chars("q").vint(0).vint(1).vint(1).vint(1)
                              .bytes;
    expected[u"_2.tii"] = ByteBuilder()
                              .int32(-2).int64(1).int32(128).int32(16)
                              .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                              .vint(0).vint(0).vint(0).vint(20)
                              .bytes;
    // clang-format on
    expected[u"_2.f0"] = {124, 124};

    expectDirectory(directory, expected);
}

// Vector fields of every kind in one document, numbered differently in the merged segment
// than in the documents' own segments:
//   0: a "p q p" (positions), b "q r" (offsets), c "p" (plain vector), d "s" (stored only)
//   1: c "r r" (plain vector), a "q" (positions)
TEST_F(FileLayoutTest, VectorFieldsOfEveryKind) {
    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    writer->setUseCompoundFile(false);
    const int64_t created = catalogueVersion(directory);
    constexpr int32_t Indexed = Field::StoreNo | Field::IndexTokenized;
    {
        Document doc;
        doc.add(new Field(u"a", u"p q p", Indexed | Field::TermVectorWithPositions));
        doc.add(new Field(u"b", u"q r", Indexed | Field::TermVectorWithOffsets));
        doc.add(new Field(u"c", u"p", Indexed | Field::TermVectorYes));
        doc.add(new Field(u"d", u"s", Field::StoreYes | Field::IndexNo));
        writer->addDocument(&doc);
    }
    {
        Document doc;
        doc.add(new Field(u"c", u"r r", Indexed | Field::TermVectorYes));
        doc.add(new Field(u"a", u"q", Indexed | Field::TermVectorWithPositions));
        writer->addDocument(&doc);
    }
    writer->optimize();
    writer->close();
    releaseRef(writer);

    FileMap expected;
    expected[u"segments"] = catalogue(created + 1, 3, {{"_2", 2}});
    expected[u"deletable"] = ByteBuilder().int32(0).bytes;
    // clang-format off
    // Fields by group: positions-only vectors (a), offsets-only (b), plain (c), then the
    // unindexed (d). Bits: a 0x01 | 0x02 | 0x04; b 0x01 | 0x02 | 0x08; c 0x01 | 0x02.
    expected[u"_2.fnm"] = ByteBuilder()
                              .vint(4)
                              .string("a").byte(0x07)
                              .string("b").byte(0x0B)
                              .string("c").byte(0x03)
                              .string("d").byte(0x00)
                              .bytes;
    // doc 0: one stored field, d (3), untokenized, "s"; doc 1 at 5: none.
    expected[u"_2.fdt"] = ByteBuilder().vint(1).vint(3).byte(0x00).string("s").vint(0).bytes;
    expected[u"_2.fdx"] = ByteBuilder().int64(0).int64(5).bytes;
    //   a:p at 0: doc 0 freq 2 -> 00 02     a:q at 2: doc 0 -> 01; doc 1 -> 03
    //   b:q at 4: 01    b:r at 5: 01    c:p at 6: 01    c:r at 7: doc 1 freq 2 -> 02 02
    expected[u"_2.frq"] = {0x00, 0x02, 0x01, 0x03, 0x01, 0x01, 0x01, 0x02, 0x02};
    //   a:p: 00 02    a:q: 01 | 00    b:q: 00    b:r: 01    c:p: 00    c:r: 00 01
    expected[u"_2.prx"] = {0x00, 0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01};
    // b:q shares the whole text q with a:q: prefix 1, no suffix, across the field change.
    expected[u"_2.tis"] = ByteBuilder()
                              .int32(-2).int64(6).int32(128).int32(16)
                              .vint(0).vint(1).chars("p").vint(0).vint(1).vint(0).vint(0)
                              .vint(0).vint(1).chars("q").vint(0).vint(2).vint(2).vint(2)
                              .vint(1).vint(0).vint(1).vint(1).vint(2).vint(2)
                              .vint(0).vint(1).chars("r").vint(1).vint(1).vint(1).vint(1)
                              .vint(0).vint(1).chars("p").vint(2).vint(1).vint(1).vint(1)
                              .vint(0).vint(1).chars("r").vint(2).vint(1).vint(1).vint(1)
                              .bytes;
    expected[u"_2.tii"] = ByteBuilder()
                              .int32(-2).int64(1).int32(128).int32(16)
                              .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                              .vint(0).vint(0).vint(0).vint(20)
                              .bytes;
    // Norms: a 3 tokens (120), 1 token (124); b 2 tokens (121), then document 1, which has
    // no b, the substitute 124; c 1 token (124), 2 tokens (121).
    expected[u"_2.f0"] = {120, 124};
    expected[u"_2.f1"] = {121, 124};
    expected[u"_2.f2"] = {124, 121};
    // ".tvf": each field's bits come from the vector read back: a positions (0x01), b
    // offsets (0x02), c none.
    //   doc 0 a at 4:  2 terms | p freq 2 at 0, 2 | q freq 1 at 1
    //   doc 0 b at 17: 2 terms | q (0,1) | r (2,3): each term's offsets start from 0
    //   doc 0 c at 31: 1 term  | p freq 1
    //   doc 1 a at 37: 1 term  | q freq 1 at 0
    //   doc 1 c at 44: 1 term  | r freq 2
    expected[u"_2.tvf"] = ByteBuilder()
                              .int32(2)
                              .vint(2).byte(0x01)
                              .vint(0).vint(1).chars("p").vint(2).vint(0).vint(2)
                              .vint(0).vint(1).chars("q").vint(1).vint(1)
                              .vint(2).byte(0x02)
                              .vint(0).vint(1).chars("q").vint(1).vint(0).vint(1)
                              .vint(0).vint(1).chars("r").vint(1).vint(2).vint(1)
                              .vint(1).byte(0x00)
                              .vint(0).vint(1).chars("p").vint(1)
                              .vint(1).byte(0x01)
                              .vint(0).vint(1).chars("q").vint(1).vint(0)
                              .vint(1).byte(0x00)
                              .vint(0).vint(1).chars("r").vint(2)
                              .bytes;
    // ".tvd": doc 0 at 4: fields 0 1 2 at 4, +13, +14; doc 1 at 11: fields 0 2 at 37, +7.
    expected[u"_2.tvd"] = ByteBuilder()
                              .int32(2)
                              .vint(3).vint(0).vint(1).vint(2).vint(4).vint(13).vint(14)
                              .vint(2).vint(0).vint(2).vint(37).vint(7)
                              .bytes;
    // clang-format on
    expected[u"_2.tvx"] = ByteBuilder().int32(2).int64(4).int64(11).bytes;
    expectDirectory(directory, expected);
}

// Untokenized values outside ASCII: the dictionary is in UTF-16 code-unit order, so a
// surrogate pair (U+1F600 is D83D DE00) sorts before U+FF41; prefixes and suffix lengths
// count code units, and Chars takes two bytes for U+00E9 and three for each of the others.
TEST(FileLayout, TermTextsOutsideAscii) {
    struct Case {
        const char* name;
        int32_t maxBufferedDocs;
        const char* segment;
        int32_t counter;
        int32_t commitsAfterCreation;
    };
    // Buffered until optimize writes _4; or merged by twos (_2 and _5), then into _6.
    const Case cases[] = {{"buffered", 10, "_4", 5, 1}, {"merged in steps", 2, "_6", 7, 3}};
    const char16_t* const values[] = {u"\u00E9", u"\U0001F600", u"\uFF41", u"\u00E9a"};
    analysis::WhitespaceAnalyzer analyzer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::RAMDirectory* directory = new store::RAMDirectory();
        IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
        writer->setUseCompoundFile(false);
        writer->setMaxBufferedDocs(c.maxBufferedDocs);
        const int64_t created = catalogueVersion(directory);
        for (const char16_t* value : values) {
            Document doc;
            doc.add(new Field(u"u", value, Field::StoreNo | Field::IndexUntokenized));
            writer->addDocument(&doc);
        }
        writer->optimize();
        writer->close();
        releaseRef(writer);

        const std::string segment = c.segment;
        auto name = [&](const char* extension) {
            std::string full = segment + extension;
            return std::u16string(full.begin(), full.end());
        };
        FileMap expected;
        expected[u"segments"] =
            catalogue(created + c.commitsAfterCreation, c.counter, {{segment, 4}});
        expected[u"deletable"] = ByteBuilder().int32(0).bytes;
        expected[name(".fnm")] = ByteBuilder().vint(1).string("u").byte(0x01).bytes;
        expected[name(".fdt")] = Bytes(4, 0x00);
        expected[name(".fdx")] = ByteBuilder().int64(0).int64(1).int64(2).int64(3).bytes;
        // In term order: U+00E9 (doc 0), U+00E9 a (doc 3), U+1F600 (doc 1), U+FF41 (doc 2).
        expected[name(".frq")] = {0x01, 0x07, 0x03, 0x05};
        expected[name(".prx")] = {0x00, 0x00, 0x00, 0x00};
        // clang-format off
        expected[name(".tis")] = ByteBuilder()
                                     .int32(-2).int64(4).int32(128).int32(16)
                                     .vint(0).vint(1).raw({0xC3, 0xA9})
                                     .vint(0).vint(1).vint(0).vint(0)
                                     .vint(1).vint(1).chars("a")
                                     .vint(0).vint(1).vint(1).vint(1)
                                     .vint(0).vint(2).raw({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})
                                     .vint(0).vint(1).vint(1).vint(1)
                                     .vint(0).vint(1).raw({0xEF, 0xBD, 0x81})
                                     .vint(0).vint(1).vint(1).vint(1)
                                     .bytes;
        expected[name(".tii")] = ByteBuilder()
                                     .int32(-2).int64(1).int32(128).int32(16)
                                     .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                                     .vint(0).vint(0).vint(0).vint(20)
                                     .bytes;
        // clang-format on
        expected[name(".f0")] = {124, 124, 124, 124};
        expectDirectory(directory, expected);
        releaseRef(directory);
    }
}

// 33 documents with one field w, each holding the word c once, except
//   doc 3 "c c", doc 20 "c c c c", doc 32 "c d c c".
// The segment they end in is the same whether all of them are buffered until optimize
// writes them out at once, or they pass through several merges first.
struct SkipCase {
    const char* name;
    int32_t maxBufferedDocs;
    const char* segment;
    int32_t counter;
    int32_t commitsAfterCreation;
};

const SkipCase skipCases[] = {
    // Documents _0-_9, merge _a, documents _b-_k, merge _l, documents _m-_v, merge _w,
    // documents _x-_z, the merge of those three _10, the final merge _11. Commits: three
    // merges of ten, the three, the final merge.
    {"merged in steps", 10, "_11", 38, 5},
    // Documents _0-_w, all buffered; optimize writes them as _x in one commit.
    {"buffered", 40, "_x", 34, 1},
};

FileMap skipSegment(const std::string& segment) {
    auto name = [&](const char* extension) {
        std::string full = segment + extension;
        return std::u16string(full.begin(), full.end());
    };
    FileMap expected;
    expected[name(".fnm")] = ByteBuilder().vint(1).string("w").byte(0x01).bytes;
    // No stored fields: every document entry is the count 0.
    expected[name(".fdt")] = Bytes(33, 0x00);
    ByteBuilder fdx;
    for (int32_t d = 0; d < 33; ++d) {
        fdx.int64(d);
    }
    expected[name(".fdx")] = fdx.bytes;

    // ".frq" of c at 0: doc 0 -> 01; docs 1, 2 -> 03; doc 3 (freq 2) -> 02 02; docs 4-19 ->
    // 03; doc 20 (freq 4) -> 02 04; docs 21-31 -> 03; doc 32 (freq 3) -> 02 03: 36 bytes.
    // Then floor(33 / 16) = 2 skip entries at 36:
    //   taken before doc 15 is written: last doc 14; ".frq" at 16 (15 entries, doc 3 takes
    //   two bytes); ".prx" at 16 (15 documents, doc 3 has two positions) -> 14 16 16
    //   taken before doc 31: last doc 30 (+16); ".frq" at 33 (+17); ".prx" at 35 (+19)
    // d at 42: doc 32, freq 1 -> (32 << 1) | 1 = 0x41.
    ByteBuilder frq;
    frq.byte(0x01).byte(0x03).byte(0x03).byte(0x02).byte(0x02);
    for (int32_t d = 4; d <= 19; ++d) {
        frq.byte(0x03);
    }
    frq.byte(0x02).byte(0x04);
    for (int32_t d = 21; d <= 31; ++d) {
        frq.byte(0x03);
    }
    frq.byte(0x02).byte(0x03);
    EXPECT_EQ(36u, frq.bytes.size());
    frq.vint(14).vint(16).vint(16).vint(16).vint(17).vint(19);
    frq.byte(0x41);
    expected[name(".frq")] = frq.bytes;

    // ".prx" of c at 0: one 00 per single occurrence; doc 3: 00 01; doc 20: 00 01 01 01;
    // doc 32 (positions 0, 2, 3): 00 02 01: 39 bytes. d at 39: position 1.
    ByteBuilder prx;
    for (int32_t d = 0; d < 33; ++d) {
        prx.byte(0x00);
        if (d == 3) {
            prx.byte(0x01);
        } else if (d == 20) {
            prx.byte(0x01).byte(0x01).byte(0x01);
        } else if (d == 32) {
            prx.byte(0x02).byte(0x01);
        }
    }
    EXPECT_EQ(39u, prx.bytes.size());
    prx.byte(0x01);
    expected[name(".prx")] = prx.bytes;

    // clang-format off
    // ".tis": c with docFreq 33 carries its skip offset 36; d (docFreq 1) none.
    expected[name(".tis")] = ByteBuilder()
                               .int32(-2).int64(2).int32(128).int32(16)
                               .vint(0).vint(1).chars("c").vint(0).vint(33).vint(0).vint(0).vint(36)
                               .vint(0).vint(1).chars("d").vint(0).vint(1).vint(42).vint(39)
                               .bytes;
    expected[name(".tii")] = ByteBuilder()
                               .int32(-2).int64(1).int32(128).int32(16)
                               .vint(0).vint(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})
                               .vint(0).vint(0).vint(0).vint(20)
                               .bytes;
    // clang-format on
    // Norms: one token 124; two tokens 1/sqrt(2) -> 121; four tokens 0.5 -> 120.
    Bytes norms(33, 124);
    norms[3] = 121;
    norms[20] = 120;
    norms[32] = 120;
    expected[name(".f0")] = norms;

    return expected;
}

TEST(FileLayout, SkipDataOfATermWithManyDocuments) {
    analysis::WhitespaceAnalyzer analyzer;
    for (const SkipCase& c : skipCases) {
        SCOPED_TRACE(c.name);
        store::RAMDirectory* directory = new store::RAMDirectory();
        IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
        writer->setUseCompoundFile(false);
        writer->setMaxBufferedDocs(c.maxBufferedDocs);
        const int64_t created = catalogueVersion(directory);
        for (int32_t d = 0; d < 33; ++d) {
            const char16_t* text = d == 3    ? u"c c"
                                   : d == 20 ? u"c c c c"
                                   : d == 32 ? u"c d c c"
                                             : u"c";
            Document doc;
            doc.add(new Field(u"w", text, Field::StoreNo | Field::IndexTokenized));
            writer->addDocument(&doc);
        }
        writer->optimize();
        writer->close();
        releaseRef(writer);

        FileMap expected = skipSegment(c.segment);
        expected[u"segments"] =
            catalogue(created + c.commitsAfterCreation, c.counter, {{c.segment, 33}});
        expected[u"deletable"] = ByteBuilder().int32(0).bytes;
        expectDirectory(directory, expected);
        releaseRef(directory);
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
