// Whole-file helpers for tests: write a directory file from bytes, read one back.
#ifndef VORNIX_TESTS_SUPPORT_DIRECTORYFILES_H
#define VORNIX_TESTS_SUPPORT_DIRECTORYFILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/store/Directory.h"

namespace vornix {
namespace test {

// Creates (or replaces) `name` in `directory` holding exactly `bytes`.
inline void writeFileBytes(vornix::store::Directory* directory, const std::u16string& name,
                           const std::vector<uint8_t>& bytes) {
    vornix::store::IndexOutput* output = directory->createOutput(name);
    try {
        output->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        output->close();
    } catch (...) {
        releaseRef(output);
        throw;
    }
    releaseRef(output);
}

// The whole content of `name` in `directory`.
inline std::vector<uint8_t> readFileBytes(vornix::store::Directory* directory,
                                          const std::u16string& name) {
    vornix::store::IndexInput* input = directory->open(name);
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(input->length()));
        input->readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        input->close();
        releaseRef(input);
        return bytes;
    } catch (...) {
        releaseRef(input);
        throw;
    }
}

}  // namespace test
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_DIRECTORYFILES_H
