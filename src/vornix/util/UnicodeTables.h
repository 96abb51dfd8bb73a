// The paged Unicode character tables behind CharClass (generated data; internal).
#ifndef VORNIX_UTIL_UNICODETABLES_H
#define VORNIX_UTIL_UNICODETABLES_H

#include <cstdint>

#include "vornix/util/Export.h"

namespace vornix {
namespace util {
namespace unicode {

// Pages of 256 code points; a page index entry with this bit set stores one value for the
// whole page in its low bits, otherwise it is the number of a 256-entry page.
constexpr uint16_t UniformPage = 0x8000;
constexpr int32_t PageCount = 0x110000 / 256;

// One row of the special folding table: a BMP unit and its full case folding.
struct VORNIX_API SpecialFolding {
    uint16_t unit;
    uint8_t length;  // 1 to 3
    uint16_t folding[3];
};

extern VORNIX_API const char* const DataVersion;
// Category numbers follow the CharCategory enumeration.
extern VORNIX_API const uint16_t categoryPageIndex[PageCount];
extern VORNIX_API const uint8_t categoryPages[];
// Simple lowercase mapping minus the code point, for Lu and Lt code points; 0 otherwise.
extern VORNIX_API const uint16_t lowerPageIndex[PageCount];
extern VORNIX_API const int32_t lowerPages[];
// 1 for each BMP page of 256 units that holds a special folding row, else 0.
extern VORNIX_API const uint8_t specialFoldingPages[256];
// Sorted by unit.
extern VORNIX_API const int32_t specialFoldingCount;
extern VORNIX_API const SpecialFolding specialFoldings[];

}  // namespace unicode
}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_UNICODETABLES_H
