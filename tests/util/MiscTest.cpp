// Text, number, hash, time and UTF-8 helpers.
#include "vornix/util/Misc.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "vornix/util/KavrelError.h"

using namespace vornix::util;

namespace {

// Checks the free helper functions for hashes, numbers, UTF-8, file names, copying, joining and
// time, largely through tables of inputs and expected results. Parsing helpers are checked for the
// place where they stopped as well as for their value. Helpers that return a new array leave it to
// the test to free with delete[], while others write into a buffer the test provides. The function
// here widens plain ASCII patterns, which keeps the long binary rows short.
std::u16string bits(const std::string& pattern) {
    return std::u16string(pattern.begin(), pattern.end());
}

}  // namespace

TEST(MiscTest, HashesWrapAtThirtyTwoBits) {
    EXPECT_EQ(hashText(u""), 0);
    // Each step multiplies by 31 and adds the next unit: 97 * 31 + 98 = 3105.
    EXPECT_EQ(hashText(u"ab"), 3105);
    EXPECT_EQ(hashText(u"hello"), 99162322);
    // A text whose 31-multiplier hash lands exactly on the smallest 32-bit value.
    EXPECT_EQ(hashText(u"polygenelubricants"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(hashTextN(u"abc", 2), 3105);
    EXPECT_EQ(hashTextN(u"ab", 0), 0);
    EXPECT_EQ(hashString(u"polygenelubricants"), std::numeric_limits<int32_t>::min());
    // The string's own length counts, not a terminator, so the zero unit takes part and the b
    // behind it is still hashed.
    EXPECT_EQ(hashString(std::u16string(u"a\0b", 3)), (97 * 31 + 0) * 31 + 98);
    EXPECT_EQ(hashNarrow("ab"), 3105);
    EXPECT_EQ(hashNarrow("\xE9"), -23);  // bytes count as signed values
}

TEST(MiscTest, IntegerToTextInEveryRadixAndAtTheLimits) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // In radix 10 a negative value gets a minus sign; in radix 2, 8 and 16 the rows show its
    // 64-bit two's complement pattern instead. So -1 in radix 16 is sixteen f, and -255 in radix 8
    // has 22 digits ending in 401.
    struct Row {
        int64_t value;
        int32_t radix;
        std::u16string text;
    } rows[] = {
        {35, 36, u"z"},
        {-1, 16, u"ffffffffffffffff"},
        {-1, 10, u"-1"},
        {0, 10, u"0"},
        {0, 2, u"0"},
        {255, 2, u"11111111"},
        {-255, 8, u"1777777777777777777401"},
        {1295, 36, u"zz"},
        {max, 10, u"9223372036854775807"},
        {min, 10, u"-9223372036854775808"},
        {max, 36, u"1y2p0ij32e8e7"},
        {min, 2, u"1" + bits(std::string(63, '0'))},
        {-1, 2, bits(std::string(64, '1'))},
        {min, 16, u"8000000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        SCOPED_TRACE(row.radix);
        // The buffer must take at least 65 units, as the rows in radix 2 write 64 digits and a
        // terminator.
        TCHAR text[IntegerTextSize];
        EXPECT_EQ(std::u16string(integerToText(row.value, text, row.radix)), row.text);
    }
}

TEST(MiscTest, TextToIntegerStopsAtFirstOtherUnitAndClamps) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // The stop index counts white space and sign: two blanks, a minus and two digits make 5. A
    // digit must be below the radix, so 102 in radix 2 reads 10, the value 2, and stops at index
    // 2. A value out of range clamps, yet its remaining digits are still passed over, so the one
    // with 23 digits stops at 23. Where no digit is found, the value is 0 and the stop is index 0,
    // even after a sign.
    struct Row {
        std::u16string text;
        int32_t radix;
        int64_t value;
        size_t endAt;
    } rows[] = {
        {u"  -42x", 10, -42, 5},
        {u"+7f", 16, 127, 3},
        {u"7F", 16, 127, 2},
        {u"ZZ", 36, 1295, 2},
        {u"zz!", 36, 1295, 2},
        {u"102", 2, 2, 2},
        {u"9223372036854775807", 10, max, 19},
        {u"9223372036854775808", 10, max, 19},
        {u"-9223372036854775808", 10, min, 20},
        {u"-9223372036854775809", 10, min, 20},
        {u"99999999999999999999999 tail", 10, max, 23},
        {u"ffffffffffffffff", 16, max, 16},
        {u"-8000000000000000", 16, min, 17},
        {u"\u3000\u00a012", 10, 12, 4},
        {u"abc", 10, 0, 0},
        {u"-", 10, 0, 0},
        {u"", 10, 0, 0},
        {u"\v12", 10, 0, 0},  // vertical tab is not white space
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        const TCHAR* end = nullptr;
        EXPECT_EQ(textToInteger(row.text.c_str(), &end, row.radix), row.value);
        EXPECT_EQ(static_cast<size_t>(end - row.text.c_str()), row.endAt);
    }
    // A caller that does not need the stop position may pass null.
    EXPECT_EQ(textToInteger(u"12", nullptr, 10), 12);
}

TEST(MiscTest, RadixOutsideTwoToThirtySixIsError4) {
    TCHAR text[IntegerTextSize];
    for (int32_t radix : {-1, 0, 1, 37}) {
        SCOPED_TRACE(radix);
        try {
            integerToText(5, text, radix);
            FAIL() << "no error";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIllegalArgument);
        }
        // Reading checks the radix as writing does, even though 5 alone would be a fine digit in
        // radix 37.
        EXPECT_THROW(textToInteger(u"5", nullptr, radix), KavrelError);
    }
}

TEST(MiscTest, TextToDoubleReadsDecimalForms) {
    // An exponent counts only with a digit in it: 1e+ gives 1.0 and stops at index 1, in front of
    // the e. Digits on one side of the point are enough, but a lone point or sign reads nothing. A
    // value too small for a double becomes 0, with its text still read to the end.
    struct Row {
        std::u16string text;
        double value;
        size_t endAt;
    } rows[] = {
        {u"3.25", 3.25, 4},
        {u"-1e3x", -1000.0, 4},
        {u"+2.5E-1", 0.25, 7},
        {u".5", 0.5, 2},
        {u"5.", 5.0, 2},
        {u"1e", 1.0, 1},
        {u"1e+", 1.0, 1},
        {u"2^3", 2.0, 1},
        {u"0.0000000000000000000000000001", 1e-28, 30},
        {u"abc", 0.0, 0},
        {u".", 0.0, 0},
        {u"-", 0.0, 0},
        {u"1e-400", 0.0, 6},
        {u"0.1e-99999", 0.0, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        const TCHAR* end = nullptr;
        EXPECT_DOUBLE_EQ(textToDouble(row.text.c_str(), &end), row.value);
        EXPECT_EQ(static_cast<size_t>(end - row.text.c_str()), row.endAt);
    }
    // Too large a value becomes infinity and keeps its sign.
    EXPECT_EQ(textToDouble(u"1e400", nullptr), HUGE_VAL);
    EXPECT_EQ(textToDouble(u"-1e400", nullptr), -HUGE_VAL);
    // The exponent alone exceeds a double's range, which ends near 1.8e308, but the value does
    // not: 1e-5 * 1e309 is 1e304. Digits and exponent must be weighed together before a value is
    // taken as too large.
    EXPECT_EQ(textToDouble(u"0.00001e309", nullptr), 1e304);
}

TEST(MiscTest, Utf8SequenceLengthFromLeadByte) {
    // The rows take the first and last byte of each range. F8 to FD still announce five or six
    // bytes, while continuation bytes, FE and FF give -1.
    struct Row {
        uint8_t lead;
        int32_t length;
    } rows[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, -1}, {0xBF, -1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},  {0xEF, 3},
        {0xF0, 4}, {0xF7, 4}, {0xF8, 5},  {0xFB, 5},  {0xFC, 6}, {0xFD, 6}, {0xFE, -1}, {0xFF, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.lead));
        EXPECT_EQ(utf8SequenceLength(row.lead), row.length);
    }
}

TEST(MiscTest, Utf8DecodeOneGoodAndBrokenSequences) {
    // The length follows from the lead byte even when the rest is broken, and a broken sequence
    // writes one 0xFFFF. It can therefore count the terminator: E2 82 and the closing zero return
    // 3. The one-unit form has no room for a pair and writes 0xFFFF for a code point beyond
    // U+FFFF; the two-unit form turns U+10000 into D800 DC00.
    struct Row {
        std::string bytes;
        int32_t length;
        std::u16string single;  // what the one-unit form writes
        std::u16string units;   // what the two-unit form writes
    } rows[] = {
        {"A", 1, u"A", u"A"},
        {"\xC3\xA9", 2, u"\u00e9", u"\u00e9"},
        {"\xE2\x82\xAC", 3, u"\u20ac", u"\u20ac"},
        {"\xEF\xBF\xBD", 3, u"\ufffd", u"\ufffd"},
        {"\xC3\x28", 2, u"\uffff", u"\uffff"},  // bad continuation byte
        {"\xE2\x82", 3, u"\uffff", u"\uffff"},  // terminator inside the sequence
        {"\xF0\x90\x80\x80", 4, u"\uffff", u"\U00010000"},
        {"\xF0\x9D\x90\x80", 4, u"\uffff", u"\U0001D400"},
        {"\xF0\x9F\x98\x80", 4, u"\uffff", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", 4, u"\uffff", u"\U0010FFFF"},
        {"\xF4\x90\x80\x80", 4, u"\uffff", u"\uffff"},  // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", 5, u"\uffff", u"\uffff"},
        {"\xFC\x84\x80\x80\x80\x80", 6, u"\uffff", u"\uffff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        // c_str() supplies the closing zero that the row with the cut-off sequence relies on.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.bytes.c_str());
        TCHAR one = 0;
        EXPECT_EQ(utf8DecodeOne(&one, bytes), row.length);
        EXPECT_EQ(std::u16string(1, one), row.single);
        TCHAR two[2] = {0, 0};
        int32_t count = -1;
        EXPECT_EQ(utf8DecodeOne(two, &count, bytes), row.length);
        // The count tells how many of the two units were written: 1 for a plain or broken
        // character, 2 for a pair.
        EXPECT_EQ(std::u16string(two, static_cast<size_t>(count)), row.units);
    }
}

TEST(MiscTest, Utf8DecodeOneRefusesBytesThatCannotLead) {
    for (uint8_t lead : {0x80, 0xBF, 0xFE, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(lead));
        uint8_t bytes[2] = {lead, 0};
        TCHAR out = u'x';
        // Here such a byte gives 0, where utf8SequenceLength gives -1. A loop that advances by the
        // result must test for it, or it would stay on the same byte.
        EXPECT_EQ(utf8DecodeOne(&out, bytes), 0);
        EXPECT_EQ(out, u'x');  // nothing written
        TCHAR two[2] = {u'x', u'x'};
        int32_t count = -1;
        EXPECT_EQ(utf8DecodeOne(two, &count, bytes), 0);
        // The count is set to 0 even though the units are left untouched.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(two[0], u'x');
    }
}

TEST(MiscTest, SegmentFileNames) {
    // A number of -1 adds nothing, the same as leaving it out, while 0 is a real number and is
    // written.
    EXPECT_EQ(segmentFileName(u"_3", u".f", 2), u"_3.f2");
    EXPECT_EQ(segmentFileName(u"_3", u".f", -1), u"_3.f");
    EXPECT_EQ(segmentFileName(u"_a", u".tis"), u"_a.tis");
    EXPECT_EQ(segmentFileName(u"_a", u".s", 0), u"_a.s0");
    std::u16string into = u"old content";
    // This form replaces what the string held instead of appending to it.
    segmentFileName(into, u"_z", u".del", 12);
    EXPECT_EQ(into, u"_z.del12");
}

TEST(MiscTest, DuplicateAndJoin) {
    TCHAR* copy = duplicateText(u"field");
    EXPECT_EQ(std::u16string(copy), u"field");
    delete[] copy;
    char* narrow = duplicateNarrow("bytes");
    EXPECT_STREQ(narrow, "bytes");
    delete[] narrow;

    // A null part is skipped and does not end the list, so the d behind it is still joined.
    TCHAR* joined = joinText(u"a", nullptr, u"bc", u"", nullptr, u"d");
    EXPECT_EQ(std::u16string(joined), u"abcd");
    delete[] joined;
    // With nothing to join the result is an empty text, not null, and it is freed like the others.
    joined = joinText(nullptr);
    EXPECT_EQ(joined[0], 0);
    delete[] joined;

    EXPECT_EQ(joinStrings(u"a", u"b", u"c", u"d", u"e", u"f"), u"abcdef");
    EXPECT_EQ(joinStrings(u"_1", u".cfs"), u"_1.cfs");
}

TEST(MiscTest, TextDifferenceAndLength) {
    // The result is the index of the first difference. Where one text begins the other it is the
    // shorter length, and for equal texts their common length, so 3 here can mean no difference.
    EXPECT_EQ(textDifference(u"abcd", 4, u"abxd", 4), 2);
    EXPECT_EQ(textDifference(u"ab", 2, u"abc", 3), 2);
    EXPECT_EQ(textDifference(u"abc", 3, u"abc", 3), 3);
    EXPECT_EQ(textDifference(u"x", 1, u"y", 1), 0);
    EXPECT_EQ(textDifference(u"", 0, u"abc", 3), 0);
    EXPECT_EQ(textDifference(u"abcd", 2, u"abxd", 4), 2);  // only the given lengths count
    EXPECT_EQ(textLength(u""), 0u);
    EXPECT_EQ(textLength(u"\u00e9t\u00e9"), 3u);
}

TEST(MiscTest, NarrowKeepsLowBitsAndWidenSignExtends) {
    // U+00E9 fits into a byte, but U+0141 loses its high part and becomes 41, the letter A.
    char* narrow = narrowText(u"a\u00e9\u0141");
    EXPECT_STREQ(narrow, "a\xE9\x41");
    delete[] narrow;

    char small[2] = {'x', 'x'};
    narrowText(u"abc", small, 2);
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 'b');  // no room left for the terminator
    char room[8];
    std::memset(room, 'x', sizeof(room));
    narrowText(u"ab", room, sizeof(room));
    EXPECT_STREQ(room, "ab");

    // Widening does not undo narrowing above 7F: U+00E9 narrows to E9, which comes back as FFE9.
    TCHAR* wide = widenText("a\xE9\x80");
    EXPECT_EQ(std::u16string(wide), u"a\uffe9\uff80");
    delete[] wide;
    TCHAR into[3] = {u'x', u'x', u'x'};
    widenText("abcd", into, 3);
    // Three units fill the buffer without a terminator, so the length is given explicitly. The
    // shorter z below leaves room for one and can be read as ordinary text.
    EXPECT_EQ(std::u16string(into, 3), u"abc");
    widenText("z", into, 3);
    EXPECT_EQ(std::u16string(into), u"z");
}

TEST(MiscTest, NowMillisFollowsTheSystemClock) {
    int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    int64_t now = nowMillis();
    int64_t after = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The helper's time must lie between two readings of the system clock; a millisecond of slack
    // on either side allows for rounding.
    EXPECT_GE(now, before - 1);
    EXPECT_LE(now, after + 1);
}
