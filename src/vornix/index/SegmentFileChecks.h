// Checked reads shared by the readers of segment files, which are untrusted input.
#ifndef VORNIX_INDEX_SEGMENTFILECHECKS_H
#define VORNIX_INDEX_SEGMENTFILECHECKS_H

#include <cstdint>
#include <string>

#include "vornix/util/Tchar.h"

namespace vornix {
namespace store {
class IndexInput;
}
namespace index {

// Throws KavrelError 1 with `message` unless `count` (read from `input`) is between 0 and
// the number of bytes left, each counted item taking at least `bytesEach` bytes.
void checkCountFits(store::IndexInput* input, int64_t count, int32_t bytesEach,
                    const char* message);

// Reads a String whose length is checked against the bytes left, so a damaged length
// cannot size a huge allocation. Returns its length through `length`. Caller frees with
// delete[]. Throws KavrelError 1 with `message` for a damaged length.
TCHAR* readCheckedString(store::IndexInput* input, int32_t& length, const char* message);

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTFILECHECKS_H
