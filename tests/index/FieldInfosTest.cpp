// The field table: numbering, merging of flags and the ".fnm" layout.
#include "vornix/index/FieldInfos.h"

#include <gtest/gtest.h>
#include <string>

#include "support/DamagedFiles.h"
#include "support/FileBytes.h"
#include "vornix/document/Document.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"

using vornix::document::Document;
using vornix::document::Field;
using vornix::index::FieldInfo;
using vornix::index::FieldInfos;
using vornix::store::RAMDirectory;
using vornix::testsupport::Bytes;
using vornix::testsupport::readFileBytes;
using vornix::testsupport::writeFileBytes;

namespace {

// Builds field tables in memory or from bytes and checks how names get their numbers, how repeated
// names merge and what the table looks like on disk. Most file tests put bytes into the fixture's
// directory, construct a FieldInfos from them and look at the result or the error. Each test has
// its own directory, which TearDown releases after the test's tables are gone.
class FieldInfosTest : public ::testing::Test {
  protected:
    void TearDown() override { vornix::releaseRef(dir); }
    RAMDirectory* dir = new RAMDirectory();
};

TEST_F(FieldInfosTest, NumbersFieldsInDocumentListOrder) {
    Document doc;
    doc.add(new Field(u"a", u"1", Field::StoreYes | Field::IndexTokenized));
    doc.add(new Field(u"b", u"2", Field::StoreYes | Field::IndexTokenized));
    FieldInfos infos;
    infos.add(&doc);
    // The field added last gets number 0, because the document lists its newest field first.
    EXPECT_EQ(0, infos.numberOf(u"b"));
    EXPECT_EQ(1, infos.numberOf(u"a"));
    EXPECT_EQ(-1, infos.numberOf(u"c"));
    EXPECT_EQ(2, infos.count());
    EXPECT_EQ(u"a", std::u16string(infos.nameAt(1)));
    // Numbers outside 0 to count() - 1 are answered rather than refused: nameAt gives the shared
    // blankString, compared here by address, and infoAt gives null. An unknown name gives -1.
    EXPECT_EQ(vornix::util::blankString, infos.nameAt(-1));
    EXPECT_EQ(vornix::util::blankString, infos.nameAt(2));
    EXPECT_EQ(nullptr, infos.infoAt(infos.count()));
    EXPECT_EQ(nullptr, infos.infoAt(-1));
    EXPECT_EQ(infos.infoAt(0), infos.infoFor(u"b"));
    // Names are the interned ones the fields use.
    EXPECT_EQ(doc.getField(u"a")->name(), infos.nameAt(1));
}

TEST_F(FieldInfosTest, MergingOnlyRaisesFlagsAndKeepsNormsWhileAllOmitThem) {
    FieldInfos infos;
    infos.add(u"f", false, false, false, false, true);
    // Adding a known name changes its entry in place. Flags already set stay set, new ones are
    // added, and the pointer from infoFor remains usable for the checks after later calls.
    infos.add(u"f", true, false, true, false, true);
    FieldInfo* info = infos.infoFor(u"f");
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(info->isIndexed);
    EXPECT_TRUE(info->storePositionWithTermVector);
    EXPECT_FALSE(info->storeTermVector);
    EXPECT_TRUE(info->omitNorms);
    // One instance that wants norms is enough to clear omitNorms for good. The next call asks to
    // omit them again and has no effect.
    infos.add(u"f", false, false, false, false, false);
    EXPECT_TRUE(info->isIndexed);
    EXPECT_FALSE(info->omitNorms);
    infos.add(u"f", false, false, false, false, true);
    EXPECT_FALSE(info->omitNorms);
    EXPECT_EQ(1, infos.count());
    EXPECT_FALSE(infos.hasTermVectors());

    // addAll takes no count, so the closing nullptr is what ends the list.
    const TCHAR* names[] = {u"x", u"y", nullptr};
    infos.addAll(names, true, true);
    EXPECT_EQ(3, infos.count());
    EXPECT_TRUE(infos.hasTermVectors());
}

TEST_F(FieldInfosTest, WritesTheDocumentedBytesAndReadsThemBack) {
    FieldInfos infos;
    infos.add(u"id", true, false, false, false, false);
    infos.add(u"body", true, true, false, false, false);
    infos.add(u"v", true, true, true, true, true);
    infos.add(u"s", false);
    infos.write(dir, u"_0.fnm");
    // Each entry is the name's length, its characters and one flag byte. The bits add up: "body"
    // has 0x01 + 0x02 = 0x03, and "v" has 0x01 + 0x02 + 0x04 + 0x08 + 0x10 = 0x1F.
    const Bytes expected = {
        0x04,                                // 4 fields
        0x02, 0x69, 0x64, 0x01,              // "id": indexed
        0x04, 0x62, 0x6F, 0x64, 0x79, 0x03,  // "body": indexed, term vector
        0x01, 0x76, 0x1F,                    // "v": every flag
        0x01, 0x73, 0x00,                    // "s": none
    };
    ASSERT_EQ(expected, readFileBytes(dir, u"_0.fnm"));

    FieldInfos read(dir, u"_0.fnm");
    ASSERT_EQ(4, read.count());
    FieldInfo* v = read.infoAt(2);
    EXPECT_EQ(u"v", std::u16string(v->name));
    EXPECT_TRUE(v->isIndexed && v->storeTermVector && v->storePositionWithTermVector &&
                v->storeOffsetWithTermVector && v->omitNorms);
    FieldInfo* body = read.infoFor(u"body");
    // Field numbers are not part of the file. They follow from the order of the entries, so
    // reordering them would break every file that refers to fields by number.
    EXPECT_EQ(1, body->number);
    EXPECT_TRUE(body->storeTermVector);
    EXPECT_FALSE(body->storePositionWithTermVector || body->storeOffsetWithTermVector);
    EXPECT_FALSE(read.infoAt(3)->isIndexed);
    // Interned names are shared with the table built in memory.
    EXPECT_EQ(infos.nameAt(0), read.nameAt(0));
}

TEST_F(FieldInfosTest, DamagedTablesFailCleanly) {
    const Bytes table = {0x02, 0x02, 0x69, 0x64, 0x01, 0x04, 0x62, 0x6F, 0x64, 0x79, 0x03};
    // The table is built and dropped at once, since all that matters is whether construction
    // throws. The same file name is rewritten for each damaged variant.
    auto readTable = [this](const Bytes& bytes) {
        writeFileBytes(dir, u"_0.fnm", bytes);
        FieldInfos infos(dir, u"_0.fnm");
    };
    // The helpers derive shortened and altered copies of the valid two-field table above and pass
    // each one to readTable.
    vornix::testsupport::expectTruncationsFailCleanly(table, readTable);
    vornix::testsupport::expectByteChangesFailCleanly(table, readTable);
    // A count far beyond the file is refused before anything is allocated.
    EXPECT_THROW(readTable({0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00}), KavrelError);
    EXPECT_THROW(FieldInfos(dir, u"missing.fnm"), KavrelError);
}

// Writers merge equal names, so a table naming a field twice is damaged: the second entry
// would hide the first from name lookups (and leave the first field's norms unowned).
TEST_F(FieldInfosTest, RepeatedNameIsError1) {
    // The count is 2, followed by the same entry twice: length 1, "a", indexed. Every byte is
    // valid by itself, so only a check for repeated names can reject this table.
    writeFileBytes(dir, u"_0.fnm", {0x02, 0x01, 0x61, 0x01, 0x01, 0x61, 0x01});
    try {
        FieldInfos infos(dir, u"_0.fnm");
        ADD_FAILURE() << "accepted";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorIo, e.number());
        EXPECT_STREQ("field table is damaged", e.narrowMessage());
    }
}

}  // namespace
