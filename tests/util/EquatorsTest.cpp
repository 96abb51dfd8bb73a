// Comparison and hash policies and the comparable values.
#include "vornix/util/Equators.h"

#include <gtest/gtest.h>

#include "vornix/util/KavrelError.h"

using namespace vornix::util;

// Exercises two families: comparable values, which order themselves against another of their kind
// through compareTo, and policy objects, which order with two arguments and hash with one. Numbers
// must give exactly -1, 0 or 1, while text promises only the sign. Values of different kinds have
// no order and raise an error instead.
TEST(EquatorsTest, ComparableValuesOrderWithinTheirKind) {
    Compare::Int32 one(1);
    Compare::Int32 two(2);
    Compare::Int32 otherTwo(2);
    EXPECT_EQ(one.compareTo(&two), -1);
    EXPECT_EQ(two.compareTo(&one), 1);
    EXPECT_EQ(two.compareTo(&otherTwo), 0);
    Compare::Int32 low(-2147483647 - 1);
    Compare::Int32 high(2147483647);
    EXPECT_EQ(low.compareTo(&high), -1);  // no overflowing subtraction

    // The difference of 0.25 would be cut to 0 as an integer, so the values themselves must be
    // compared.
    Compare::Float half(0.5);
    Compare::Float quarter(0.25);
    EXPECT_EQ(half.compareTo(&quarter), 1);
    EXPECT_EQ(quarter.compareTo(&half), -1);
    EXPECT_EQ(half.compareTo(&half), 0);

    Compare::TChar apple(u"apple");
    Compare::TChar apricot(u"apricot");
    EXPECT_LT(apple.compareTo(&apricot), 0);
    EXPECT_GT(apricot.compareTo(&apple), 0);
    EXPECT_EQ(apple.compareTo(&apple), 0);
}

TEST(EquatorsTest, ComparingDifferentKindsIsError3) {
    Compare::Int32 number(1);
    Compare::Float real(1.0);
    Compare::TChar none(nullptr);
    Compare::TChar text(u"a");
    // The last two rows stay within text: one side holds a null string, or there is no other
    // object at all.
    const Comparable* pairs[][2] = {
        {&number, &real}, {&real, &text}, {&text, &none}, {&text, nullptr}};
    for (auto& pair : pairs) {
        try {
            pair[0]->compareTo(pair[1]);
            // FAIL returns from the test without throwing, so the handler below cannot swallow it.
            FAIL() << "no error";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorRuntime);
            EXPECT_STREQ(e.narrowMessage(), "Couldnt compare types");
        }
    }
}

TEST(EquatorsTest, PoliciesCompareHashAndEqual) {
    const TCHAR* a = u"ab";
    // Equal text at another address, so a policy comparing pointers would be found out.
    std::u16string sameContent = u"ab";
    Compare::TChar textLess;
    EXPECT_FALSE(textLess(a, a));
    EXPECT_FALSE(textLess(a, sameContent.c_str()));
    EXPECT_TRUE(textLess(u"ab", u"abc"));
    EXPECT_TRUE(textLess(u"B", u"a"));  // code units, not case-folded
    // The hash is 31 * 97 + 98 = 3105 for ab, and the narrow, wide and string policies must agree
    // on it.
    EXPECT_EQ(textLess(a), 3105u);
    EXPECT_TRUE(Equals::TChar()(a, sameContent.c_str()));
    EXPECT_FALSE(Equals::TChar()(u"ab", u"abc"));

    Compare::Char bytesLess;
    EXPECT_TRUE(bytesLess("ab", "b"));
    EXPECT_EQ(bytesLess("ab"), 3105u);
    EXPECT_TRUE(Equals::Char()("x", "x"));

    EXPECT_EQ(Compare::UnicodeString()(u"ab"), 3105u);
    EXPECT_TRUE(Compare::UnicodeString()(u"a", u"b"));

    int x = 0;
    int y = 0;
    EXPECT_EQ(Compare::Void()(&x), reinterpret_cast<size_t>(&x));
    // Both hold 0, but this policy goes by address, not content.
    EXPECT_FALSE(Equals::Void()(&x, &y));
}
