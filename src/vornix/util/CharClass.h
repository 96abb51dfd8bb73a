// Unicode character classes and case mappings of single code units.
#ifndef VORNIX_UTIL_CHARCLASS_H
#define VORNIX_UTIL_CHARCLASS_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/UnicodeTables.h"

namespace vornix {
namespace util {

// General categories of the Unicode Character Database; unassigned code points are Cn.
// The tables are constant data, so every function here is reentrant. A TCHAR is
// classified as the BMP code point of the same value, so each surrogate unit is Cs.
enum class CharCategory : uint8_t {
    Cn,
    Cc,
    Cf,
    Co,
    Cs,
    Ll,
    Lm,
    Lo,
    Lt,
    Lu,
    Mc,
    Me,
    Mn,
    Nd,
    Nl,
    No,
    Pc,
    Pd,
    Pe,
    Pf,
    Pi,
    Po,
    Ps,
    Sc,
    Sk,
    Sm,
    So,
    Zl,
    Zp,
    Zs,
};

// Category of any code point (Cn beyond U+10FFFF).
VORNIX_API CharCategory charCategory(uint32_t codePoint);

namespace detail {

// Two table reads: the page entry, then (for a mixed page) the unit's entry.
inline uint32_t categoryBit(TCHAR ch) {
    uint16_t page = unicode::categoryPageIndex[ch >> 8];
    uint32_t category = (page & unicode::UniformPage)
                            ? (page & 0xFFu)
                            : unicode::categoryPages[page * 256u + (ch & 0xFFu)];
    return 1u << category;
}

constexpr uint32_t bitOf(CharCategory c) {
    return 1u << static_cast<uint32_t>(c);
}
constexpr uint32_t LetterBits = bitOf(CharCategory::Lu) | bitOf(CharCategory::Ll) |
                                bitOf(CharCategory::Lt) | bitOf(CharCategory::Lm) |
                                bitOf(CharCategory::Lo);
constexpr uint32_t NumberBits =
    bitOf(CharCategory::Nd) | bitOf(CharCategory::Nl) | bitOf(CharCategory::No);
constexpr uint32_t SpaceBits =
    bitOf(CharCategory::Zs) | bitOf(CharCategory::Zl) | bitOf(CharCategory::Zp);

}  // namespace detail

// Lu, Ll, Lt, Lm or Lo.
inline bool isLetter(TCHAR ch) {
    return (detail::categoryBit(ch) & detail::LetterBits) != 0;
}
// Nd, Nl or No.
inline bool isNumber(TCHAR ch) {
    return (detail::categoryBit(ch) & detail::NumberBits) != 0;
}
inline bool isLetterOrNumber(TCHAR ch) {
    return (detail::categoryBit(ch) & (detail::LetterBits | detail::NumberBits)) != 0;
}
// U+0009, U+000A, U+000C, U+000D and the categories Zs, Zl, Zp (U+000B is not).
inline bool isSpace(TCHAR ch) {
    if (ch == 0x09 || ch == 0x0A || ch == 0x0C || ch == 0x0D) {
        return true;
    }
    return (detail::categoryBit(ch) & detail::SpaceBits) != 0;
}

// Lu: its simple lowercase mapping (itself when it has none); Lt: the lowercase member of
// its titlecase triple; any other category: unchanged.
inline TCHAR toLowerChar(TCHAR ch) {
    // Only Lu and Lt code points carry a delta, and their lowercase forms stay in the BMP.
    uint16_t page = unicode::lowerPageIndex[ch >> 8];
    if (page & unicode::UniformPage) {
        return ch;
    }
    return static_cast<TCHAR>(ch + unicode::lowerPages[page * 256u + (ch & 0xFFu)]);
}
// The same for any code point.
VORNIX_API uint32_t toLowerCodePoint(uint32_t codePoint);

namespace detail {
// foldCase for units from U+00B5 on, where the special folding rows lie.
VORNIX_API TCHAR foldCaseSpecial(TCHAR ch);
}  // namespace detail

// The first unit of the full case folding when it differs from toLowerChar (U+00DF gives
// "s", U+2160 gives U+2170), otherwise toLowerChar. Folding keeps the text's length.
inline TCHAR foldCase(TCHAR ch) {
    return ch < 0x00B5 ? toLowerChar(ch) : detail::foldCaseSpecial(ch);
}
// The full case folding of `ch` (1 to 3 units) into `out`; returns the unit count.
VORNIX_API int32_t fullFoldCase(TCHAR ch, TCHAR* out);

// Replaces each unit by foldCase of it, up to the terminator, or exactly `count` units
// when count is 0 or more. Returns `text`.
VORNIX_API TCHAR* foldCaseInPlace(TCHAR* text, int32_t count = -1);
// Replaces each unit by toLowerChar of it up to the terminator. Returns `text`.
VORNIX_API TCHAR* toLowerInPlace(TCHAR* text);
// 0 for the same pointer; otherwise compares toLowerChar of successive units and stops
// after the first position where `a` ends or the two differ, returning the difference of
// the lowered units there (taken as unsigned 16-bit values).
VORNIX_API int32_t compareIgnoreCase(const TCHAR* a, const TCHAR* b);

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_CHARCLASS_H
