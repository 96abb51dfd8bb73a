// A byte stream over a file.
#ifndef VORNIX_UTIL_FILEINPUTSTREAM_H
#define VORNIX_UTIL_FILEINPUTSTREAM_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "vornix/util/BufferedStream.h"
#include "vornix/util/Export.h"

namespace jstreams {

// Reads a file's bytes through a buffer. A file that cannot be opened is not thrown: the
// stream starts in Error with "Could not read file '<path>': <reason>". The file closes
// at the end of the data, on a read error or on destruction. One thread at a time.
class VORNIX_API FileInputStream : public BufferedInputStream<char> {
  public:
    static const int32_t DefaultBufferSize = 16384;

    // Opens `path` (UTF-8) and reads ahead the smaller of `bufferSize` and the file's size
    // plus one, so a small file is read at once. A file that reports size 0 but yields a
    // byte (a pipe, a device) is read with an unknown size.
    explicit FileInputStream(const char* path, int32_t bufferSize = DefaultBufferSize);
    ~FileInputStream() override;

  protected:
    int32_t fillBuffer(char* dest, int32_t space) override;

  private:
    std::FILE* file;
    std::string filePath;
};

}  // namespace jstreams

#endif  // VORNIX_UTIL_FILEINPUTSTREAM_H
