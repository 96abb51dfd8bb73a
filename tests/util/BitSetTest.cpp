// The bit set, its count and its ".del" file form.
#include "vornix/util/BitSet.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "support/ExpectError.h"
#include "support/FaultyDirectory.h"
#include "support/FileBytes.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace util {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the bit set against files held in memory, so that the bytes it writes can be compared one
// by one and damaged files can be made by hand. Tests either build a set and read back its file,
// or write raw bytes and let the constructor that takes a directory load them. The directory is
// shared by both paths within a test and is closed before the fixture lets go of its reference.
class BitSetTest : public ::testing::Test {
  protected:
    ~BitSetTest() override {
        directory->close();
        releaseRef(directory);
    }

    Bytes fileBytes(const std::u16string& name) {
        return testsupport::readFileBytes(directory, name);
    }
    void writeBytes(const std::u16string& name, const Bytes& bytes) {
        testsupport::writeFileBytes(directory, name, bytes);
    }

    store::RAMDirectory* directory = new store::RAMDirectory();
};

// Numbers are stored high byte first, bits low bit first. In the row of size 8, bits 0 and 7 give
// 0x01 and 0x80, together 0x81, and (8 >> 3) + 1 = 2 bytes are written, though the second holds no
// bit of the set. In the row of size 16, bit 10 lands in byte 1 with mask 1 << 2 = 0x04.
TEST_F(BitSetTest, WritesTheDelLayout) {
    struct Case {
        int32_t size;
        std::vector<int32_t> setBits;
        Bytes expected;  // size Int32, count Int32, (size >> 3) + 1 bytes of bits
    };
    const Case cases[] = {
        {0, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0x00}},
        {8, {0, 7}, {0, 0, 0, 8, 0, 0, 0, 2, 0x81, 0x00}},
        {9, {8}, {0, 0, 0, 9, 0, 0, 0, 1, 0x00, 0x01}},
        {16, {10}, {0, 0, 0, 16, 0, 0, 0, 1, 0x00, 0x04, 0x00}},
        {300, {0, 299}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        BitSet bits(c.size);
        for (int32_t bit : c.setBits) {
            bits.set(bit, true);
        }
        bits.write(directory, u"_1.del");
        Bytes written = fileBytes(u"_1.del");
        ASSERT_EQ(written.size(), static_cast<size_t>(8 + (c.size >> 3) + 1));
        // An empty expectation marks the row too long to spell out. Size 300 takes 38 bytes of
        // bits after the 8 of the header, and only the first and last of these are checked.
        if (!c.expected.empty()) {
            EXPECT_EQ(written, c.expected);
        } else {
            EXPECT_EQ(written[8], 0x01);
            EXPECT_EQ(written[8 + 37], 0x08);  // bit 299: byte 37, mask 1 << 3
        }
    }
}

TEST_F(BitSetTest, ReadsAGoldenFileAndKeepsItsCountThroughChanges) {
    // 20 bits with 2, 9 and 19 set.
    writeBytes(u"_2.del", {0, 0, 0, 20, 0, 0, 0, 3, 0x04, 0x02, 0x08});
    BitSet bits(directory, u"_2.del");
    EXPECT_EQ(bits.size(), 20);
    EXPECT_TRUE(bits.get(2));
    EXPECT_TRUE(bits.get(9));
    EXPECT_TRUE(bits.get(19));
    EXPECT_FALSE(bits.get(3));
    EXPECT_EQ(bits.count(), 3);
    // The count loaded from the file must go on following changes, from 3 to 4 here.
    bits.set(3, true);
    EXPECT_EQ(bits.count(), 4);
}

// A stored count the bits do not bear out, or a bit set past the size, is damage: a merge
// trusting the count would write a segment whose postings reach past its documents.
TEST_F(BitSetTest, RefusesACountOrBitsThatDisagree) {
    // The first two rows hold the same three bits, with a count too high and then too low. In the
    // third the count of 1 agrees with the bits, but 0x10 in byte 2 is bit 20, the first one past
    // 0 to 19, so only its position gives it away.
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {{0, 0, 0, 20, 0, 0, 0, 5, 0x04, 0x02, 0x08},
         "Invalid deletions file bad.del: count 5 but 3 bits set"},
        {{0, 0, 0, 20, 0, 0, 0, 2, 0x04, 0x02, 0x08},
         "Invalid deletions file bad.del: count 2 but 3 bits set"},
        {{0, 0, 0, 20, 0, 0, 0, 1, 0x00, 0x00, 0x10},
         "Invalid deletions file bad.del: a bit set past its size 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        writeBytes(u"bad.del", c.bytes);
        VORNIX_EXPECT_ERROR(BitSet(directory, u"bad.del"), ErrorRuntime, c.message);
    }
}

TEST_F(BitSetTest, CountStaysRightThroughRepeatedAndClearingSets) {
    BitSet bits(100);
    EXPECT_EQ(bits.count(), 0);
    bits.set(5, true);
    // Setting a set bit and clearing a clear one must leave the count alone; only a real change of
    // the bit may move it.
    bits.set(5, true);
    bits.set(6, false);
    EXPECT_EQ(bits.count(), 1);
    for (int32_t i = 0; i < 100; i += 3) {
        bits.set(i, true);
    }
    EXPECT_EQ(bits.count(), 35);  // 34 multiples of 3 below 100, and 5
    bits.set(5, false);
    bits.set(0, false);
    EXPECT_EQ(bits.count(), 33);
    bits.set(99, true);
    EXPECT_EQ(bits.count(), 33);  // 99 was set already
}

TEST_F(BitSetTest, CopiesAreIndependent) {
    BitSet source(40);
    source.set(1, true);
    source.set(33, true);
    std::unique_ptr<BitSet> copy(source.clone());
    EXPECT_EQ(copy->size(), 40);
    EXPECT_TRUE(copy->get(33));
    EXPECT_EQ(copy->count(), 2);
    // These changes go to the copy alone: the source must still have bit 1 and still lack bit 2.
    copy->set(2, true);
    copy->set(1, false);
    EXPECT_TRUE(source.get(1));
    EXPECT_FALSE(source.get(2));
    EXPECT_EQ(source.count(), 2);
}

// The limit is the size, not the room in the bytes. Size 9 is written as two bytes, where bits 9
// to 15 would fit, yet 9 and 15 are both refused. The refused set must also leave the count at 0.
TEST_F(BitSetTest, RefusesBitsOutsideTheSet) {
    BitSet bits(9);
    VORNIX_EXPECT_ERROR(bits.get(9), ErrorOutOfBounds, nullptr);
    VORNIX_EXPECT_ERROR(bits.get(-1), ErrorOutOfBounds, nullptr);
    VORNIX_EXPECT_ERROR(bits.set(15, true), ErrorOutOfBounds, nullptr);
    EXPECT_EQ(bits.count(), 0);
    VORNIX_EXPECT_ERROR(BitSet(-1), ErrorIllegalArgument, nullptr);
}

// Two kinds of error are told apart: bytes that are present but hold impossible values give
// ErrorRuntime, while bytes that are missing give ErrorIo.
TEST_F(BitSetTest, RefusesBrokenFiles) {
    // A negative size is a format error.
    writeBytes(u"neg.del", {0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0});
    // 0xFFFFFFF0 reads as -16.
    VORNIX_EXPECT_ERROR(BitSet(directory, u"neg.del"), ErrorRuntime, nullptr);
    // A size far beyond the bytes present fails before it sizes anything.
    writeBytes(u"huge.del", {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0xFF});
    // Size 2147483647 calls for 268435456 bytes of bits, and one is there.
    VORNIX_EXPECT_ERROR(BitSet(directory, u"huge.del"), ErrorIo, nullptr);
    // A stored count outside 0..size would give a reader a negative (or too large) number
    // of live documents; the whole range itself is fine.
    writeBytes(u"low.del", {0, 0, 0, 20, 0x80, 0, 0, 0x02, 0x04, 0x00, 0x00});
    VORNIX_EXPECT_ERROR(BitSet(directory, u"low.del"), ErrorRuntime, nullptr);
    writeBytes(u"high.del", {0, 0, 0, 20, 0, 0, 0, 21, 0x04, 0x00, 0x00});
    VORNIX_EXPECT_ERROR(BitSet(directory, u"high.del"), ErrorRuntime, nullptr);
    // A count equal to the size is the highest allowed. The last byte is 0x0F because only bits 16
    // to 19 belong to the set; its upper four bits must stay clear.
    writeBytes(u"full.del", {0, 0, 0, 20, 0, 0, 0, 20, 0xFF, 0xFF, 0x0F});
    EXPECT_EQ(BitSet(directory, u"full.del").count(), 20);
    // Every truncation of a good file.
    Bytes good = {0, 0, 0, 20, 0, 0, 0, 1, 0x04, 0x00, 0x00};
    // The cuts run from an empty file to one lacking its last byte, so they fall inside the size,
    // the count and the bits in turn.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeBytes(u"cut.del", Bytes(good.begin(), good.begin() + cut));
        VORNIX_EXPECT_ERROR(BitSet(directory, u"cut.del"), ErrorIo, nullptr);
    }
    VORNIX_EXPECT_ERROR(BitSet(directory, u"missing.del"), ErrorIo, nullptr);
}

// Each round asks for a failure one step later, until a write gets through untouched. Every
// earlier round must report ErrorIo, and the round that gets through must leave a file that reads
// back complete.
TEST_F(BitSetTest, AFailedWriteIsReportedAndLeavesNoWholeFile) {
    BitSet bits(20000);
    bits.set(12345, true);
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // The loop has no end condition of its own, so this bound stops it if no write ever
        // succeeds.
        ASSERT_LT(n, 10);
        auto* faulty = new testsupport::FaultyDirectory(directory);
        faulty->failAt(n, testsupport::FaultyDirectory::Mode::Fail);
        bool failed = false;
        try {
            bits.write(faulty, u"_3.del");
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIo);
            failed = true;
        }
        releaseRef(faulty);
        if (!failed) {
            BitSet back(directory, u"_3.del");
            EXPECT_TRUE(back.get(12345));
            EXPECT_EQ(back.count(), 1);
            break;
        }
        if (directory->fileExists(u"_3.del")) {
            // A whole file has 8 + 2500 + 1 = 2509 bytes. Anything left by a failed write must be
            // shorter, so that a reader refuses it as truncated.
            EXPECT_LT(directory->fileLength(u"_3.del"), 8 + (20000 >> 3) + 1);
        }
    }
}

}  // namespace
}  // namespace util
}  // namespace vornix
