// Unicode character classes and case mappings of single code units.
#ifndef VORNIX_UTIL_CHARCLASS_H
#define VORNIX_UTIL_CHARCLASS_H

#include <cstdint>

#include "vornix/util/Tchar.h"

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
CharCategory charCategory(uint32_t codePoint);

// Lu, Ll, Lt, Lm or Lo.
bool isLetter(TCHAR ch);
// Nd, Nl or No.
bool isNumber(TCHAR ch);
bool isLetterOrNumber(TCHAR ch);
// U+0009, U+000A, U+000C, U+000D and the categories Zs, Zl, Zp (U+000B is not).
bool isSpace(TCHAR ch);

// Lu: its simple lowercase mapping (itself when it has none); Lt: the lowercase member of
// its titlecase triple; any other category: unchanged.
TCHAR toLowerChar(TCHAR ch);
// The same for any code point.
uint32_t toLowerCodePoint(uint32_t codePoint);
// The first unit of the full case folding when it differs from toLowerChar (U+00DF gives
// "s", U+2160 gives U+2170), otherwise toLowerChar. Folding keeps the text's length.
TCHAR foldCase(TCHAR ch);
// The full case folding of `ch` (1 to 3 units) into `out`; returns the unit count.
int32_t fullFoldCase(TCHAR ch, TCHAR* out);

// Replaces each unit by foldCase of it, up to the terminator, or exactly `count` units
// when count is 0 or more. Returns `text`.
TCHAR* foldCaseInPlace(TCHAR* text, int32_t count = -1);
// Replaces each unit by toLowerChar of it up to the terminator. Returns `text`.
TCHAR* toLowerInPlace(TCHAR* text);
// 0 for the same pointer; otherwise compares toLowerChar of successive units and stops
// after the first position where `a` ends or the two differ, returning the difference of
// the lowered units there (taken as unsigned 16-bit values).
int32_t compareIgnoreCase(const TCHAR* a, const TCHAR* b);

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_CHARCLASS_H
