// The file byte stream over the C library's buffered files.
#include "vornix/util/FileInputStream.h"

#include <cerrno>
#include <cstring>

namespace jstreams {

FileInputStream::FileInputStream(const char* path, int32_t bufferSize)
    : file(nullptr), filePath(path) {
    file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = "Could not read file '" + filePath + "': " + std::strerror(errno);
        status = Error;
        return;
    }
    int64_t length = -1;
    if (fseeko(file, 0, SEEK_END) == 0) {
        length = ftello(file);
    }
    if (length <= 0) {
        std::clearerr(file);
        std::rewind(file);
        int first = std::fgetc(file);
        if (first == EOF) {
            std::fclose(file);
            file = nullptr;
            length = 0;
        } else {
            // A special file: its length cannot be told from its end position. The byte
            // goes back into the file's buffer, as a pipe cannot be rewound.
            length = -1;
            std::ungetc(first, file);
        }
    } else {
        std::rewind(file);
    }
    size = length;
    int64_t ahead = bufferSize;
    if (size >= 0 && size < ahead - 1) {
        ahead = size + 1;
    }
    mark(static_cast<int32_t>(ahead));
}

FileInputStream::~FileInputStream() {
    if (file != nullptr && std::fclose(file) != 0) {
        error = "Could not close file '" + filePath + "'.";
    }
}

int32_t FileInputStream::fillBuffer(char* dest, int32_t space) {
    if (file == nullptr) {
        return -1;
    }
    size_t got = std::fread(dest, 1, static_cast<size_t>(space), file);
    if (got < static_cast<size_t>(space)) {
        if (std::ferror(file)) {
            error = "Could not read from file '" + filePath + "'.";
            std::fclose(file);
            file = nullptr;
            status = Error;
            return -1;
        }
        std::fclose(file);
        file = nullptr;
    }
    return static_cast<int32_t>(got);
}

}  // namespace jstreams
