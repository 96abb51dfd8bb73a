// Character classes with a fast path for ASCII, for the tokenizers' inner loops.
#ifndef VORNIX_ANALYSIS_FASTCHARCLASS_H
#define VORNIX_ANALYSIS_FASTCHARCLASS_H

#include "vornix/util/CharClass.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace analysis {

// The same results as the functions of CharClass.h. In ASCII the letters are exactly A-Z
// and a-z, the numbers 0-9, and the white space U+0009, U+000A, U+000C, U+000D and U+0020;
// everything else goes to the full tables.
inline bool isLetterFast(TCHAR ch) {
    if (ch < 0x80) {
        return static_cast<TCHAR>((ch | 0x20) - u'a') < 26;
    }
    return vornix::util::isLetter(ch);
}

inline bool isNumberFast(TCHAR ch) {
    if (ch < 0x80) {
        return static_cast<TCHAR>(ch - u'0') < 10;
    }
    return vornix::util::isNumber(ch);
}

inline bool isLetterOrNumberFast(TCHAR ch) {
    if (ch < 0x80) {
        return static_cast<TCHAR>((ch | 0x20) - u'a') < 26 || static_cast<TCHAR>(ch - u'0') < 10;
    }
    return vornix::util::isLetterOrNumber(ch);
}

inline bool isSpaceFast(TCHAR ch) {
    if (ch < 0x80) {
        return ch == 0x20 || ch == 0x09 || ch == 0x0A || ch == 0x0C || ch == 0x0D;
    }
    return vornix::util::isSpace(ch);
}

inline TCHAR toLowerCharFast(TCHAR ch) {
    if (ch < 0x80) {
        return static_cast<TCHAR>(ch - u'A') < 26 ? static_cast<TCHAR>(ch + 0x20) : ch;
    }
    return vornix::util::toLowerChar(ch);
}

// Case folding agrees with lowercasing in ASCII.
inline TCHAR foldCaseFast(TCHAR ch) {
    if (ch < 0x80) {
        return static_cast<TCHAR>(ch - u'A') < 26 ? static_cast<TCHAR>(ch + 0x20) : ch;
    }
    return vornix::util::foldCase(ch);
}

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_FASTCHARCLASS_H
