// The core text unit: one UTF-16 code unit.
#ifndef VORNIX_UTIL_TCHAR_H
#define VORNIX_UTIL_TCHAR_H

// Core text is a zero-terminated array of TCHAR, so u"..." literals are core text.
typedef char16_t TCHAR;

#endif  // VORNIX_UTIL_TCHAR_H
