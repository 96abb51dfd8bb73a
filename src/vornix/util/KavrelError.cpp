// The core's exception type.
#include "vornix/util/KavrelError.h"

#include <cstring>

namespace {

char* copyNarrow(const char* text) {
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

size_t wideLength(const TCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

TCHAR* copyWide(const TCHAR* text) {
    size_t n = wideLength(text);
    TCHAR* copy = new TCHAR[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(TCHAR));
    return copy;
}

}  // namespace

KavrelError::KavrelError(int32_t number, const char* message, bool takeOwnership)
    : number_(number), narrow(copyNarrow(message ? message : "")), wide(nullptr) {
    if (takeOwnership) {
        delete[] message;
    }
}

KavrelError::KavrelError(int32_t number, const TCHAR* message, bool takeOwnership)
    : number_(number), narrow(nullptr), wide(copyWide(message ? message : u"")) {
    if (takeOwnership) {
        delete[] message;
    }
}

KavrelError::KavrelError(const KavrelError& other)
    : std::exception(other),
      number_(other.number_),
      narrow(other.narrow ? copyNarrow(other.narrow) : nullptr),
      wide(other.wide ? copyWide(other.wide) : nullptr) {}

KavrelError& KavrelError::operator=(const KavrelError& other) {
    if (this != &other) {
        char* n = other.narrow ? copyNarrow(other.narrow) : nullptr;
        TCHAR* w = other.wide ? copyWide(other.wide) : nullptr;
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
        size_t n = wideLength(wide);
        narrow = new char[n + 1];
        for (size_t i = 0; i < n; ++i) {
            narrow[i] = static_cast<char>(wide[i] & 0xFF);
        }
        narrow[n] = 0;
    }
    return narrow;
}

const TCHAR* KavrelError::wideMessage() const {
    if (wide == nullptr) {
        // Only the narrow message exists: each byte, taken as signed, becomes one unit.
        size_t n = std::strlen(narrow);
        wide = new TCHAR[n + 1];
        for (size_t i = 0; i < n; ++i) {
            wide[i] = static_cast<TCHAR>(static_cast<int16_t>(static_cast<signed char>(narrow[i])));
        }
        wide[n] = 0;
    }
    return wide;
}

const char* KavrelError::what() const noexcept {
    try {
        return narrowMessage();
    } catch (...) {
        return "KavrelError";
    }
}
