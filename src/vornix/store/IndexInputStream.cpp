// The byte stream over an index input.
#include "vornix/store/IndexInputStream.h"

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

IndexInputStream::IndexInputStream(IndexInput* input_) : input(input_) {
    size = input->length();
    // Starting from the input's own position means a partly read input is streamed from there, not
    // from its first byte.
    position = input->position();
}

int32_t IndexInputStream::fillBuffer(char* destination, int32_t space) {
    try {
        int64_t remaining = input->length() - input->position();
        if (remaining <= 0) {
            return -1;
        }
        // Compared in 64 bits before narrowing, so a remainder beyond the int32_t range yields
        // space rather than a truncated count.
        int32_t count = remaining < space ? static_cast<int32_t>(remaining) : space;
        input->readBytes(reinterpret_cast<uint8_t*>(destination), count);
        return count;
    } catch (const KavrelError& e) {
        status = jstreams::Error;
        error = e.narrowMessage();
        return -2;
    }
}

}  // namespace store
}  // namespace vornix
