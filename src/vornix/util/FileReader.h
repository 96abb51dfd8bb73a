// The core reader over a file's text.
#ifndef VORNIX_UTIL_FILEREADER_H
#define VORNIX_UTIL_FILEREADER_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/FileInputStream.h"
#include "vornix/util/Reader.h"

namespace vornix {
namespace util {

// Reads a file's text decoded from "ASCII", "UTF-8" or "UCS-2LE". Owns its file stream
// and decoder. A file that cannot be opened is not reported here: the first read throws
// KavrelError 1 "Could not read file '<path>': <reason>". One thread at a time.
class VORNIX_API FileReader : public Reader {
  public:
    // Throws KavrelError 4 "Unsupported encoding, use jstreams iconv based instead" for
    // any other encoding name.
    FileReader(const char* path, const char* encoding,
               int32_t bufferSize = jstreams::FileInputStream::DefaultBufferSize);
    ~FileReader() override;

  private:
    jstreams::FileInputStream* fileStream;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_FILEREADER_H
