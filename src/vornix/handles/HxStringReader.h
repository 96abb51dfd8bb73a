// The reader handle over a string.
#ifndef VORNIX_HANDLES_HXSTRINGREADER_H
#define VORNIX_HANDLES_HXSTRINGREADER_H

#include <cstdint>

#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// Reads a string through a core StringReader. Without `copy` the core reader reads a TCHAR
// copy kept with it; with `copy` (the default) it makes its own.
class VORNIX_API HxStringReader : public HxReader {
  public:
    explicit HxStringReader(const HxString& text);
    // The first `length` units (a negative or too large length: all of them).
    HxStringReader(const HxString& text, int32_t length);
    HxStringReader(const HxString& text, int32_t length, bool copy);
};

#endif  // VORNIX_HANDLES_HXSTRINGREADER_H
