// Character classes with a fast path for ASCII, for the tokenizers' inner loops.
#ifndef VORNIX_ANALYSIS_FASTCHARCLASS_H
#define VORNIX_ANALYSIS_FASTCHARCLASS_H

#include <cstdint>

#include "vornix/util/CharClass.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace analysis {

// The classes of the ASCII units, one bit each, so that a test costs one load.
enum AsciiClass : uint8_t { AsciiLetter = 1, AsciiNumber = 2, AsciiSpace = 4, AsciiUnderscore = 8 };

struct AsciiClassTable {
    uint8_t classes[128];
    TCHAR lower[128];
    constexpr AsciiClassTable() : classes(), lower() {
        for (int ch = 0; ch < 128; ++ch) {
            uint8_t bits = 0;
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                bits |= AsciiLetter;
            }
            if (ch >= '0' && ch <= '9') {
                bits |= AsciiNumber;
            }
            if (ch == 0x20 || ch == 0x09 || ch == 0x0A || ch == 0x0C || ch == 0x0D) {
                bits |= AsciiSpace;
            }
            if (ch == '_') {
                bits |= AsciiUnderscore;
            }
            classes[ch] = bits;
            lower[ch] = static_cast<TCHAR>(ch >= 'A' && ch <= 'Z' ? ch + 0x20 : ch);
        }
    }
};

inline constexpr AsciiClassTable asciiClassTable{};

// The same results as the functions of CharClass.h. In ASCII the letters are exactly A-Z
// and a-z, the numbers 0-9, and the white space U+0009, U+000A, U+000C, U+000D and U+0020;
// everything else goes to the full tables.
inline bool isLetterFast(TCHAR ch) {
    if (ch < 0x80) {
        return (asciiClassTable.classes[ch] & AsciiLetter) != 0;
    }
    return vornix::util::isLetter(ch);
}

inline bool isNumberFast(TCHAR ch) {
    if (ch < 0x80) {
        return (asciiClassTable.classes[ch] & AsciiNumber) != 0;
    }
    return vornix::util::isNumber(ch);
}

inline bool isLetterOrNumberFast(TCHAR ch) {
    if (ch < 0x80) {
        return (asciiClassTable.classes[ch] & (AsciiLetter | AsciiNumber)) != 0;
    }
    return vornix::util::isLetterOrNumber(ch);
}

// A letter, a number or '_'.
inline bool isWordUnitFast(TCHAR ch) {
    if (ch < 0x80) {
        return (asciiClassTable.classes[ch] & (AsciiLetter | AsciiNumber | AsciiUnderscore)) != 0;
    }
    return vornix::util::isLetterOrNumber(ch);
}

inline bool isSpaceFast(TCHAR ch) {
    if (ch < 0x80) {
        return (asciiClassTable.classes[ch] & AsciiSpace) != 0;
    }
    return vornix::util::isSpace(ch);
}

inline TCHAR toLowerCharFast(TCHAR ch) {
    if (ch < 0x80) {
        return asciiClassTable.lower[ch];
    }
    return vornix::util::toLowerChar(ch);
}

// Case folding agrees with lowercasing in ASCII.
inline TCHAR foldCaseFast(TCHAR ch) {
    if (ch < 0x80) {
        return asciiClassTable.lower[ch];
    }
    return vornix::util::foldCase(ch);
}

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_FASTCHARCLASS_H
