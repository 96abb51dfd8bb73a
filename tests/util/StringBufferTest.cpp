// The growable text buffer: growth, wrapping, prepending and number writing.
#include "vornix/util/StringBuffer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "vornix/util/KavrelError.h"

using vornix::util::StringBuffer;

namespace {

// Takes a non-const reference because getBuffer may write a terminator, and may grow the buffer to
// fit it. On a full wrapped array it throws, so the tests read such an array directly.
std::u16string contentOf(StringBuffer& sb) {
    return std::u16string(sb.getBuffer(), static_cast<size_t>(sb.length()));
}

}  // namespace

TEST(StringBufferTest, AppendFloatRoundsOnTheNextDigit) {
    // Infinities and NaN come out as words whatever the digit count. Finite values beyond the
    // 64-bit integer range stop at its limits: 9223372036854775808.0 is one past the largest and
    // prints as 9223372036854775807.0.
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double value;
        // An upper bound on the decimals, not a fixed width: 1.0 with 2 digits gives 1.0. Rounding
        // may carry into the whole part, as 1.96 with 1 digit gives 2.0, while 0 digits drops the
        // point and turns 2.5 into 2.
        int32_t digits;
        std::u16string text;
    } rows[] = {
        {1.0, 2, u"1.0"},
        {2.5, 0, u"2"},
        {3.0, 0, u"3"},
        {1.96, 1, u"2.0"},
        {-0.5, 1, u"-0.5"},
        {-0.96, 1, u"-1.0"},
        {0.05, 2, u"0.05"},
        {2.5, 1, u"2.5"},
        {0.125, 2, u"0.13"},
        {0.124, 2, u"0.12"},
        {9.9951, 2, u"10.0"},
        {9.995, 2, u"9.99"},  // 9.995 is stored as 9.99499...
        {-2.0, 3, u"-2.0"},
        {1.23456789, 8, u"1.23456789"},
        {123456.75, 1, u"123456.8"},
        {std::nan(""), 2, u"NaN"},
        {inf, 2, u"Infinity"},
        {-inf, 0, u"-Infinity"},
        {1e30, 2, u"9223372036854775807.0"},
        {-1e30, 0, u"-9223372036854775808"},
        {9223372036854775808.0, 1, u"9223372036854775807.0"},
    };
    for (const Row& row : rows) {
        // A failed EXPECT lets the loop go on, so the traces are needed to name the row that
        // failed.
        SCOPED_TRACE(row.value);
        SCOPED_TRACE(row.digits);
        StringBuffer sb;
        sb.appendFloat(row.value, row.digits);
        EXPECT_EQ(contentOf(sb), row.text);
    }
}

TEST(StringBufferTest, AppendFloatRefusesNineDigitsWithError4) {
    StringBuffer sb;
    // Earlier content lets the last check show that the refused call wrote nothing.
    sb.append(u"x");
    try {
        sb.appendFloat(1.5, 9);
        FAIL() << "no error";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalArgument);
        EXPECT_STREQ(e.narrowMessage(), "Too many digits...");
    }
    EXPECT_EQ(contentOf(sb), u"x");
}

TEST(StringBufferTest, WrappedArrayFailsWhenFullAndKeepsItsContent) {
    TCHAR array[4];
    // With true the array stays the caller's, so the buffer cannot swap it for a larger one. Four
    // characters fit exactly and the fifth needs growth.
    StringBuffer sb(array, 4, true);
    for (TCHAR ch : {u'a', u'b', u'c', u'd'}) {
        sb.appendChar(ch);
    }
    try {
        sb.appendChar(u'e');
        FAIL() << "no error";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalArgument);
        EXPECT_STREQ(e.narrowMessage(), "[StringBuffer::grow] un-owned buffer could not be grown");
    }
    EXPECT_EQ(sb.length(), 4);
    EXPECT_EQ(std::u16string(array, 4), u"abcd");
    EXPECT_THROW(sb.getBuffer(), KavrelError);  // no room for the terminator either
    // The failure must come before the content is shifted, or the array would no longer read abcd.
    EXPECT_THROW(sb.prepend(u"z"), KavrelError);
    EXPECT_EQ(std::u16string(array, 4), u"abcd");
}

TEST(StringBufferTest, WrappedArrayWithRoomIsWrittenInPlace) {
    TCHAR array[8];
    StringBuffer sb(array, 8, true);
    sb.append(u"cd");
    sb.prepend(u"ab");
    // Four characters and the terminator fit in eight units, so the address must be unchanged.
    EXPECT_EQ(sb.getBuffer(), array);
    // This reads up to the terminator that getBuffer wrote in the check above, so the two checks
    // cannot change places.
    EXPECT_EQ(std::u16string(array), u"abcd");
}

TEST(StringBufferTest, TakenArrayGrowsAndIsFreed) {
    // Must come from new[], because false hands the array to the buffer. The 15 characters
    // appended below outgrow its 2 units, and the test itself never frees it.
    TCHAR* array = new TCHAR[2];
    StringBuffer sb(array, 2, false);  // the sanitizer build reports a leak or double free
    sb.append(u"longer than two");
    EXPECT_EQ(contentOf(sb), u"longer than two");
}

TEST(StringBufferTest, PrependMovesContentRightInPlaceOrWhileGrowing) {
    StringBuffer roomy;
    roomy.append(u"cd");
    roomy.prepend(u"ab");
    EXPECT_EQ(contentOf(roomy), u"abcd");

    StringBuffer tight(u"cd");
    // 40 units in front of 2 give the length of 42 checked at the end.
    std::u16string front(40, u'x');
    tight.prepend(front.c_str());
    EXPECT_EQ(contentOf(tight), front + u"cd");
    // A length of 0 must leave the content as it was.
    tight.prepend(u"", 0);
    EXPECT_EQ(tight.length(), 42);
}

TEST(StringBufferTest, GrowsByDoublingAndKeepsEveryUnit) {
    // Starting from 0 matters: a capacity that was merely doubled would stay at 0. Appending one
    // unit at a time then takes the buffer through its growth steps, and a unit lost in a move
    // shows up in the comparison.
    StringBuffer sb(0);
    std::u16string expected;
    for (int i = 0; i < 1000; ++i) {
        TCHAR ch = static_cast<TCHAR>(u'a' + i % 26);
        sb.appendChar(ch);
        expected.push_back(ch);
    }
    // The length argument cuts the text, so only its first two units are added.
    sb.append(u"tail", 2);
    expected += u"ta";
    EXPECT_EQ(contentOf(sb), expected);
    // toString returns a separate terminated array that the caller must free with delete[].
    TCHAR* copy = sb.toString();
    EXPECT_EQ(std::u16string(copy), expected);
    delete[] copy;
}

TEST(StringBufferTest, ConstructionForms) {
    std::u16string longText(100, u'q');
    StringBuffer fromLong(longText.c_str());
    EXPECT_EQ(fromLong.length(), 100);
    EXPECT_EQ(contentOf(fromLong), longText);
    StringBuffer fromShort(u"ab");
    EXPECT_EQ(contentOf(fromShort), u"ab");
    StringBuffer empty;
    EXPECT_EQ(empty.length(), 0);
    // Even an empty buffer must give a terminated text.
    EXPECT_EQ(empty.getBuffer()[0], 0);
    fromShort.clear();
    fromShort.append(u"z");
    EXPECT_EQ(contentOf(fromShort), u"z");
}

TEST(StringBufferTest, AppendIntWritesDecimal) {
    StringBuffer sb;
    // The magnitude 2147483648 does not fit in 32 signed bits, so plain negation would overflow.
    // Zero is the other edge: it must still write one digit.
    sb.appendInt(std::numeric_limits<int32_t>::min());
    sb.appendChar(u' ');
    sb.appendInt(0);
    sb.appendChar(u' ');
    sb.appendInt(2147483647);
    EXPECT_EQ(contentOf(sb), u"-2147483648 0 2147483647");
}
