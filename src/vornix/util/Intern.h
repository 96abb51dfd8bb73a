// The process-wide intern table through which field names are shared.
#ifndef VORNIX_UTIL_INTERN_H
#define VORNIX_UTIL_INTERN_H

#include <cstddef>
#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace util {

// The one shared empty text, never freed; the default for empty field names and term
// texts. Interning an empty text gives this pointer.
extern VORNIX_API const TCHAR blankString[1];

// The interned copy of `text`: while the entry exists every interning of equal content
// returns the same pointer, so interned names compare by pointer. Null gives null, an
// empty text gives blankString (the table is left alone). Each call is matched by exactly
// one uninternText of the returned pointer; the copy belongs to the table.
// Any thread may call it (the table's lock is held for the lookup and update).
VORNIX_API const TCHAR* internText(const TCHAR* text);
// Drops one interning of `text`'s content; true when this call removed the entry (and
// freed its copy). Null, empty or unknown texts give false.
VORNIX_API bool uninternText(const TCHAR* text);

// One more interning of `name`, a pointer internText gave and of which the caller holds an
// interning until this call returns: `name` itself, counted without the table's lock or a
// lookup. Null and the empty text give themselves. Matched by one uninternName (or
// uninternText) like any interning.
VORNIX_API const TCHAR* internAgain(const TCHAR* name);
// Drops one interning of `name`, a pointer internText or internAgain gave: uninternText
// without the lookup and the lock, but for the last interning. Null and the empty text give
// false.
VORNIX_API bool uninternName(const TCHAR* name);

// Outstanding internings of `text`'s content (0 when it has no entry).
VORNIX_API int32_t internedCount(const TCHAR* text);
// Number of entries in the table.
VORNIX_API size_t internTableSize();

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_INTERN_H
