// Test helpers: whole index files as byte vectors, and a builder for expected bytes.
#ifndef VORNIX_TESTS_SUPPORT_FILEBYTES_H
#define VORNIX_TESTS_SUPPORT_FILEBYTES_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"

namespace vornix {
namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Every byte of a file in the directory.
inline Bytes readFileBytes(store::Directory* directory, const std::u16string& name) {
    store::IndexInput* input = directory->open(name);
    try {
        Bytes bytes(static_cast<size_t>(input->length()));
        if (!bytes.empty()) {
            input->readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        input->close();
        releaseRef(input);
        return bytes;
    } catch (...) {
        releaseRef(input);
        throw;
    }
}

// Creates (or replaces) a file holding exactly the given bytes.
inline void writeFileBytes(store::Directory* directory, const std::u16string& name,
                           const Bytes& bytes) {
    store::IndexOutput* output = directory->createOutput(name);
    try {
        if (!bytes.empty()) {
            output->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        output->close();
    } catch (...) {
        releaseRef(output);
        throw;
    }
    releaseRef(output);
}

// Builds expected file content from the primitive encodings, written out by hand here so
// a fault in the stream classes cannot hide in both sides of a comparison.
class ByteBuilder {
  public:
    ByteBuilder& byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    ByteBuilder& int32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(u >> shift));
        }
        return *this;
    }
    ByteBuilder& int64(int64_t v) {
        int32(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
        return int32(static_cast<int32_t>(v));
    }
    ByteBuilder& vint(uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<uint8_t>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // ASCII code units only: one byte each.
    ByteBuilder& chars(const std::string& ascii) {
        bytes.insert(bytes.end(), ascii.begin(), ascii.end());
        return *this;
    }
    ByteBuilder& string(const std::string& ascii) {
        vint(ascii.size());
        return chars(ascii);
    }
    ByteBuilder& raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Bytes bytes;
};

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_FILEBYTES_H
