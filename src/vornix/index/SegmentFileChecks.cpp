// Checked reads shared by the readers of segment files.
#include "vornix/index/SegmentFileChecks.h"

#include "vornix/store/IndexInput.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {

void checkCountFits(store::IndexInput* input, int64_t count, int32_t bytesEach,
                    const char* message) {
    int64_t left = input->length() - input->position();
    if (count < 0 || left < 0 || count > left / bytesEach) {
        throw KavrelError(ErrorIo, message);
    }
}

TCHAR* readCheckedString(store::IndexInput* input, int32_t& length, const char* message) {
    int32_t count = input->readVarInt32();
    // Every code unit takes at least one byte.
    checkCountFits(input, count, 1, message);
    TCHAR* text = new TCHAR[static_cast<size_t>(count) + 1];
    try {
        input->readChars(text, 0, count);
    } catch (...) {
        delete[] text;
        throw;
    }
    text[count] = 0;
    length = count;
    return text;
}

}  // namespace index
}  // namespace vornix
