// The handle layer's strings and their conversion to and from core text.
#ifndef VORNIX_HANDLES_HXSTRING_H
#define VORNIX_HANDLES_HXSTRING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

// A Unicode string of UTF-16 code units.
typedef std::u16string HxString;
// A list of strings.
typedef std::vector<HxString> HxStringList;

// UTF-16 of a UTF-8 text; a malformed sequence becomes U+FFFD.
VORNIX_API HxString hxFromUtf8(std::string_view utf8);
// The same text as a new zero-terminated array, made in one pass without an intermediate
// string. Caller frees with delete[].
VORNIX_API TCHAR* hxNewTextFromUtf8(std::string_view utf8);
// Writes the UTF-16 of a UTF-8 text to `out`, which has room for utf8.size() code units (a
// text never takes more units than bytes), and returns the units written; no terminator.
VORNIX_API size_t hxUtf8ToText(std::string_view utf8, TCHAR* out);
// UTF-8 of a string; an unpaired surrogate becomes U+FFFD.
VORNIX_API std::string hxToUtf8(const HxString& text);

// A new terminated TCHAR copy of the string's code units (an empty string gives only the
// terminator). Caller frees with delete[].
VORNIX_API TCHAR* toTcharArray(const HxString& text);
// The string of a terminated text; null gives the empty string.
VORNIX_API HxString fromTcharArray(const TCHAR* text);
// The same for a text handed over by the core: it is freed with delete[] when `freeText`.
VORNIX_API HxString fromTcharArray(TCHAR* text, bool freeText);

#endif  // VORNIX_HANDLES_HXSTRING_H
