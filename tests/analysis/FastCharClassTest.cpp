// The tokenizers' fast character classes agree with the full tables everywhere.
#include "vornix/analysis/FastCharClass.h"

#include <gtest/gtest.h>

#include "vornix/util/CharClass.h"

TEST(FastCharClassTest, AgreesWithTheFullTablesOnEveryCodeUnit) {
    using namespace vornix::analysis;
    namespace u = vornix::util;
    // The counter is wider than a code unit: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end. Surrogates are checked as single units like the rest.
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        TCHAR ch = static_cast<TCHAR>(unit);
        // ASSERT stops at the first disagreement and prints the unit in decimal.
        ASSERT_EQ(isLetterFast(ch), u::isLetter(ch)) << unit;
        ASSERT_EQ(isNumberFast(ch), u::isNumber(ch)) << unit;
        ASSERT_EQ(isLetterOrNumberFast(ch), u::isLetterOrNumber(ch)) << unit;
        ASSERT_EQ(isSpaceFast(ch), u::isSpace(ch)) << unit;
        ASSERT_EQ(toLowerCharFast(ch), u::toLowerChar(ch)) << unit;
        ASSERT_EQ(foldCaseFast(ch), u::foldCase(ch)) << unit;
    }
}
