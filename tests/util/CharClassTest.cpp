// Character classes, case mappings and the special folding table.
#include "vornix/util/CharClass.h"

#include <gtest/gtest.h>
#include <string>

#include "vornix/util/UnicodeTables.h"

using namespace vornix::util;

// Pins the character functions to tables of known answers, from categories through letter, number
// and space classes to lowercase and folding. Lowercase and simple folding turn one unit into one
// unit, while full folding may give up to three. Where the special folding table has a row for a
// unit, simple folding gives the first unit of that row. The in-place and comparing functions are
// then checked on whole strings, where that one-for-one rule shows in the results.
TEST(CharClassTest, CategoriesOfTellingCodePoints) {
    struct Row {
        uint32_t codePoint;
        CharCategory category;
    } rows[] = {
        {0x0000, CharCategory::Cc},   {0x0041, CharCategory::Lu},   {0x0061, CharCategory::Ll},
        {0x00AA, CharCategory::Ll},   {0x00BA, CharCategory::Ll},   {0x00AD, CharCategory::Cf},
        {0x00B2, CharCategory::No},   {0x01C5, CharCategory::Lt},   {0x02B0, CharCategory::Lm},
        {0x0300, CharCategory::Mn},   {0x0378, CharCategory::Cn},   {0x05D0, CharCategory::Lo},
        {0x0660, CharCategory::Nd},   {0x2028, CharCategory::Zl},   {0x2029, CharCategory::Zp},
        {0x2160, CharCategory::Nl},   {0x20AC, CharCategory::Sc},   {0x4E00, CharCategory::Lo},
        {0x9FA5, CharCategory::Lo},   {0xAC00, CharCategory::Lo},   {0xD7A3, CharCategory::Lo},
        {0xD800, CharCategory::Cs},   {0xDBFF, CharCategory::Cs},   {0xDC00, CharCategory::Cs},
        {0xDFFF, CharCategory::Cs},   {0xE000, CharCategory::Co},   {0xFFFF, CharCategory::Cn},
        {0x10400, CharCategory::Lu},  {0x1D400, CharCategory::Lu},  {0x20000, CharCategory::Lo},
        {0x2FA1D, CharCategory::Lo},  {0xE0001, CharCategory::Cf},  {0xF0000, CharCategory::Co},
        {0x10FFFD, CharCategory::Co}, {0x110000, CharCategory::Cn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePoint);
        EXPECT_EQ(charCategory(row.codePoint), row.category);
    }
}

TEST(CharClassTest, LetterNumberAndSpaceClasses) {
    // Letters include titlecase 0x01C5 and modifier 0x02B0, and numbers include fractions,
    // superscripts and Roman numerals, not just digits. Space is narrower than isspace of the C
    // library: the vertical tab 0x000B is left out, as are 0x001C, 0x0085 and the zero-width
    // 0x200B, while the no-break space 0x00A0 counts.
    struct Row {
        TCHAR ch;
        bool letter;
        bool number;
        bool space;
    } rows[] = {
        {u'a', true, false, false},    {u'Z', true, false, false},    {u'7', false, true, false},
        {u'_', false, false, false},   {0x00AA, true, false, false},  {0x00B2, false, true, false},
        {0x00BD, false, true, false},  {0x00E9, true, false, false},  {0x01C5, true, false, false},
        {0x02B0, true, false, false},  {0x0345, false, false, false}, {0x0660, false, true, false},
        {0x2160, false, true, false},  {0x4E00, true, false, false},  {0x3042, true, false, false},
        {0xAC00, true, false, false},  {0xD800, false, false, false}, {0xDBFF, false, false, false},
        {0xDC00, false, false, false}, {0xDFFF, false, false, false}, {0xFF21, true, false, false},
        {0xFF10, false, true, false},  {0x0009, false, false, true},  {0x000A, false, false, true},
        {0x000B, false, false, false}, {0x000C, false, false, true},  {0x000D, false, false, true},
        {0x001C, false, false, false}, {0x0020, false, false, true},  {0x0085, false, false, false},
        {0x00A0, false, false, true},  {0x1680, false, false, true},  {0x2000, false, false, true},
        {0x200B, false, false, false}, {0x2028, false, false, true},  {0x2029, false, false, true},
        {0x3000, false, false, true},  {0x0000, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.ch));
        EXPECT_EQ(isLetter(row.ch), row.letter);
        EXPECT_EQ(isNumber(row.ch), row.number);
        // The combined test must be exactly the union of the two, so a change to either class has
        // to show up here too.
        EXPECT_EQ(isLetterOrNumber(row.ch), row.letter || row.number);
        EXPECT_EQ(isSpace(row.ch), row.space);
    }
}

// Half of a surrogate pair means nothing by itself, so no half may count as a letter. Lowercasing
// must leave each half as it is, or text holding characters above 0xFFFF would be damaged when
// mapped unit by unit.
TEST(CharClassTest, EverySurrogateUnitIsCsAndNoLetter) {
    for (uint32_t unit = 0xD800; unit <= 0xDFFF; ++unit) {
        ASSERT_EQ(charCategory(unit), CharCategory::Cs) << unit;
        ASSERT_FALSE(isLetter(static_cast<TCHAR>(unit))) << unit;
        ASSERT_EQ(toLowerChar(static_cast<TCHAR>(unit)), unit) << unit;
    }
}

TEST(CharClassTest, LowercaseAndFoldingRows) {
    // The last two columns differ where folding goes further than lowercase. The micro sign 0x00B5
    // is its own lowercase but folds to Greek mu, 0x03BC; final sigma 0x03C2 folds to 0x03C3. The
    // sharp s 0x00DF folds to a single s, the first unit of its full folding, and capital 0x1E9E
    // has 0x00DF as lowercase yet folds to s as well.
    struct Row {
        TCHAR ch;
        TCHAR lower;
        TCHAR folded;
    } rows[] = {
        {u'A', u'a', u'a'},       {u'a', u'a', u'a'},       {u'1', u'1', u'1'},
        {0x00C0, 0x00E0, 0x00E0}, {0x00DE, 0x00FE, 0x00FE}, {0x00D7, 0x00D7, 0x00D7},
        {0x00B5, 0x00B5, 0x03BC}, {0x00DF, 0x00DF, 0x0073}, {0x0130, 0x0069, 0x0069},
        {0x0149, 0x0149, 0x02BC}, {0x017F, 0x017F, 0x0073}, {0x01C4, 0x01C6, 0x01C6},
        {0x01C5, 0x01C6, 0x01C6}, {0x01C6, 0x01C6, 0x01C6}, {0x0345, 0x0345, 0x03B9},
        {0x0391, 0x03B1, 0x03B1}, {0x03A3, 0x03C3, 0x03C3}, {0x03C2, 0x03C2, 0x03C3},
        {0x0410, 0x0430, 0x0430}, {0x1E9E, 0x00DF, 0x0073}, {0x1F88, 0x1F80, 0x1F00},
        {0x2126, 0x03C9, 0x03C9}, {0x212A, 0x006B, 0x006B}, {0x2160, 0x2160, 0x2170},
        {0x24B6, 0x24B6, 0x24D0}, {0xFB00, 0xFB00, 0x0066}, {0xFB17, 0xFB17, 0x0574},
        {0xFF21, 0xFF41, 0xFF41}, {0x4E00, 0x4E00, 0x4E00}, {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.ch));
        EXPECT_EQ(toLowerChar(row.ch), row.lower);
        EXPECT_EQ(foldCase(row.ch), row.folded);
    }
    // These lie above 0xFFFF and do not fit one TCHAR, so they go through the function that takes
    // a whole code point.
    EXPECT_EQ(toLowerCodePoint(0x10400), 0x10428u);
    EXPECT_EQ(toLowerCodePoint(0x1E900), 0x1E922u);
    EXPECT_EQ(toLowerCodePoint(0x1D400), 0x1D400u);  // mathematical letters have no mapping
}

TEST(CharClassTest, FullFoldingKeepsEveryUnit) {
    // Here 0x00DF gives both letters of ss where foldCase keeps only the first. Q lies below the
    // first row of the special table and simply gets its lowercase.
    struct Row {
        TCHAR ch;
        std::u16string folding;
    } rows[] = {
        {0x00DF, u"ss"},           {0x0130, u"i\u0307"},
        {0x0149, u"\u02bcn"},      {0x0390, u"\u03b9\u0308\u0301"},
        {0xFB00, u"ff"},           {0xFB03, u"ffi"},
        {0xFB17, u"\u0574\u056d"}, {u'Q', u"q"},
        {0x2160, u"\u2170"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.ch));
        // Three units is the longest folding a row may have, as 0x0390 and 0xFB03 show; a longer
        // one would overrun this array. The result is built from the returned count.
        TCHAR out[3];
        int32_t n = fullFoldCase(row.ch, out);
        EXPECT_EQ(std::u16string(out, static_cast<size_t>(n)), row.folding);
    }
}

// New table data means new values for the count and perhaps for the first and last unit checked
// here.
TEST(CharClassTest, SpecialFoldingTableIsSortedBetweenMicroSignAndArmenianLigature) {
    using namespace vornix::util::unicode;
    // 158 rows in the data this table was first built from; the characters assigned or
    // reclassified since (Cherokee letters, U+1E9E, U+1C80..U+1C88) bring it to 340.
    EXPECT_EQ(specialFoldingCount, 340);
    // Stops the test before an empty table is indexed at 0 and at count - 1.
    ASSERT_GT(specialFoldingCount, 0);
    EXPECT_EQ(specialFoldings[0].unit, 0x00B5);
    EXPECT_EQ(specialFoldings[specialFoldingCount - 1].unit, 0xFB17);
    // Strictly rising units rule out duplicates as well as disorder, so a unit has one row at
    // most.
    for (int32_t i = 1; i < specialFoldingCount; ++i) {
        ASSERT_LT(specialFoldings[i - 1].unit, specialFoldings[i].unit) << i;
    }
    for (int32_t i = 0; i < specialFoldingCount; ++i) {
        const SpecialFolding& row = specialFoldings[i];
        ASSERT_GE(row.length, 1);
        // Callers of fullFoldCase depend on this limit when they size their output.
        ASSERT_LE(row.length, 3);
        // Each row exists because the folding differs from the lowercase mapping.
        ASSERT_TRUE(row.length > 1 || row.folding[0] != toLowerChar(row.unit)) << row.unit;
        // Every row is reachable through the page flags.
        ASSERT_EQ(foldCase(row.unit), row.folding[0]) << row.unit;
    }
}

TEST(CharClassTest, InPlaceMappings) {
    std::u16string text = u"Stra\u00dfe \u2160 \u0130X";
    // Without a count the mapping runs to the terminator. Each unit is replaced by one unit, so
    // the length stays the same and the sharp s becomes one s, giving strase and not strasse.
    foldCaseInPlace(&text[0]);
    EXPECT_EQ(text, u"strase \u2170 ix");

    std::u16string part = u"ABCD";
    foldCaseInPlace(&part[0], 2);
    EXPECT_EQ(part, u"abCD");
    std::u16string none = u"AB";
    // A count of 0 means no units at all, not a run to the terminator.
    foldCaseInPlace(&none[0], 0);
    EXPECT_EQ(none, u"AB");
    // An explicit count passes over terminators.
    std::u16string withNul(u"A\0B", 3);
    foldCaseInPlace(&withNul[0], 3);
    EXPECT_EQ(withNul, std::u16string(u"a\0b", 3));

    std::u16string lower = u"\u01c5A\u00df\u2160";
    // The pointer passed in is handed back. Unlike folding, lowercase leaves the sharp s and the
    // Roman numeral 0x2160 unchanged.
    EXPECT_EQ(toLowerInPlace(&lower[0]), &lower[0]);
    EXPECT_EQ(lower, u"\u01c6a\u00df\u2160");
}

TEST(CharClassTest, CompareIgnoreCase) {
    // Passed as both sides in one row, so that comparing a string with itself by the same pointer
    // is covered.
    const TCHAR* same = u"Same";
    struct Row {
        const TCHAR* a;
        const TCHAR* b;
        int32_t sign;
    } rows[] = {
        {u"ABC", u"abd", -1}, {u"abc", u"ABC", 0},  {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},   {u"b", u"A", 1},      {u"", u"", 0},
        {same, same, 0},      {u"\u0130", u"i", 0}, {u"\uffff", u"a", 1},
    };
    for (const Row& row : rows) {
        int32_t result = compareIgnoreCase(row.a, row.b);
        // Reduces the result to -1, 0 or 1, as the rows state only the sign.
        EXPECT_EQ((result > 0) - (result < 0), row.sign);
    }
    // The size of the result is fixed too: it is the difference of the first folded units that
    // differ, here c and d, so -1.
    EXPECT_EQ(compareIgnoreCase(u"ABC", u"abd"), u'c' - u'd');
    // The difference is 65438, which needs more than 16 bits; squeezed into a signed 16-bit value
    // it would turn into -98 and reverse the order.
    EXPECT_EQ(compareIgnoreCase(u"\uffff", u"a"), 0xFFFF - 0x61);
}
