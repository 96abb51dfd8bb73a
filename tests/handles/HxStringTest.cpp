// Conversions between host strings, UTF-8 and core text.
#include "vornix/handles/HxString.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Checks the conversions between UTF-8 bytes, UTF-16 host strings and terminated TCHAR arrays.
// Valid text must survive both directions, and malformed input must turn into U+FFFD without
// losing its neighbours.
TEST(HxStringTest, Utf8RoundTripsEveryPlane) {
    // One character for each encoded length from one to four bytes, then the highest code point.
    const HxString text = u"a\u00E9\u20AC\U0001D400\U0010FFFF";
    std::string utf8 = hxToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x90\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(hxFromUtf8(utf8), text);
    EXPECT_EQ(hxFromUtf8(""), u"");
}

TEST(HxStringTest, MalformedUtf8AndLoneSurrogatesBecomeReplacement) {
    struct Case {
        const char* name;
        std::string utf8;
        HxString expected;
    };
    // A whole malformed sequence gives one replacement, not one per byte: the four bytes beyond
    // U+10FFFF become a single U+FFFD. The last literal is split because the hex escape would
    // otherwise take in the b.
    const Case cases[] = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"byte FF",
         "\xFF"
         "b",
         u"\uFFFDb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hxFromUtf8(c.utf8), c.expected);
        // The one-pass conversion into a new array gives the same units and a terminator.
        std::unique_ptr<TCHAR[]> text(hxNewTextFromUtf8(c.utf8));
        EXPECT_EQ(HxString(text.get()), c.expected);
    }
    std::unique_ptr<TCHAR[]> planes(hxNewTextFromUtf8("a\xC3\xA9\xF0\x9D\x90\x80"));
    EXPECT_EQ(HxString(planes.get()), u"a\u00E9\U0001D400");
    // Only the lone surrogate is replaced, and the x after it is kept.
    EXPECT_EQ(hxToUtf8(HxString(1, static_cast<char16_t>(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(hxToUtf8(HxString(1, static_cast<char16_t>(0xDC00))), "\xEF\xBF\xBD");
}

TEST(HxStringTest, SequencesAnywhereInLongAsciiRunsDecode) {
    // ASCII is taken sixteen bytes at a time: a two-byte, a four-byte or a malformed
    // sequence at each place of the first windows and at the end, in a text of 48 letters.
    struct Sequence {
        const char* name;
        std::string utf8;
        HxString units;
    };
    const Sequence sequences[] = {
        {"e acute", "\xC3\xA9", u"\u00E9"},
        {"outside the first plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"cut short", "\xE2\x82", u"\uFFFD"},
    };
    for (const Sequence& sequence : sequences) {
        for (size_t at = 0; at <= 48; ++at) {
            SCOPED_TRACE(std::string(sequence.name) + " at " + std::to_string(at));
            std::string utf8;
            HxString expected;
            for (size_t i = 0; i < 48; ++i) {
                if (i == at) {
                    utf8 += sequence.utf8;
                    expected += sequence.units;
                }
                utf8 += static_cast<char>('a' + i % 26);
                expected += static_cast<char16_t>(u'a' + i % 26);
            }
            // The loop inserts before a letter, so the position after the last one is handled
            // here.
            if (at == 48) {
                utf8 += sequence.utf8;
                expected += sequence.units;
            }
            EXPECT_EQ(hxFromUtf8(utf8), expected);
            // One unit per byte is enough room: four bytes give at most two units. The returned
            // count sets the length, so no terminator is needed.
            std::vector<TCHAR> room(utf8.size());
            EXPECT_EQ(HxString(room.data(), hxUtf8ToText(utf8, room.data())), expected);
        }
    }
}

TEST(HxStringTest, TcharArraysCarryTheCodeUnitsAndATerminator) {
    std::unique_ptr<TCHAR[]> empty(toTcharArray(u""));
    EXPECT_EQ(empty[0], 0);
    std::unique_ptr<TCHAR[]> text(toTcharArray(u"ab\U0001F600"));
    EXPECT_EQ(HxString(text.get()), u"ab\U0001F600");
    // The character outside the first plane takes two units, so the terminator is at index 4.
    EXPECT_EQ(text[4], 0);
    EXPECT_EQ(fromTcharArray(static_cast<const TCHAR*>(nullptr)), u"");
    EXPECT_EQ(fromTcharArray(text.get()), u"ab\U0001F600");
    // Passing true hands the new array over to be freed by the call.
    EXPECT_EQ(fromTcharArray(toTcharArray(u"owned"), true), u"owned");
}
