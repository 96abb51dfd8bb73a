// Terms: ordering, equality, hashing and reuse.
#include "vornix/index/Term.h"

#include <gtest/gtest.h>
#include <string>

#include "vornix/util/Intern.h"

using vornix::index::Term;

namespace {

// Reduces a comparison result to -1, 0 or 1, so the table fixes only the direction of the order
// and compareTo may return a difference of any size.
int sign(int32_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The field outranks the text: ("a", "zzz") sorts before ("b", "aaa"). A prefix sorts first, and
// U+FFFF must land above U+0100, which fails if code units are compared as signed 16-bit values.
TEST(TermTest, SortsByFieldThenTextInCodeUnitOrder) {
    const struct {
        const char16_t* fieldA;
        const char16_t* textA;
        const char16_t* fieldB;
        const char16_t* textB;
        int expected;
    } cases[] = {
        {u"a", u"zzz", u"b", u"aaa", -1},
        {u"b", u"a", u"a", u"z", 1},
        {u"f", u"ab", u"f", u"abc", -1},
        {u"f", u"\u00e9", u"f", u"z", 1},
        {u"f", u"\uffff", u"f", u"\u0100", 1},
        {u"f", u"same", u"f", u"same", 0},
        {u"", u"", u"a", u"", -1},
        {u"ab", u"x", u"abc", u"a", -1},
    };
    for (const auto& c : cases) {
        Term a(c.fieldA, c.textA);
        Term b(c.fieldB, c.textB);
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.expected, sign(a.compareTo(&b)));
        // Swapping the operands has to flip the sign, otherwise a sorted container keyed on terms
        // would have no consistent order.
        EXPECT_EQ(-c.expected, sign(b.compareTo(&a)));
        EXPECT_EQ(c.expected == 0, a.equals(&b));
    }
}

TEST(TermTest, EqualityNeedsTheSameFieldAndText) {
    Term a(u"f", u"text");
    Term b(u"g", u"text");
    Term c(u"f", u"text");
    EXPECT_FALSE(a.equals(&b));
    EXPECT_TRUE(a.equals(&c));
    // This compares addresses, not characters: equal field names share one interned string.
    EXPECT_EQ(a.field(), c.field());
    EXPECT_EQ(a.hashCode(), c.hashCode());
    // "ab" hashes to 3105; the field "f" adds 102.
    Term h(u"f", u"ab");
    // With multiplier 31, "ab" gives 97 * 31 + 98 = 3105, and the whole term gives 3207.
    EXPECT_EQ(102 + 3105, h.hashCode());
    Term::Compare compare;
    EXPECT_TRUE(compare(&a, &b));
    // Going through uint32_t keeps a negative hash from being sign-extended when size_t is 64 bits
    // wide.
    EXPECT_EQ(static_cast<size_t>(static_cast<uint32_t>(a.hashCode())), compare(&a));
}

TEST(TermTest, SetReusesTheBufferAndResetsTheHash) {
    Term t(u"f", u"longer text");
    int32_t before = t.hashCode();
    const TCHAR* buffer = t.text();
    t.set(u"f", u"short", true);
    // The five characters of "short" fit where the eleven of "longer text" were, so the address
    // stays the same.
    EXPECT_EQ(buffer, t.text());
    EXPECT_EQ(u"short", std::u16string(t.text()));
    EXPECT_EQ(5, t.textLength());
    EXPECT_NE(before, t.hashCode());
    t.set(u"g", u"", true);
    EXPECT_EQ(0, t.textLength());
    EXPECT_EQ(u"g", std::u16string(t.field()));
    TCHAR* text = t.toString();
    EXPECT_EQ(u"g:", std::u16string(text));
    delete[] text;
}

TEST(TermTest, GivesItsFieldNameBackToTheInternTable) {
    const TCHAR* name = u"term-test-only-field";
    EXPECT_EQ(0, vornix::util::internedCount(name));
    {
        Term a(name, u"x");
        Term b(&a, u"y");
        EXPECT_EQ(a.field(), b.field());
        EXPECT_EQ(1, vornix::util::internedCount(name));
        a.set(name, u"z", true);
        EXPECT_EQ(1, vornix::util::internedCount(name));
    }
    // The inner block has ended, so both terms are destroyed before this count is taken.
    EXPECT_EQ(0, vornix::util::internedCount(name));
    Term empty;
    EXPECT_EQ(vornix::util::blankString, empty.field());
    EXPECT_EQ(0, empty.textLength());
}

}  // namespace
