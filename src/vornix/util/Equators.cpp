// The comparable value classes.
#include "vornix/util/Equators.h"

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace util {

namespace {

// The other value must be of the same kind; anything else cannot be ordered.
template <typename T>
const T& sameKind(const Comparable* other) {
    const T* same = dynamic_cast<const T*>(other);
    if (same == nullptr) {
        throw KavrelError(ErrorRuntime, "Couldnt compare types");
    }
    return *same;
}

}  // namespace

namespace Compare {

int32_t Int32::compareTo(const Comparable* other) const {
    int32_t theirs = sameKind<Int32>(other).value;
    if (value == theirs) {
        return 0;
    }
    return value > theirs ? 1 : -1;
}

int32_t Float::compareTo(const Comparable* other) const {
    double theirs = sameKind<Float>(other).value;
    if (value == theirs) {
        return 0;
    }
    return value > theirs ? 1 : -1;
}

int32_t TChar::compareTo(const Comparable* other) const {
    const TCHAR* theirs = sameKind<TChar>(other).text;
    if (text == nullptr || theirs == nullptr) {
        throw KavrelError(ErrorRuntime, "Couldnt compare types");
    }
    return compareText(text, theirs);
}

}  // namespace Compare

}  // namespace util
}  // namespace vornix
