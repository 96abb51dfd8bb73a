// The reader handle over a file.
#ifndef VORNIX_HANDLES_HXFILEREADER_H
#define VORNIX_HANDLES_HXFILEREADER_H

#include <cstdint>

#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// Reads a file's text decoded from "ASCII", "UTF-8" or "UCS-2LE" through a core
// FileReader. Copies share the core reader.
class VORNIX_API HxFileReader : public HxReader {
  public:
    // `path` goes to the file system as UTF-8. Throws KavrelError 4 "Unsupported encoding,
    // use jstreams iconv based instead" for another encoding; a file that cannot be opened
    // is reported as KavrelError 1 by the first read. `cacheBuffer` is not used.
    HxFileReader(const HxString& path, const HxString& encoding, int32_t cacheLength = 16384,
                 bool cacheBuffer = false);
};

#endif  // VORNIX_HANDLES_HXFILEREADER_H
