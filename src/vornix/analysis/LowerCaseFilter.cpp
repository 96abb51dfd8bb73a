// Case folding of token texts.
#include "vornix/analysis/LowerCaseFilter.h"

#include <cstdint>
#include <cstring>

#include "vornix/analysis/FastCharClass.h"

namespace vornix {
namespace analysis {

bool LowerCaseFilter::next(Token* token) {
    if (input == nullptr || !input->next(token)) {
        return false;
    }
    fold(token);
    return true;
}

void LowerCaseFilter::fold(Token* token) {
    TCHAR* text = token->termTextBuffer();
    if (text == nullptr) {
        return;
    }
    const int32_t length = token->termTextLength();
    int32_t i = 0;
    // Four units at a time while they are ASCII: each of 'A' to 'Z' gains 0x20. In each
    // 16-bit lane (a unit below 0x80), bit 7 of unit + 0x3F is set from 'A' up and bit 7 of
    // unit + 0x25 from '[' up; no sum carries into the next lane.
    for (; i + 4 <= length; i += 4) {
        uint64_t units;
        std::memcpy(&units, text + i, sizeof(units));
        if ((units & 0xFF80FF80FF80FF80ull) != 0) {
            break;
        }
        const uint64_t fromA = units + 0x003F003F003F003Full;
        const uint64_t pastZ = units + 0x0025002500250025ull;
        units += ((fromA & ~pastZ) & 0x0080008000800080ull) >> 2;
        std::memcpy(text + i, &units, sizeof(units));
    }
    for (; i < length; ++i) {
        text[i] = foldCaseFast(text[i]);
    }
}

}  // namespace analysis
}  // namespace vornix
