// The file reader: a file stream wrapped by a decoder.
#include "vornix/util/FileReader.h"

#include <memory>

#include "vornix/util/SimpleInputStreamReader.h"

namespace vornix {
namespace util {

FileReader::FileReader(const char* path, const char* encoding, int32_t bufferSize)
    : fileStream(nullptr) {
    std::unique_ptr<jstreams::FileInputStream> file(
        new jstreams::FileInputStream(path, bufferSize));
    stream = new SimpleInputStreamReader(file.get(), encoding);
    deleteStream = true;
    fileStream = file.release();
}

FileReader::~FileReader() {
    // The decoder reads from the file stream, so it goes first.
    delete stream;
    stream = nullptr;
    delete fileStream;
}

}  // namespace util
}  // namespace vornix
