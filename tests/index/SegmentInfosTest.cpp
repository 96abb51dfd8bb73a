// The segment catalogue and the deletable list: layouts, both catalogue formats, naming
// and refusal of damaged files.
#include "vornix/index/SegmentInfos.h"

#include <gtest/gtest.h>
#include <string>

#include "support/DamagedFiles.h"
#include "support/FileBytes.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

using vornix::index::SegmentInfo;
using vornix::index::SegmentInfos;
using vornix::store::RAMDirectory;
using vornix::testsupport::Bytes;
using vornix::testsupport::readFileBytes;
using vornix::testsupport::writeFileBytes;

namespace {

// Current format, version 0x0000000100000002, counter 2, segments _0 (3 docs), _1 (1 doc).
const Bytes CurrentSegments = {
    0xFF, 0xFF, 0xFF, 0xFF,                          // format -1
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,  // version
    0x00, 0x00, 0x00, 0x02,                          // counter 2
    0x00, 0x00, 0x00, 0x02,                          // 2 segments
    0x02, 0x5F, 0x30,                                // "_0"
    0x00, 0x00, 0x00, 0x03,                          //   3 documents
    0x02, 0x5F, 0x31,                                // "_1"
    0x00, 0x00, 0x00, 0x01,                          //   1 document
};

// Older format: counter 2, one segment _0 (5 docs), then version 7.
const Bytes OlderSegments = {
    0x00, 0x00, 0x00, 0x02,                          // counter 2
    0x00, 0x00, 0x00, 0x01,                          // 1 segment
    0x02, 0x5F, 0x30,                                // "_0"
    0x00, 0x00, 0x00, 0x05,                          //   5 documents
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07,  // version 7
};

// GoogleTest constructs a new fixture for each test, so files written to dir by one test are never
// seen by another.
class SegmentInfosTest : public ::testing::Test {
  protected:
    // The SegmentInfos objects are locals of the test bodies, so they are destroyed before this
    // drops the fixture's reference to dir.
    void TearDown() override { vornix::releaseRef(dir); }
    RAMDirectory* dir = new RAMDirectory();
};

TEST_F(SegmentInfosTest, ReadsTheCurrentFormatAndWritesTheNextVersion) {
    writeFileBytes(dir, u"segments", CurrentSegments);
    SegmentInfos infos;
    infos.read(dir);
    // The eight version bytes are read high byte first: 00 00 00 01 00 00 00 02 is 0x100000002. A
    // reader that kept 32 bits would return 2.
    EXPECT_EQ(0x100000002LL, infos.version());
    EXPECT_EQ(2, infos.counter);
    ASSERT_EQ(2, infos.size());
    EXPECT_EQ(u"_0", infos.info(0)->name);
    EXPECT_EQ(3, infos.info(0)->docCount);
    EXPECT_EQ(dir, infos.info(0)->directory);
    EXPECT_EQ(u"_1", infos.info(1)->name);
    // With two entries the valid indexes are 0 and 1. One past the end and a negative index both
    // give null instead of an exception.
    EXPECT_EQ(nullptr, infos.info(2));
    EXPECT_EQ(nullptr, infos.info(-1));
    EXPECT_EQ(0x100000002LL, SegmentInfos::readCurrentVersion(dir));

    // Writing raises the version by one, in the object as well as in the file, so both must show
    // 0x100000003 afterwards.
    infos.write(dir);
    EXPECT_EQ(0x100000003LL, infos.version());
    Bytes expected = CurrentSegments;
    // Four format bytes and eight version bytes put the low byte of the version at index 11. It
    // goes from 2 to 3, and no other byte may change.
    expected[11] = 0x03;  // the version's last byte
    EXPECT_EQ(expected, readFileBytes(dir, u"segments"));
    EXPECT_FALSE(dir->fileExists(u"segments.new"));
    EXPECT_EQ(0x100000003LL, SegmentInfos::readCurrentVersion(dir));
}

TEST_F(SegmentInfosTest, ReadsTheOlderFormatWithAndWithoutItsVersion) {
    writeFileBytes(dir, u"segments", OlderSegments);
    {
        // This scope ends before the second half, which needs a SegmentInfos that has not read a
        // catalogue yet.
        SegmentInfos infos;
        infos.read(dir);
        EXPECT_EQ(7, infos.version());
        // The first four bytes hold the counter here, where the current format has -1. The version
        // comes last, after the segments.
        EXPECT_EQ(2, infos.counter);
        ASSERT_EQ(1, infos.size());
        EXPECT_EQ(u"_0", infos.info(0)->name);
        EXPECT_EQ(5, infos.info(0)->docCount);
        EXPECT_EQ(7, SegmentInfos::readCurrentVersion(dir));
        // A catalogue read in the older layout is written back in the current one: version 7
        // becomes 8 and moves to the front, after the format mark.
        infos.write(dir);
        const Bytes expected = {
            0xFF, 0xFF, 0xFF, 0xFF,                          // format -1
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,  // version 8
            0x00, 0x00, 0x00, 0x02,                          // counter 2
            0x00, 0x00, 0x00, 0x01,                          // 1 segment
            0x02, 0x5F, 0x30, 0x00, 0x00, 0x00, 0x05,        // "_0", 5 documents
        };
        EXPECT_EQ(expected, readFileBytes(dir, u"segments"));
    }
    // The last eight bytes are exactly the version, so 23 bytes shrink to 15 and the counter and
    // the segment stay whole.
    Bytes noVersion(OlderSegments.begin(), OlderSegments.end() - 8);
    writeFileBytes(dir, u"segments", noVersion);
    // Without a stored version, read takes one from the clock. The time before and after brackets
    // it, and both bounds are inclusive because the whole read may fall within one millisecond.
    int64_t before = vornix::util::nowMillis();
    SegmentInfos infos;
    infos.read(dir);
    int64_t after = vornix::util::nowMillis();
    EXPECT_GE(infos.version(), before);
    EXPECT_LE(infos.version(), after);
}

TEST_F(SegmentInfosTest, EmptyCatalogueIsTwentyBytes) {
    SegmentInfos infos;
    infos.counter = 36;
    // The version of a fresh object is not a fixed number, so it is noted before the write and
    // compared with the file afterwards.
    int64_t version = infos.version();
    infos.write(dir);
    Bytes bytes = readFileBytes(dir, u"segments");
    // Four bytes of format, eight of version, four of counter and four of segment count make 20.
    ASSERT_EQ(20u, bytes.size());
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), Bytes(bytes.begin(), bytes.begin() + 4));
    // Bytes 4 to 11 are left out because the version varies. From byte 12 on come the counter, 36,
    // and a segment count of zero.
    EXPECT_EQ((Bytes{0, 0, 0, 36, 0, 0, 0, 0}), Bytes(bytes.begin() + 12, bytes.end()));
    EXPECT_EQ(version + 1, SegmentInfos::readCurrentVersion(dir));
}

TEST_F(SegmentInfosTest, RefusesUnknownFormatWithError3) {
    // As a signed 32-bit number, FF FF FF FE is -2, one below the known format -1.
    writeFileBytes(dir, u"segments", {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0});
    SegmentInfos infos;
    // The first pass goes through the full read and the second through the version shortcut. Both
    // have to refuse the format with the same error and message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0) {
                infos.read(dir);
            } else {
                SegmentInfos::readCurrentVersion(dir);
            }
            ADD_FAILURE() << "accepted";
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorRuntime, e.number());
            EXPECT_STREQ("Unknown format version: -2", e.narrowMessage());
        }
    }
}

TEST_F(SegmentInfosTest, RefusesNamesThatAreNotPlainFileNames) {
    const std::u16string bad[] = {u"../x", u"a/b", u"a\\b", u"..", u""};
    for (const std::u16string& name : bad) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // The first 20 bytes are a valid header: format -1, version 1, counter 1, one segment. The
        // name is then the one thing wrong with the file.
        Bytes bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        // The names are short ASCII, so the length takes one byte and each character one more. For
        // a/b the file has 20 + 1 + 3 + 4 = 28 bytes.
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), {0, 0, 0, 1});
        writeFileBytes(dir, u"segments", bytes);
        SegmentInfos infos;
        try {
            infos.read(dir);
            ADD_FAILURE() << "accepted";
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorIo, e.number());
        }
        // An entry refused halfway must not stay behind in the list.
        EXPECT_EQ(0, infos.size());

        // The deletable list follows the same rule for names. For ../x the bytes are 00 00 00 01,
        // then 04, then 2E 2E 2F 78.
        Bytes deletable = {0, 0, 0, 1, static_cast<uint8_t>(name.size())};
        deletable.insert(deletable.end(), name.begin(), name.end());
        writeFileBytes(dir, u"deletable", deletable);
        EXPECT_THROW(SegmentInfos::readDeletable(dir), KavrelError);
    }
}

TEST_F(SegmentInfosTest, LongNamesKeep259CodeUnits) {
    // Of 300 characters 259 come back, and the short name ahead of it is untouched. The test sees
    // just the round trip, not which side makes the cut.
    std::u16string longName(300, u'x');
    std::vector<std::u16string> names = {u"_1.fdt", longName};
    SegmentInfos::writeDeletable(dir, names);
    std::vector<std::u16string> read = SegmentInfos::readDeletable(dir);
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(u"_1.fdt", read[0]);
    EXPECT_EQ(std::u16string(259, u'x'), read[1]);
}

TEST_F(SegmentInfosTest, DeletableRoundTripsAndIsOptional) {
    // A missing list reads as an empty one, and reading must not create the file.
    EXPECT_TRUE(SegmentInfos::readDeletable(dir).empty());
    EXPECT_TRUE(dir->fileNames().empty());

    SegmentInfos::writeDeletable(dir, {u"_0.cfs", u"_1.f0"});
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x02,                    // 2 names
        0x06, 0x5F, 0x30, 0x2E, 0x63, 0x66, 0x73,  // "_0.cfs"
        0x05, 0x5F, 0x31, 0x2E, 0x66, 0x30,        // "_1.f0"
    };
    EXPECT_EQ(expected, readFileBytes(dir, u"deletable"));
    EXPECT_FALSE(dir->fileExists(u"deleteable.new"));
    EXPECT_EQ((std::vector<std::u16string>{u"_0.cfs", u"_1.f0"}), SegmentInfos::readDeletable(dir));

    // An empty list is still written: a zero count of four bytes replaces the 17 bytes from
    // before.
    SegmentInfos::writeDeletable(dir, {});
    EXPECT_EQ((Bytes{0, 0, 0, 0}), readFileBytes(dir, u"deletable"));
}

TEST_F(SegmentInfosTest, SegmentNamesAreBase36) {
    // The counters sit where the digits change: 35 is the last with one digit, 36 is 1 * 36 + 0,
    // and 1295 is 35 * 36 + 35.
    const struct {
        int32_t counter;
        const char16_t* name;
    } cases[] = {{0, u"_0"}, {9, u"_9"}, {10, u"_a"}, {35, u"_z"}, {36, u"_10"}, {1295, u"_zz"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, SegmentInfos::segmentName(c.counter));
        EXPECT_EQ(c.counter, SegmentInfos::segmentNumber(c.name));
    }
    // Names no counter gives.
    for (const char16_t* name : {u"_", u"0", u"x1", u"_-1", u"_1.", u"_A", u"_zzzzzzzz"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        // The digits are lower case, so _A is refused. _zzzzzzzz has valid digits but stands for
        // 36^8 - 1, far beyond an int32_t.
        EXPECT_EQ(-1, SegmentInfos::segmentNumber(name));
    }
}

TEST_F(SegmentInfosTest, RemoveFromReleasesTheTail) {
    SegmentInfos infos;
    auto* kept = new SegmentInfo(u"_0", 1, dir);
    // The extra reference keeps the object alive after the list lets go of it, so that its count
    // can still be read below.
    kept->addRef();
    infos.add(kept);
    infos.add(new SegmentInfo(u"_1", 1, dir));
    infos.add(new SegmentInfo(u"_2", 1, dir));
    // Removing from an index equal to the size removes nothing.
    infos.removeFrom(3);
    EXPECT_EQ(3, infos.size());
    infos.removeFrom(1);
    ASSERT_EQ(1, infos.size());
    EXPECT_EQ(u"_0", infos.info(0)->name);
    infos.removeFrom(0);
    EXPECT_EQ(0, infos.size());
    // The count was 2 after addRef. The list took over the reference from new, without adding one,
    // and released it on removal, which leaves 1.
    EXPECT_EQ(1, kept->getRefCount());
    vornix::releaseRef(kept);
}

TEST_F(SegmentInfosTest, EveryTruncationFailsCleanly) {
    // Each damaged copy replaces the file before it. The SegmentInfos is local, so an exception
    // from read destroys it on the way out.
    auto readSegments = [this](const Bytes& bytes) {
        writeFileBytes(dir, u"segments", bytes);
        SegmentInfos infos;
        infos.read(dir);
    };
    vornix::testsupport::expectTruncationsFailCleanly(CurrentSegments, readSegments);
    // One of these cuts is no damage: the older layout less its last eight bytes is the valid file
    // without a version, which read accepts.
    vornix::testsupport::expectTruncationsFailCleanly(OlderSegments, readSegments);
    vornix::testsupport::expectByteChangesFailCleanly(CurrentSegments, readSegments);
    // The list holds two names, _0 and x, in nine bytes, so cuts fall inside the count, before a
    // length and inside a name.
    vornix::testsupport::expectTruncationsFailCleanly({0, 0, 0, 2, 2, 0x5F, 0x30, 1, 0x78},
                                                      [this](const Bytes& bytes) {
                                                          writeFileBytes(dir, u"deletable", bytes);
                                                          SegmentInfos::readDeletable(dir);
                                                      });
}

}  // namespace
