// The core's exception type.
#include "vornix/util/KavrelError.h"

#include "vornix/util/Misc.h"

using vornix::util::duplicateNarrow;
using vornix::util::duplicateText;

// Keeps the message in buffers of its own, one narrow and one wide. A constructor fills one of
// them, a null message counting as empty, and the accessors build the other from it when first
// asked. At least one is therefore set at any time, which both conversions rely on.
KavrelError::KavrelError(int32_t number, const char* message, bool takeOwnership)
    : number_(number), narrow(duplicateNarrow(message ? message : "")), wide(nullptr) {
    if (takeOwnership) {
        delete[] message;
    }
}

KavrelError::KavrelError(int32_t number, const TCHAR* message, bool takeOwnership)
    : number_(number), narrow(nullptr), wide(duplicateText(message ? message : u"")) {
    if (takeOwnership) {
        delete[] message;
    }
}

KavrelError::KavrelError(const KavrelError& other)
    : std::exception(other),
      number_(other.number_),
      narrow(other.narrow ? duplicateNarrow(other.narrow) : nullptr),
      wide(other.wide ? duplicateText(other.wide) : nullptr) {}

KavrelError& KavrelError::operator=(const KavrelError& other) {
    if (this != &other) {
        // Both copies are made before anything is freed, so a failed allocation leaves this object
        // unchanged.
        char* n = other.narrow ? duplicateNarrow(other.narrow) : nullptr;
        TCHAR* w = other.wide ? duplicateText(other.wide) : nullptr;
        delete[] narrow;
        delete[] wide;
        narrow = n;
        wide = w;
        number_ = other.number_;
    }
    return *this;
}

KavrelError::~KavrelError() {
    delete[] narrow;
    delete[] wide;
}

const char* KavrelError::narrowMessage() const {
    if (narrow == nullptr) {
        // Only the wide message exists: keep the low 8 bits of each code unit.
        narrow = vornix::util::narrowText(wide);
    }
    // The buffer stays this object's: the pointer holds until assignment or destruction.
    return narrow;
}

const TCHAR* KavrelError::wideMessage() const {
    if (wide == nullptr) {
        // Only the narrow message exists: each byte, taken as signed, becomes one unit.
        wide = vornix::util::widenText(narrow);
    }
    return wide;
}

const char* KavrelError::what() const noexcept {
    // Building the narrow form allocates and may throw, which noexcept would turn into
    // termination; a fixed text is returned instead.
    try {
        return narrowMessage();
    } catch (...) {
        return "KavrelError";
    }
}
