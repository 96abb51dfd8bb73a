// Unicode character classes and case mappings over the paged tables.
#include "vornix/util/CharClass.h"

#include "vornix/util/UnicodeTables.h"

namespace vornix {
namespace util {

namespace {

using unicode::UniformPage;

// Two table reads: the page entry, then (for a mixed page) the code point's entry.
inline CharCategory categoryOf(uint32_t codePoint) {
    // There is no range check here, so callers must pass at most U+10FFFF; charCategory tests that
    // first.
    uint16_t page = unicode::categoryPageIndex[codePoint >> 8];
    if (page & UniformPage) {
        return static_cast<CharCategory>(page & 0xFF);
    }
    // For a mixed page the entry is a page number: if it were 3 for U+0141, the index would be 3 *
    // 256 + 0x41 = 833.
    return static_cast<CharCategory>(unicode::categoryPages[page * 256u + (codePoint & 0xFF)]);
}

constexpr TCHAR FirstSpecial = 0x00B5;
constexpr TCHAR LastSpecial = 0xFB17;

// The special folding row of `ch`, or null. Only called inside [FirstSpecial, LastSpecial];
// pages without any row (CJK, Hangul, most scripts) skip the search.
const unicode::SpecialFolding* findSpecial(TCHAR ch) {
    if (unicode::specialFoldingPages[ch >> 8] == 0) {
        return nullptr;
    }
    // The binary search relies on the rows being in ascending order of unit; a row out of order
    // could be missed.
    int32_t low = 0;
    int32_t high = unicode::specialFoldingCount - 1;
    while (low <= high) {
        int32_t mid = (low + high) >> 1;
        uint16_t unit = unicode::specialFoldings[mid].unit;
        if (unit < ch) {
            low = mid + 1;
        } else if (unit > ch) {
            high = mid - 1;
        } else {
            return &unicode::specialFoldings[mid];
        }
    }
    return nullptr;
}

}  // namespace

CharCategory charCategory(uint32_t codePoint) {
    if (codePoint > 0x10FFFF) {
        return CharCategory::Cn;
    }
    return categoryOf(codePoint);
}

uint32_t toLowerCodePoint(uint32_t codePoint) {
    if (codePoint > 0x10FFFF) {
        return codePoint;
    }
    uint16_t page = unicode::lowerPageIndex[codePoint >> 8];
    if (page & UniformPage) {
        return codePoint;
    }
    // The delta is added as a signed number, so a mapping may go down as well as up: U+0041 plus
    // 32 gives U+0061.
    return static_cast<uint32_t>(static_cast<int32_t>(codePoint) +
                                 unicode::lowerPages[page * 256u + (codePoint & 0xFF)]);
}

namespace detail {

TCHAR foldCaseSpecial(TCHAR ch) {
    if (ch >= FirstSpecial && ch <= LastSpecial) {
        const unicode::SpecialFolding* row = findSpecial(ch);
        if (row != nullptr) {
            // Only the first unit is taken, so one unit always replaces one: U+00DF gives "s"
            // here, but "ss" from fullFoldCase.
            return row->folding[0];
        }
    }
    return toLowerChar(ch);
}

}  // namespace detail

// No terminator is written, so the caller must use the returned count and give `out` room for the
// longest folding.
int32_t fullFoldCase(TCHAR ch, TCHAR* out) {
    if (ch >= FirstSpecial && ch <= LastSpecial) {
        const unicode::SpecialFolding* row = findSpecial(ch);
        if (row != nullptr) {
            for (int32_t i = 0; i < row->length; ++i) {
                out[i] = row->folding[i];
            }
            return row->length;
        }
    }
    out[0] = toLowerChar(ch);
    return 1;
}

TCHAR* foldCaseInPlace(TCHAR* text, int32_t count) {
    // A count of 0 changes nothing, and a zero unit inside a counted range does not end the loop.
    if (count >= 0) {
        for (int32_t i = 0; i < count; ++i) {
            text[i] = foldCase(text[i]);
        }
    } else {
        for (TCHAR* p = text; *p != 0; ++p) {
            *p = foldCase(*p);
        }
    }
    return text;
}

TCHAR* toLowerInPlace(TCHAR* text) {
    for (TCHAR* p = text; *p != 0; ++p) {
        *p = toLowerChar(*p);
    }
    return text;
}

int32_t compareIgnoreCase(const TCHAR* a, const TCHAR* b) {
    if (a == b) {
        return 0;
    }
    TCHAR la;
    TCHAR lb;
    // If `b` ends first, its 0 differs from `la` and stops the loop, so neither text is read past
    // its terminator.
    do {
        la = toLowerChar(*a++);
        lb = toLowerChar(*b++);
    } while (la != 0 && la == lb);
    // Both units are widened before subtracting, so the sign is right: "Ab" against "aC" gives 98
    // - 99 = -1.
    return static_cast<int32_t>(static_cast<uint16_t>(la)) -
           static_cast<int32_t>(static_cast<uint16_t>(lb));
}

}  // namespace util
}  // namespace vornix
