// A growable TCHAR text buffer.
#ifndef VORNIX_UTIL_STRINGBUFFER_H
#define VORNIX_UTIL_STRINGBUFFER_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// A text buffer that doubles its capacity as it grows (default capacity 32 units). It owns
// its array unless it wraps a caller's array that the caller keeps; a wrapped array cannot
// grow. The content is not kept zero-terminated: getBuffer writes the terminator. Used by
// one thread at a time; not copyable.
class VORNIX_API StringBuffer : public vornix::debug::VornixBase {
  public:
    // Empty, capacity 32, owned.
    StringBuffer();
    // Empty, capacity initialSize + 1, owned.
    explicit StringBuffer(int32_t initialSize);
    // A copy of `text`; capacity the larger of its length + 1 and 32. Requires: not null.
    explicit StringBuffer(const TCHAR* text);
    // Wraps `array` of `capacity_` units, empty. When `callerOwns` is false the buffer takes
    // the array (allocated with new[]) and frees it; otherwise the caller keeps it.
    StringBuffer(TCHAR* array, int32_t capacity_, bool callerOwns);
    ~StringBuffer() override;
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;

    // The append and prepend operations throw KavrelError ErrorIllegalArgument
    // "[StringBuffer::grow] un-owned buffer could not be grown" when a wrapped caller's
    // array is too small; what was written before stays in that array.
    void appendChar(TCHAR ch);
    // Requires: text not null.
    void append(const TCHAR* text);
    void append(const TCHAR* text, int32_t n);
    // Decimal text of `value`.
    void appendInt(int32_t value);
    // `value` with `digits` fraction digits, rounded half up on the next digit; the integer
    // part truncated toward zero, "-" for negative values; no "." for 0 digits (2.5 gives
    // "2"), a single "0" for a zero fraction (1.0 with two digits gives "1.0"). NaN gives
    // "NaN", infinities "Infinity" and "-Infinity"; values beyond the 64-bit integer range
    // are written clamped to it. Throws KavrelError ErrorIllegalArgument "Too many
    // digits..." for more than 8 digits.
    void appendFloat(double value, int32_t digits);
    void prepend(const TCHAR* text);
    void prepend(const TCHAR* text, int32_t n);

    // Number of units written.
    int32_t length() const { return len; }
    // Empties the content (the capacity stays).
    void clear() { len = 0; }
    // Writes a terminator after the content (growing first when full) and returns the
    // internal array, which the buffer keeps.
    TCHAR* getBuffer();
    // New zero-terminated copy of the content. Caller frees with delete[].
    TCHAR* toString() const;

    // Grows to at least `minCapacity` (owned: the larger of twice the capacity and
    // minCapacity), copying the content to position `skip` of the new array.
    void grow(int32_t minCapacity, int32_t skip = 0);

  private:
    TCHAR* buffer;
    int32_t len;
    int32_t capacity;
    bool bufferOwner;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_STRINGBUFFER_H
