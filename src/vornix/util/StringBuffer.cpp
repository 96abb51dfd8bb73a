// A growable TCHAR text buffer.
#include "vornix/util/StringBuffer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace util {

namespace {

// Builds text in one array, tracking the units used and the capacity. The append and prepend
// methods check the room first and call grow when it is short; numbers are turned into digits in a
// local array and then appended. An owned array is replaced by a larger one, while a wrapped one
// makes grow throw. The terminator is not maintained by the appends, so readers go through
// getBuffer or toString.
constexpr int32_t DefaultCapacity = 32;

}  // namespace

StringBuffer::StringBuffer()
    : buffer(new TCHAR[DefaultCapacity]), len(0), capacity(DefaultCapacity), bufferOwner(true) {
    buffer[0] = 0;
}

// The extra unit leaves room for the terminator; a negative size gives capacity 1.
StringBuffer::StringBuffer(int32_t initialSize)
    : buffer(nullptr), len(0), capacity(initialSize < 0 ? 1 : initialSize + 1), bufferOwner(true) {
    buffer = new TCHAR[capacity];
    buffer[0] = 0;
}

StringBuffer::StringBuffer(const TCHAR* text)
    : buffer(nullptr), len(0), capacity(0), bufferOwner(true) {
    len = static_cast<int32_t>(textLength(text));
    capacity = len + 1 > DefaultCapacity ? len + 1 : DefaultCapacity;
    buffer = new TCHAR[capacity];
    std::memcpy(buffer, text, (static_cast<size_t>(len) + 1) * sizeof(TCHAR));
}

StringBuffer::StringBuffer(TCHAR* array, int32_t capacity_, bool callerOwns)
    : buffer(array), len(0), capacity(capacity_), bufferOwner(!callerOwns) {}

StringBuffer::~StringBuffer() {
    if (bufferOwner) {
        delete[] buffer;
    }
}

// The first `skip` units of the new array are left unset for the caller to fill, as prepend does.
// Pointers from an earlier getBuffer are invalid once an owned array has been replaced.
void StringBuffer::grow(int32_t minCapacity, int32_t skip) {
    if (!bufferOwner) {
        if (capacity < minCapacity) {
            throw KavrelError(ErrorIllegalArgument,
                              "[StringBuffer::grow] un-owned buffer could not be grown");
        }
        return;
    }
    // Doubling in 64 bits cannot overflow before the cap below. From capacity 32, a need of 40
    // gives 64 and a need of 100 gives 100.
    int64_t doubled = static_cast<int64_t>(capacity) * 2;
    int64_t wanted = doubled > minCapacity ? doubled : minCapacity;
    if (wanted > std::numeric_limits<int32_t>::max()) {
        wanted = std::numeric_limits<int32_t>::max();
    }
    int32_t newCapacity = static_cast<int32_t>(wanted);
    TCHAR* grown = new TCHAR[newCapacity];
    if (len > 0) {
        std::memcpy(grown + skip, buffer, static_cast<size_t>(len) * sizeof(TCHAR));
    }
    if (skip + len < newCapacity) {
        grown[skip + len] = 0;
    }
    delete[] buffer;
    buffer = grown;
    capacity = newCapacity;
}

void StringBuffer::appendChar(TCHAR ch) {
    // Asks for no terminator room, so the array can become completely full; getBuffer handles that
    // case.
    if (capacity < len + 1) {
        grow(len + 1);
    }
    buffer[len++] = ch;
}

void StringBuffer::append(const TCHAR* text) {
    append(text, static_cast<int32_t>(textLength(text)));
}

void StringBuffer::append(const TCHAR* text, int32_t n) {
    if (n <= 0) {
        return;
    }
    // `text` must not point into this buffer's own array, since growing frees that array before
    // the copy below.
    if (capacity < len + n + 1) {
        grow(len + n + 1);
    }
    std::memcpy(buffer + len, text, static_cast<size_t>(n) * sizeof(TCHAR));
    len += n;
}

void StringBuffer::appendInt(int32_t value) {
    TCHAR digits[IntegerTextSize];
    append(integerToText(value, digits, 10));
}

void StringBuffer::appendFloat(double value, int32_t digits) {
    if (digits > 8) {
        throw KavrelError(ErrorIllegalArgument, "Too many digits...");
    }
    if (digits < 0) {
        digits = 0;
    }
    // NaN and the infinities are handled first because neither can be converted to an integer
    // below.
    if (std::isnan(value)) {
        append(u"NaN");
        return;
    }
    if (std::isinf(value)) {
        append(value < 0 ? u"-Infinity" : u"Infinity");
        return;
    }
    bool negative = value < 0;
    double magnitude = std::fabs(value);
    // Beyond the 64-bit range the integer part is clamped; such doubles have no fraction.
    constexpr double Limit = 9223372036854775808.0;  // 2^63
    uint64_t integerPart;
    double fraction;
    if (magnitude >= Limit) {
        // The negative limit is one larger, 2^63 against 2^63 - 1, as in a signed 64-bit integer.
        integerPart = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                               : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        fraction = 0.0;
    } else {
        integerPart = static_cast<uint64_t>(magnitude);
        fraction = magnitude - static_cast<double>(integerPart);
    }
    uint64_t q = 0;
    if (digits > 0) {
        uint64_t scale = 1;
        for (int32_t i = 0; i < digits; ++i) {
            scale *= 10;
        }
        // Takes one digit more than asked for and rounds on it: 3.14159 with 2 digits gives r =
        // 141 and q = 14.
        uint64_t r = static_cast<uint64_t>(fraction * static_cast<double>(scale * 10));
        q = r / 10 + (r % 10 > 4 ? 1 : 0);
        // Rounding can carry into the integer part: 0.9999 with 2 digits gives r = 999 and q =
        // 100, so the text becomes "1.0".
        if (q >= scale) {
            ++integerPart;
            q = 0;
        }
    }
    // Sign, up to 20 integer digits, ".", up to 8 fraction digits and the terminator.
    TCHAR text[IntegerTextSize + 12];
    TCHAR* p = text;
    if (negative) {
        *p++ = u'-';
    }
    // Digits come out lowest first, so they are collected here and copied in reverse. The do loop
    // gives "0" for a zero integer part.
    TCHAR reversed[24];
    int n = 0;
    do {
        reversed[n++] = static_cast<TCHAR>(u'0' + integerPart % 10);
        integerPart /= 10;
    } while (integerPart != 0);
    while (n > 0) {
        *p++ = reversed[--n];
    }
    if (digits > 0) {
        *p++ = u'.';
        if (q == 0) {
            *p++ = u'0';
        } else {
            // Filling from the right keeps leading zeros: q = 5 with 2 digits is written as "05",
            // so 1.05 stays "1.05".
            for (int32_t i = digits - 1; i >= 0; --i) {
                p[i] = static_cast<TCHAR>(u'0' + q % 10);
                q /= 10;
            }
            p += digits;
        }
    }
    *p = 0;
    append(text, static_cast<int32_t>(p - text));
}

void StringBuffer::prepend(const TCHAR* text) {
    prepend(text, static_cast<int32_t>(textLength(text)));
}

void StringBuffer::prepend(const TCHAR* text, int32_t n) {
    if (n <= 0) {
        return;
    }
    if (capacity < len + n + 1) {
        // Growing copies the content straight to position n, so no second move is needed.
        grow(len + n + 1, n);
    } else {
        // The old and new places of the content can overlap, which memmove allows and memcpy does
        // not.
        std::memmove(buffer + n, buffer, static_cast<size_t>(len) * sizeof(TCHAR));
    }
    std::memcpy(buffer, text, static_cast<size_t>(n) * sizeof(TCHAR));
    len += n;
}

TCHAR* StringBuffer::getBuffer() {
    // The array is full, as after appendChar took the last unit; a full wrapped array throws here.
    if (len == capacity) {
        grow(len + 1);
    }
    buffer[len] = 0;
    return buffer;
}

// Terminates only the copy, so it also works on a full wrapped array, where getBuffer would throw.
TCHAR* StringBuffer::toString() const {
    TCHAR* copy = new TCHAR[static_cast<size_t>(len) + 1];
    if (len > 0) {
        std::memcpy(copy, buffer, static_cast<size_t>(len) * sizeof(TCHAR));
    }
    copy[len] = 0;
    return copy;
}

}  // namespace util
}  // namespace vornix
