// The fixed-width text form of a time value, for terms the date filter ranges over.
#ifndef VORNIX_DOCUMENT_DATEFIELD_H
#define VORNIX_DOCUMENT_DATEFIELD_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace document {

// The fixed-width base-36 text of a time, sorting in time order (used by the date filter).
class VORNIX_API DateField : public debug::VornixBase {
  public:
    // Nine base-36 digits of `timeMs` (milliseconds since 1970), zero-padded on the left.
    // Throws KavrelError 4 "time too early" for a negative time and "time too late (past
    // DATEFIELD_DATE_MAX" above 31536000000000. Caller frees with delete[].
    static TCHAR* timeToText(int64_t timeMs);
};

}  // namespace document
}  // namespace vornix

#endif  // VORNIX_DOCUMENT_DATEFIELD_H
