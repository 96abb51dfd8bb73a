// The fixed-width base-36 text of a time value.
#include "vornix/document/DateField.h"

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace document {

namespace {

// 1000 years of 365 days, in milliseconds.
constexpr int64_t DateMaxMillis = 1000LL * 365 * 24 * 3600 * 1000;
constexpr int32_t DateDigits = 9;

}  // namespace

TCHAR* DateField::timeToText(int64_t timeMs) {
    if (timeMs < 0) {
        throw KavrelError(ErrorIllegalArgument, "time too early");
    }
    if (timeMs > DateMaxMillis) {
        throw KavrelError(ErrorIllegalArgument, "time too late (past DATEFIELD_DATE_MAX");
    }
    TCHAR* text = new TCHAR[DateDigits + 1];
    text[DateDigits] = 0;
    // The largest accepted time takes exactly nine digits, so the value always fits.
    for (int32_t i = DateDigits - 1; i >= 0; --i) {
        int32_t digit = static_cast<int32_t>(timeMs % 36);
        text[i] = static_cast<TCHAR>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        timeMs /= 36;
    }
    return text;
}

}  // namespace document
}  // namespace vornix
