// Free text, number, hash, time and UTF-8 helpers shared by the whole core.
#ifndef VORNIX_UTIL_MISC_H
#define VORNIX_UTIL_MISC_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace util {

// Room a caller's array needs for integerToText in any radix: 64 digits, a sign and the
// terminator.
constexpr size_t IntegerTextSize = 66;

// Number of code units before the terminator. Requires: text not null.
VORNIX_API size_t textLength(const TCHAR* text);

// New copy of `text` with its terminator. Caller frees with delete[]. Requires: not null.
VORNIX_API TCHAR* duplicateText(const TCHAR* text);
// New copy of an 8-bit text. Caller frees with delete[]. Requires: not null.
VORNIX_API char* duplicateNarrow(const char* text);

// New array holding the concatenation of the non-null arguments and a terminator.
// Caller frees with delete[].
VORNIX_API TCHAR* joinText(const TCHAR* a, const TCHAR* b = nullptr, const TCHAR* c = nullptr,
                           const TCHAR* d = nullptr, const TCHAR* e = nullptr,
                           const TCHAR* f = nullptr);
// Concatenation of up to six strings.
VORNIX_API std::u16string joinStrings(const std::u16string& a,
                                      const std::u16string& b = std::u16string(),
                                      const std::u16string& c = std::u16string(),
                                      const std::u16string& d = std::u16string(),
                                      const std::u16string& e = std::u16string(),
                                      const std::u16string& f = std::u16string());

// Index of the first position below min(lenA, lenB) where the code units differ, or
// min(lenA, lenB) when that prefix is equal.
VORNIX_API int32_t textDifference(const TCHAR* a, int32_t lenA, const TCHAR* b, int32_t lenB);

// h = h * 31 + unit over the code units up to the terminator, wrapping at 32 bits.
// The empty text hashes to 0, "ab" to 3105.
VORNIX_API int32_t hashText(const TCHAR* text);
// The same over exactly `n` code units (terminators included if any lie inside).
VORNIX_API int32_t hashTextN(const TCHAR* text, size_t n);
// hashTextN inline, for the loops that hash every token: two units a step, the same value.
inline uint32_t hashUnits(const TCHAR* text, size_t n) {
    uint32_t h = 0;
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        h = h * 961u + text[i] * 31u + text[i + 1];
    }
    if (i < n) {
        h = h * 31u + text[i];
    }
    return h;
}
// Whether a[0, n) and b[0, n) hold the same code units; inline, for the short texts of
// terms, which a call to a library comparison costs more than it saves.
inline bool sameUnits(const TCHAR* a, const TCHAR* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
// The same over the code units of a string.
VORNIX_API int32_t hashString(const std::u16string& s);
// The same over bytes taken as signed values (8-bit text up to its terminator).
VORNIX_API int32_t hashNarrow(const char* text);

// segment + extension, then `n` in decimal unless n is -1 ("_3", ".f", 2 gives "_3.f2").
VORNIX_API std::u16string segmentFileName(const std::u16string& segment,
                                          const std::u16string& extension, int32_t n = -1);
// The same, assigned to `into`.
VORNIX_API void segmentFileName(std::u16string& into, const std::u16string& segment,
                                const std::u16string& extension, int32_t n);

// Milliseconds since 1970-01-01 00:00 UTC by the system clock.
VORNIX_API int64_t nowMillis();
// Blocks the calling thread for `ms` milliseconds (nothing for 0 or less).
VORNIX_API void sleepMillis(int64_t ms);

// New 8-bit copy keeping the low 8 bits of each unit. Caller frees with delete[].
VORNIX_API char* narrowText(const TCHAR* text);
// Copies at most `outSize` units narrowed into `out`; the terminator is written while it
// fits. Returns `out`.
VORNIX_API char* narrowText(const TCHAR* text, char* out, size_t outSize);
// New TCHAR copy; each byte, taken as signed, becomes one unit (0x80..0xFF become
// U+FF80..U+FFFF). Caller frees with delete[].
VORNIX_API TCHAR* widenText(const char* text);
// Copies at most `outSize` bytes widened into `out`; the terminator is written while it
// fits. Returns `out`.
VORNIX_API TCHAR* widenText(const char* text, TCHAR* out, size_t outSize);

// Writes `value` in `radix` (2 to 36) into `text`, digits 0-9 then a-z, and returns `text`.
// Radix 10 writes a leading "-" for negative values; any other radix writes the unsigned
// 64-bit pattern (-1 in radix 16 is sixteen "f"). Requires: `text` holds IntegerTextSize
// units. Throws KavrelError ErrorIllegalArgument for a radix outside 2..36.
VORNIX_API TCHAR* integerToText(int64_t value, TCHAR* text, int32_t radix);
// Value of the text in `radix` (2 to 36): leading white space (isSpace) skipped, one
// optional sign, then digits (letters in either case). Parsing stops at the first other
// unit, whose position goes to `*end` (when `end` is not null); without any digit `*end`
// is `text` and the value 0. Values beyond the 64-bit range give INT64_MAX or INT64_MIN.
// Throws KavrelError ErrorIllegalArgument for a radix outside 2..36.
VORNIX_API int64_t textToInteger(const TCHAR* text, const TCHAR** end, int32_t radix);
// Value of a decimal floating-point text: optional sign, digits, optional fraction after
// ".", optional exponent after "e" or "E". `*end` (when not null) receives the position
// where parsing stopped; without any digit it is `text` and the value 0. Independent of
// the process locale. Too large values give +-HUGE_VAL.
VORNIX_API double textToDouble(const TCHAR* text, const TCHAR** end);

// Length of the UTF-8 sequence a lead byte starts: 1 below 0x80, 2 for 110xxxxx,
// 3 for 1110xxxx, 4 for 11110xxx, 5 for 111110xx, 6 for 1111110x, -1 for any other byte.
VORNIX_API int32_t utf8SequenceLength(uint8_t lead);

// Decodes one UTF-8 sequence at `bytes` into the single unit `*out` and returns the
// sequence length fixed by the lead byte. A lead byte that cannot start a sequence returns
// 0 and writes nothing. At the first byte that is not a continuation byte the result is
// U+FFFF and decoding stops (the length returned is still the full one), so a terminator
// inside the sequence is never read past. A code point above U+FFFF cannot be held in one
// unit and also gives U+FFFF: callers that need those use the two-unit form below.
// Requires: `bytes` readable up to the sequence's end or its first non-continuation byte.
VORNIX_API int32_t utf8DecodeOne(TCHAR* out, const uint8_t* bytes);
// The same, writing a code point above U+FFFF (up to U+10FFFF) as its surrogate pair:
// `out` has room for 2 units and `*unitCount` receives the number written (1 or 2; 0 when
// the function returns 0). Values beyond U+10FFFF (5- and 6-byte sequences) give U+FFFF.
VORNIX_API int32_t utf8DecodeOne(TCHAR* out, int32_t* unitCount, const uint8_t* bytes);

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_MISC_H
