// Small helpers shared by the index file readers and writers.
#ifndef VORNIX_INDEX_FILEHELPERS_H
#define VORNIX_INDEX_FILEHELPERS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vornix/util/KavrelError.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

// The norm byte a reader gives a document for a field that keeps no norms, and that a
// merge writes for it: packNorm(1.0).
constexpr uint8_t SubstituteNorm = 124;

// Longest part of a file name quoted in a message.
constexpr size_t MessageNameLimit = 260;

// Throws `before` + the name (cut to MessageNameLimit code units) + `after`.
[[noreturn]] inline void throwWithName(int32_t number, const char16_t* before,
                                       const std::u16string& name, const char16_t* after) {
    std::u16string message(before);
    message.append(name, 0, MessageNameLimit);
    message.append(after);
    throw KavrelError(number, message.c_str());
}

// Adds one segment's document frequency to a total over several segments. Each counts
// documents of its own segment, so a sum past 2^31-1 can only come from a damaged
// dictionary: ErrorIo "term dictionary is damaged".
inline void addDocFreq(int32_t& total, int32_t docFreq) {
    if (__builtin_add_overflow(total, docFreq, &total)) {
        throw KavrelError(ErrorIo, "term dictionary is damaged");
    }
}

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_FILEHELPERS_H
