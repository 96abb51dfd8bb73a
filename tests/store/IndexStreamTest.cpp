// The primitive encodings byte by byte, and the buffering of inputs and outputs.
#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexInputStream.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace store {
namespace {

using Bytes = std::vector<uint8_t>;

// An output that keeps what it is given and records every raw write.
class RecordingOutput : public BufferedIndexOutput {
  public:
    // Counts what writeRaw has delivered, so it lags behind position() while bytes still sit in
    // the base class's buffer.
    int64_t length() const override { return static_cast<int64_t>(bytes.size()); }

    // Complete only after a flush or close, which is why the tests close an output before
    // comparing this.
    Bytes bytes;
    // One entry per writeRaw call, holding its byte count; the tests use it to tell a buffer flush
    // from a direct write.
    std::vector<int32_t> rawWrites;

  protected:
    // Appends at the end without looking at a position, so it suits outputs that are written front
    // to back.
    void writeRaw(const uint8_t* source, int32_t count) override {
        rawWrites.push_back(count);
        bytes.insert(bytes.end(), source, source + count);
    }
};

// An input over bytes in memory that records its raw reads and seeks.
class RecordingInput : public BufferedIndexInput {
  public:
    // A small capacity makes refills fall inside an encoding, which drives the reader off its
    // buffered path. The bytes are taken by value and moved, so a test can build several inputs
    // from one vector.
    explicit RecordingInput(Bytes bytes_, int32_t capacity = StreamBufferSize)
        : BufferedIndexInput(capacity), bytes(std::move(bytes_)) {}

    // Goes through the protected copy constructor below. The caller owns the result.
    IndexInput* clone() const override { return new RecordingInput(*this); }
    int64_t length() const override { return static_cast<int64_t>(bytes.size()); }
    std::u16string directoryKind() const override { return u"TEST"; }

    // Holds the sizes of successful raw reads; a refused one throws before it is recorded.
    std::vector<int32_t> rawReads;
    int32_t rawSeeks = 0;

  protected:
    // rawPosition has to travel with the copied base state, since it says which byte the next raw
    // read delivers. rawReads and rawSeeks are left out of the initializer list, so a clone starts
    // with an empty log and a count of zero.
    RecordingInput(const RecordingInput& other)
        : BufferedIndexInput(other), bytes(other.bytes), rawPosition(other.rawPosition) {}

    // Checks the range before touching anything, so a refused read leaves the log and rawPosition
    // as they were. The message is shorter than the "IndexInput read past EOF (offset ...)" that
    // the tests expect, so those expectations show that the base class refused the read before it
    // got here.
    void readRaw(uint8_t* destination, int32_t count) override {
        if (rawPosition + count > length()) {
            throw KavrelError(ErrorIo, "read past EOF");
        }
        rawReads.push_back(count);
        std::memcpy(destination, bytes.data() + rawPosition, static_cast<size_t>(count));
        rawPosition += count;
    }
    // Accepts a position beyond the end without complaint; the failure belongs to the next read.
    void seekRaw(int64_t position) override {
        ++rawSeeks;
        rawPosition = position;
    }

  private:
    Bytes bytes;
    int64_t rawPosition = 0;
};

// Runs one write against a fresh output and returns what came out. The close has to come before
// the return: a few bytes stay in the buffer until then, and output.bytes would still be empty.
Bytes encode(const std::function<void(IndexOutput&)>& write) {
    RecordingOutput output;
    write(output);
    output.close();
    return output.bytes;
}

// One encoding check: write is run against an empty output, and expected is the whole result,
// including a String's count prefix.
struct GoldenCase {
    const char* name;
    std::function<void(IndexOutput&)> write;
    Bytes expected;
};

// Worked out by hand: 7-bit groups low first with 0x80 on all but the last byte;
// big-endian fixed widths; Chars as 1 to 3 bytes per code unit, code unit 0 as C0 80.
TEST(IndexStreamTest, WritesEveryEncodingAsItsGoldenBytes) {
    const std::u16string accented = u"ab\u00e9";
    // The explicit length 3 is needed because the constructor that takes just a pointer would stop
    // at the embedded zero and keep "a" alone.
    const std::u16string withZero(u"a\0b", 3);
    // One character but two code units, and each is encoded on its own as three bytes: D83D gives
    // ED A0 BD and DE00 gives ED B8 80. The String's count is therefore 2, not 1.
    const std::u16string pair = u"\U0001F600";  // D83D DE00
    // The last and first code units of each width: 7F takes one byte, 80 and 7FF two, 800 and FFFF
    // three, 11 bytes in total.
    const std::u16string edges = u"\u007f\u0080\u07ff\u0800\uffff";
    // Negative values are encoded as their unsigned bit pattern. For the 32-bit -1, four groups
    // carry 28 bits and the last byte holds the remaining four, 0F; for the 64-bit -1, nine groups
    // carry 63 bits and a tenth byte holds the last one, 01. The String cases capture the strings
    // above by reference, so those must stay alive until the loop has run.
    const GoldenCase cases[] = {
        {"VarInt32 0", [](IndexOutput& o) { o.writeVarInt32(0); }, {0x00}},
        {"VarInt32 127", [](IndexOutput& o) { o.writeVarInt32(127); }, {0x7F}},
        {"VarInt32 128", [](IndexOutput& o) { o.writeVarInt32(128); }, {0x80, 0x01}},
        {"VarInt32 16383", [](IndexOutput& o) { o.writeVarInt32(16383); }, {0xFF, 0x7F}},
        {"VarInt32 16384", [](IndexOutput& o) { o.writeVarInt32(16384); }, {0x80, 0x80, 0x01}},
        {"VarInt32 max",
         [](IndexOutput& o) { o.writeVarInt32(INT32_MAX); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
        {"VarInt32 -1",
         [](IndexOutput& o) { o.writeVarInt32(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"VarInt32 min",
         [](IndexOutput& o) { o.writeVarInt32(INT32_MIN); },
         {0x80, 0x80, 0x80, 0x80, 0x08}},
        {"VarInt64 2^35",
         [](IndexOutput& o) { o.writeVarInt64(int64_t{1} << 35); },
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"VarInt64 -1",
         [](IndexOutput& o) { o.writeVarInt64(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"VarInt64 max",
         [](IndexOutput& o) { o.writeVarInt64(INT64_MAX); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"VarInt64 min",
         [](IndexOutput& o) { o.writeVarInt64(INT64_MIN); },
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"Int32 1", [](IndexOutput& o) { o.writeInt32(1); }, {0x00, 0x00, 0x00, 0x01}},
        {"Int32 -2", [](IndexOutput& o) { o.writeInt32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"Int32 0x12345678",
         [](IndexOutput& o) { o.writeInt32(0x12345678); },
         {0x12, 0x34, 0x56, 0x78}},
        {"Int64 0x0102030405060708",
         [](IndexOutput& o) { o.writeInt64(0x0102030405060708LL); },
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {"Int64 min",
         [](IndexOutput& o) { o.writeInt64(INT64_MIN); },
         {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"String ab\\u00e9 (count 3, 4 bytes)",
         [&](IndexOutput& o) { o.writeString(accented.data(), 3); },
         {0x03, 0x61, 0x62, 0xC3, 0xA9}},
        {"String with code unit 0",
         [&](IndexOutput& o) { o.writeString(withZero.data(), 3); },
         {0x03, 0x61, 0xC0, 0x80, 0x62}},
        {"String with a surrogate pair",
         [&](IndexOutput& o) { o.writeString(pair.data(), 2); },
         {0x02, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
        {"Chars at the width boundaries",
         [&](IndexOutput& o) { o.writeChars(edges.data(), 0, 5); },
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
        {"Chars from a start",
         [&](IndexOutput& o) { o.writeChars(accented.data(), 1, 2); },
         {0x62, 0xC3, 0xA9}},
        {"empty String", [](IndexOutput& o) { o.writeString(u"", 0); }, {0x00}},
    };
    // The trace puts the case's name into a failure, and EXPECT_EQ lets the remaining cases run
    // after one has failed.
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.write), c.expected);
    }
}

// The buffered fast paths and the byte-by-byte paths must agree on every value, also when
// an encoding straddles a buffer boundary.
TEST(IndexStreamTest, EncodingsAgreeAcrossBufferBoundaries) {
    // The 32-bit calls take these values cut to their low 32 bits, so 2^35 becomes 0 and INT64_MAX
    // becomes -1. The same cast is applied when writing and when comparing.
    const int64_t values[] = {0,         1,         127, 128,       16383,
                              16384,     INT32_MAX, -1,  INT32_MIN, int64_t{1} << 35,
                              INT64_MAX, INT64_MIN};
    // Five code units of one, two and three bytes, 12 bytes in all, plus one byte for the count.
    const std::u16string text = u"x\u00e9\u4e2d\U0001F600";
    // Shifts the encodings byte by byte across the output's 1024-byte buffer end. With a lead of
    // 1020 the first value's two VarInts take offsets 1020 and 1021, so its Int32 covers 1022 to
    // 1025 and straddles the boundary; with 1024 the encodings start exactly on it.
    for (int32_t lead = 1015; lead <= 1024; ++lead) {
        SCOPED_TRACE(lead);
        RecordingOutput output;
        for (int32_t i = 0; i < lead; ++i) {
            output.writeByte(0x55);
        }
        for (int64_t v : values) {
            output.writeVarInt32(static_cast<int32_t>(v));
            output.writeVarInt64(v);
            output.writeInt32(static_cast<int32_t>(v));
            output.writeInt64(v);
            output.writeString(text.data(), static_cast<int32_t>(text.size()));
        }
        output.close();
        // Capacities 3 and 7 are smaller than an Int64, so its eight bytes can't be in the buffer
        // at once and the read has to cross a refill. With 1024, many values are decoded from a
        // single filled buffer.
        for (int32_t capacity : {3, 7, 1024}) {
            SCOPED_TRACE(capacity);
            RecordingInput input(output.bytes, capacity);
            input.seek(lead);
            for (int64_t v : values) {
                EXPECT_EQ(input.readVarInt32(), static_cast<int32_t>(v));
                EXPECT_EQ(input.readVarInt64(), v);
                EXPECT_EQ(input.readInt32(), static_cast<int32_t>(v));
                EXPECT_EQ(input.readInt64(), v);
                // readString() hands over an array that the caller must free with delete[]. The
                // comparison relies on its terminator, which works because text contains no code
                // unit 0.
                std::unique_ptr<TCHAR[]> read(input.readString());
                EXPECT_EQ(std::u16string(read.get()), text);
            }
            // Shows that the reads consumed exactly the bytes written; a reader that took one too
            // many or too few would end elsewhere.
            EXPECT_EQ(input.position(), input.length());
        }
    }
}

TEST(IndexStreamTest, DecodesLeadBytesWithoutValidating) {
    // A stray continuation byte starts a two-byte unit; 0xF0 starts a three-byte unit.
    RecordingInput input({0x80, 0x41, 0xF0, 0x80, 0x80, 0xC0, 0x80});
    TCHAR units[3];
    input.readChars(units, 0, 3);
    // From 80 41: the low five bits of 80 are 0 and the low six bits of 41 are 1, giving 0001. The
    // second byte is not checked for being a continuation byte.
    EXPECT_EQ(units[0], 0x0001);
    EXPECT_EQ(units[1], 0x0000);
    EXPECT_EQ(units[2], 0x0000);
}

// Five FF bytes already supply more than 32 bits, so the value is -1 and the groups of 81 and 01
// add nothing, yet they must still be consumed. The 64-bit value is full after ten bytes, with an
// eleventh FF and 01 to pass over. The trailing 2A shows that reading resumes right after the
// overlong number.
TEST(IndexStreamTest, OverlongVarIntsDropTheExtraGroups) {
    const Bytes overlong32 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x01, 0x2A};
    const Bytes overlong64 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x2A};
    // Capacity 2 breaks the number up over several refills, while 1024 holds it whole, so both
    // ways of decoding must drop the extra groups alike.
    for (int32_t capacity : {2, 1024}) {
        SCOPED_TRACE(capacity);
        RecordingInput input32(overlong32, capacity);
        EXPECT_EQ(input32.readVarInt32(), -1);
        EXPECT_EQ(input32.readByte(), 0x2A);
        RecordingInput input64(overlong64, capacity);
        EXPECT_EQ(input64.readVarInt64(), -1);
        EXPECT_EQ(input64.readByte(), 0x2A);
    }
    // With no byte that ends the number, the reader runs on to the end of the input, so the error
    // names offset 40 rather than an offset just after the fifth byte.
    RecordingInput endless(Bytes(40, 0xFF));
    VORNIX_EXPECT_ERROR(endless.readVarInt32(), ErrorIo,
                        "IndexInput read past EOF (offset 40, length 40)");
}

TEST(IndexStreamTest, RefusesImpossibleCountsBeforeReadingOrAllocating) {
    // The counts decode to -1, INT32_MAX and 3, with two bytes following. A code unit takes at
    // least one byte, so a count above the number of bytes left can't be met and is refused before
    // memory is requested for it.
    const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x61, 0x62};
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x61, 0x62};
    const Bytes oneShort = {0x03, 0x61, 0x62};
    for (const Bytes* bytes : {&negative, &huge, &oneShort}) {
        RecordingInput input(*bytes);
        VORNIX_EXPECT_ERROR(delete[] input.readString(), ErrorIo, nullptr);
        // Rewinds so that the overload with a caller's buffer meets the same count from the start.
        input.seek(0);
        TCHAR buffer[260];
        VORNIX_EXPECT_ERROR(input.readString(buffer, 260), ErrorIo, nullptr);
    }
    RecordingInput input({0x61, 0x62});
    TCHAR buffer[4];
    VORNIX_EXPECT_ERROR(input.readChars(buffer, 0, -1), ErrorIo, nullptr);
    VORNIX_EXPECT_ERROR(input.readChars(buffer, 0, 3), ErrorIo,
                        "IndexInput read past EOF (offset 0, length 2)");
    VORNIX_EXPECT_ERROR(input.skipChars(3), ErrorIo,
                        "IndexInput read past EOF (offset 0, length 2)");
    uint8_t bytes[4];
    VORNIX_EXPECT_ERROR(input.readBytes(bytes, -1), ErrorIo, nullptr);
    // None of the refused calls above consumed anything: the position is still 0 and the first
    // byte is still there to read.
    EXPECT_EQ(input.position(), 0);
    EXPECT_EQ(input.readByte(), 0x61);
}

TEST(IndexStreamTest, ReadStringCutsALongStringAndSkipsItsRest) {
    std::u16string text;
    for (int32_t i = 0; i < 300; ++i) {
        // Alternates one-byte and three-byte code units, so the rest can't be skipped by treating
        // the count as a number of bytes.
        text += static_cast<char16_t>(i % 2 == 0 ? u'a' + i % 26 : 0x4E00 + i);
    }
    RecordingOutput output;
    output.writeString(text.data(), 300);
    output.writeByte(0x2A);
    output.close();
    RecordingInput input(output.bytes);
    TCHAR buffer[260];
    // Capacity 260 leaves room for 259 code units and the terminator. The other 41 units, 83 bytes
    // here, have to be stepped over, or the readByte below would return a piece of the text
    // instead of 2A.
    EXPECT_EQ(input.readString(buffer, 260), 259);
    EXPECT_EQ(std::u16string(buffer), text.substr(0, 259));
    EXPECT_EQ(input.readByte(), 0x2A);
    // A String that fits exactly below the capacity is stored whole.
    RecordingInput small({0x02, 0x61, 0x62});
    // Two code units and the terminator fill this exactly.
    TCHAR three[3];
    EXPECT_EQ(small.readString(three, 3), 2);
    EXPECT_EQ(std::u16string(three), u"ab");
}

TEST(IndexStreamTest, LastByteReadsAndTheNextFails) {
    RecordingInput input({1, 2, 3});
    input.seek(2);
    EXPECT_EQ(input.readByte(), 3);
    VORNIX_EXPECT_ERROR(input.readByte(), ErrorIo, "IndexInput read past EOF (offset 3, length 3)");
    // The failed refill moved nothing; a seek makes the input usable again.
    EXPECT_EQ(input.position(), 3);
    input.seek(0);
    EXPECT_EQ(input.readByte(), 1);
}

// A damaged file pointer may seek anywhere; the next read fails as past the end, without
// overflowing the buffer's end position (the sanitizer build reports an overflow).
TEST(IndexStreamTest, ReadsAfterSeeksFarPastTheEndFail) {
    // From just past the end up to the largest offset, where adding even one byte would overflow.
    const int64_t targets[] = {4, 1000, INT64_MAX - 1, INT64_MAX};
    for (int64_t target : targets) {
        SCOPED_TRACE(target);
        // With 16 bytes of capacity, position plus capacity exceeds INT64_MAX for both of the
        // largest targets.
        RecordingInput input({1, 2, 3}, 16);
        input.seek(target);
        const std::string expected =
            "IndexInput read past EOF (offset " + std::to_string(target) + ", length 3)";
        VORNIX_EXPECT_ERROR(input.readByte(), ErrorIo, expected.c_str());
        VORNIX_EXPECT_ERROR(input.readVarInt32(), ErrorIo, expected.c_str());
        // The end check comes before the raw read. The second error above also names the same
        // offset, so the first failure did not move the position.
        EXPECT_TRUE(input.rawReads.empty());
    }
}

TEST(IndexStreamTest, SeeksInsideTheBufferWithoutARawSeek) {
    Bytes bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    RecordingInput input(bytes);
    input.readByte();
    // Taken after the first read, so whatever raw seeks that read needed are not counted against
    // the seeks below. The buffer now holds bytes 0 to 1023, which makes 1023 the last target
    // inside it.
    int32_t seeks = input.rawSeeks;
    input.seek(1);
    input.seek(1023);
    input.seek(0);
    EXPECT_EQ(input.rawSeeks, seeks);
    EXPECT_EQ(input.readByte(), bytes[0]);
    // Outside the buffer, so the input must be repositioned. Byte 2500 is 92 and byte 0 is 0, so
    // serving the start of the old buffer would be noticed.
    input.seek(2500);
    EXPECT_GT(input.rawSeeks, seeks);
    EXPECT_EQ(input.readByte(), bytes[2500]);
    VORNIX_EXPECT_ERROR(input.seek(-1), ErrorIo,
                        "IO Argument Error. Value must be a positive value.");
    // A negative position is refused at once, but one past the end is accepted and fails at the
    // read.
    input.seek(5000);
    VORNIX_EXPECT_ERROR(input.readByte(), ErrorIo,
                        "IndexInput read past EOF (offset 5000, length 3000)");
}

TEST(IndexStreamTest, LargeBlockReadsBypassTheBuffer) {
    Bytes bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    {
        RecordingInput input(bytes);
        Bytes out(1024);
        input.readBytes(out.data(), 1024);
        EXPECT_EQ(input.rawReads, std::vector<int32_t>{1024});
        EXPECT_EQ(out, Bytes(bytes.begin(), bytes.begin() + 1024));
        // The block read has to leave the position right behind itself, at 1024.
        EXPECT_EQ(input.readByte(), bytes[1024]);
    }
    {
        RecordingInput input(bytes);
        Bytes out(1023);
        input.readBytes(out.data(), 1023);
        // 1023 bytes are one short of a full buffer, so the input fetches 1024 and keeps the last
        // one, which the readByte below returns.
        EXPECT_EQ(input.rawReads, std::vector<int32_t>{1024});  // one buffer refill
        EXPECT_EQ(input.readByte(), bytes[1023]);
    }
    {
        // A small block across a refill boundary.
        RecordingInput input(bytes);
        input.seek(1000);
        input.readByte();
        Bytes out(100);
        input.readBytes(out.data(), 100);
        EXPECT_EQ(out, Bytes(bytes.begin() + 1001, bytes.begin() + 1101));
    }
}

// A block read is all or nothing as far as the position goes. At 1490 ten bytes remain: asking for
// 20 fails and stays at 1490, after which asking for exactly 10 succeeds and ends at 1500.
TEST(IndexStreamTest, ShortBlockReadsFailWithoutMovingThePosition) {
    RecordingInput input(Bytes(1500, 7));
    Bytes out(2000, 0);
    VORNIX_EXPECT_ERROR(input.readBytes(out.data(), 2000), ErrorIo,
                        "IndexInput read past EOF (offset 0, length 1500)");
    EXPECT_EQ(input.position(), 0);
    input.seek(1490);
    VORNIX_EXPECT_ERROR(input.readBytes(out.data(), 20), ErrorIo,
                        "IndexInput read past EOF (offset 1490, length 1500)");
    EXPECT_EQ(input.position(), 1490);
    input.readBytes(out.data(), 10);
    EXPECT_EQ(input.position(), 1500);
}

TEST(IndexStreamTest, WriteBytesFillsFlushesOrBypassesTheBuffer) {
    Bytes block(1100, 9);
    {
        RecordingOutput output;
        output.writeBytes(block.data(), 1024);
        // Exactly one buffer's worth reaches writeRaw without a flush call.
        EXPECT_EQ(output.rawWrites, std::vector<int32_t>{1024});
    }
    {
        RecordingOutput output;
        output.writeBytes(block.data(), 1025);
        // One byte more than the buffer holds goes out as a single write, not as 1024 and 1.
        EXPECT_EQ(output.rawWrites, std::vector<int32_t>{1025});
    }
    {
        RecordingOutput output;
        output.writeBytes(block.data(), 1000);
        output.writeBytes(block.data(), 100);
        // Of the second block, 24 bytes top the buffer up to 1024 and trigger the write; the other
        // 76 stay buffered. position() counts both parts, hence 1100, and the flush then delivers
        // the 76.
        EXPECT_EQ(output.rawWrites, std::vector<int32_t>{1024});
        EXPECT_EQ(output.position(), 1100);
        output.flush();
        EXPECT_EQ(output.rawWrites, (std::vector<int32_t>{1024, 76}));
    }
    RecordingOutput output;
    // Outputs report a negative count or start as ErrorIllegalArgument, whereas inputs answer a
    // negative count with ErrorIo.
    VORNIX_EXPECT_ERROR(output.writeBytes(block.data(), -1), ErrorIllegalArgument,
                        "IO Argument Error. Value must be a positive value.");
    VORNIX_EXPECT_ERROR(output.writeChars(u"ab", -1, 1), ErrorIllegalArgument,
                        "IO Argument Error. Value must be a positive value.");
    VORNIX_EXPECT_ERROR(output.writeChars(u"ab", 0, -1), ErrorIllegalArgument,
                        "IO Argument Error. Value must be a positive value.");
}

TEST(IndexStreamTest, ClosedStreamsRefuseFurtherUse) {
    RecordingOutput output;
    output.writeByte(1);
    output.close();
    // Closing twice is allowed and must not deliver the buffered byte again, as the comparison
    // below checks.
    output.close();
    EXPECT_EQ(output.bytes, Bytes{1});
    VORNIX_EXPECT_ERROR(output.writeByte(2), ErrorIllegalState, nullptr);
    VORNIX_EXPECT_ERROR(output.writeVarInt64(2), ErrorIllegalState, nullptr);
    VORNIX_EXPECT_ERROR(output.writeBytes(output.bytes.data(), 1), ErrorIllegalState, nullptr);

    RecordingInput input({1, 2, 3});
    input.readByte();
    input.close();
    // Two of the three bytes are still unread, so it is the closed state that refuses this, not
    // the end of the input.
    VORNIX_EXPECT_ERROR(input.readByte(), ErrorIllegalState, nullptr);
    VORNIX_EXPECT_ERROR(input.clone(), ErrorIllegalState, nullptr);
}

TEST(IndexStreamTest, CloneReadsOnFromTheSourcePositionIndependently) {
    Bytes bytes(2100);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats after 251 bytes, which does not divide 1024, so data taken from one
        // buffer length too early or too late would not match.
        bytes[i] = static_cast<uint8_t>(i % 251);
    }
    RecordingInput source(bytes);
    source.seek(500);
    source.readByte();
    std::unique_ptr<IndexInput> clone(source.clone());
    EXPECT_EQ(clone->position(), 501);
    Bytes fromClone(1500);
    // Covers bytes 501 to 2000, more than one buffer, so the clone needs raw reads of its own. The
    // source must afterwards still stand at 501 and deliver its own next byte.
    clone->readBytes(fromClone.data(), 1500);
    EXPECT_EQ(fromClone, Bytes(bytes.begin() + 501, bytes.begin() + 2001));
    EXPECT_EQ(source.position(), 501);
    EXPECT_EQ(source.readByte(), bytes[501]);
    // A clone of a never-read input holds no buffer and still reads correctly.
    RecordingInput fresh(bytes);
    std::unique_ptr<IndexInput> freshClone(fresh.clone());
    EXPECT_EQ(freshClone->readByte(), bytes[0]);
}

TEST(IndexStreamTest, ByteStreamDeliversTheRestOfTheInputThenEnds) {
    Bytes bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    RecordingInput input(bytes);
    input.seek(2990);
    IndexInputStream stream(&input);
    // The size is the input's full length, not the ten bytes that remain; the position starts
    // where the input stood when the stream was built.
    EXPECT_EQ(stream.getSize(), 3000);
    EXPECT_EQ(stream.getPosition(), 2990);
    const char* start = nullptr;
    int32_t got = stream.read(start, 10, 0);
    // An ASSERT because the next line reads ten bytes through start; carrying on after a short
    // read would run past what was delivered.
    ASSERT_EQ(got, 10);
    EXPECT_EQ(Bytes(start, start + 10), Bytes(bytes.begin() + 2990, bytes.end()));
    // The end is signalled by -1 and the Eof status, not by an exception as with the input itself.
    EXPECT_EQ(stream.read(start, 1, 0), -1);
    EXPECT_EQ(stream.getStatus(), jstreams::Eof);
}

TEST(IndexStreamTest, ByteStreamReportsAFailingInputThroughItsStatus) {
    RecordingInput input(Bytes(100, 1));
    IndexInputStream stream(&input);
    // Closed after the stream was built on it: the stream works through this same input, so its
    // next read hits the closed state. The input's exception must come out as -2, the Error status
    // and its message text, not escape from read().
    input.close();
    const char* start = nullptr;
    EXPECT_EQ(stream.read(start, 1, 0), -2);
    EXPECT_EQ(stream.getStatus(), jstreams::Error);
    EXPECT_STREQ(stream.getError(), "IndexInput is closed");
}

}  // namespace
}  // namespace store
}  // namespace vornix
