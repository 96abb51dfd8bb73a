// Deletion, comparison, hash and equality policies of the owning containers, and the
// comparable value classes.
#ifndef VORNIX_UTIL_EQUATORS_H
#define VORNIX_UTIL_EQUATORS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "vornix/util/Export.h"
#include "vornix/util/Misc.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// Deletion policies: `doDelete(item)` is what a container does to one key or value it
// owns when it clears, removes or is destroyed.
namespace Deletor {

// Leave the item alone.
struct VORNIX_API Dummy {
    template <typename T>
    static void doDelete(const T&) {}
};
struct VORNIX_API DummyInt32 {
    static void doDelete(int32_t) {}
};
struct VORNIX_API DummyUnicodeString {
    static void doDelete(const std::u16string&) {}
};
struct VORNIX_API ConstNullVal {
    template <typename T>
    static void doDelete(const T&) {}
};
// delete[] of a TCHAR text.
struct VORNIX_API tcArray {
    static void doDelete(const TCHAR* text) { delete[] text; }
};
// delete[] of an 8-bit text.
struct VORNIX_API acArray {
    static void doDelete(const char* text) { delete[] text; }
};
// delete[] of an array of any element type.
struct VORNIX_API Array {
    template <typename T>
    static void doDelete(T* array) {
        delete[] array;
    }
};
// releaseRef: drop one reference, delete at 0 or less; null is ignored.
struct VORNIX_API Object {
    template <typename T>
    static void doDelete(T* object) {
        auto* p = const_cast<std::remove_const_t<T>*>(object);
        vornix::releaseRef(p);
    }
};
// Plain delete through the virtual destructor; null is ignored.
struct VORNIX_API Void {
    template <typename T>
    static void doDelete(T* object) {
        delete object;
    }
};

}  // namespace Deletor

// A value that orders itself against another of the same kind. compareTo reads `other` as
// its own kind without a check; a failed comparison throws KavrelError ErrorRuntime
// "Couldnt compare types". Used by one thread at a time.
class VORNIX_API Comparable : public vornix::debug::VornixBase {
  public:
    // Negative, 0 or positive as this value is below, equal to or above `other`.
    virtual int32_t compareTo(const Comparable* other) const = 0;
};

// Code-unit comparison of two zero-terminated texts: negative, 0 or positive.
inline int32_t compareText(const TCHAR* a, const TCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int32_t>(*a) - static_cast<int32_t>(*b);
}

// Comparison and hash policies (less-than with two arguments, hash with one), and the
// comparable values Int32, Float and TChar.
namespace Compare {

class VORNIX_API Int32 : public Comparable {
  public:
    explicit Int32(int32_t value_ = 0) : value(value_) {}
    int32_t getValue() const { return value; }
    // 0 when equal, 1 when this value is larger, -1 otherwise.
    int32_t compareTo(const Comparable* other) const override;
    bool operator()(int32_t a, int32_t b) const { return a < b; }
    size_t operator()(int32_t v) const { return static_cast<size_t>(static_cast<uint32_t>(v)); }

  private:
    int32_t value;
};

class VORNIX_API Float : public Comparable {
  public:
    explicit Float(double value_ = 0.0) : value(value_) {}
    double getValue() const { return value; }
    // 0 when equal, 1 when this value is larger, -1 otherwise.
    int32_t compareTo(const Comparable* other) const override;

  private:
    double value;
};

// Zero-terminated TCHAR texts by code units; hash `hashText`. As a comparable value it
// holds a text it does not own.
class VORNIX_API TChar : public Comparable {
  public:
    explicit TChar(const TCHAR* text_ = nullptr) : text(text_) {}
    const TCHAR* getValue() const { return text; }
    // Code-unit comparison of the two texts.
    int32_t compareTo(const Comparable* other) const override;
    bool operator()(const TCHAR* a, const TCHAR* b) const {
        return a != b && compareText(a, b) < 0;
    }
    size_t operator()(const TCHAR* t) const {
        return static_cast<size_t>(static_cast<uint32_t>(hashText(t)));
    }

  private:
    const TCHAR* text;
};

// Zero-terminated 8-bit texts by bytes; hash over the bytes taken as signed values.
struct VORNIX_API Char {
    bool operator()(const char* a, const char* b) const { return a != b && std::strcmp(a, b) < 0; }
    size_t operator()(const char* t) const {
        return static_cast<size_t>(static_cast<uint32_t>(hashNarrow(t)));
    }
};

// Unicode strings by the string ordering; hash `hashString`.
struct VORNIX_API UnicodeString {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return a < b; }
    size_t operator()(const std::u16string& s) const {
        return static_cast<size_t>(static_cast<uint32_t>(hashString(s)));
    }
};

// Pointers by address; hash the address.
struct VORNIX_API Void {
    bool operator()(const void* a, const void* b) const { return a < b; }
    size_t operator()(const void* p) const { return reinterpret_cast<size_t>(p); }
};

}  // namespace Compare

// Equality policies matching the Compare policies of the same name.
namespace Equals {

struct VORNIX_API Int32 {
    bool operator()(int32_t a, int32_t b) const { return a == b; }
};
struct VORNIX_API TChar {
    bool operator()(const TCHAR* a, const TCHAR* b) const {
        return a == b || compareText(a, b) == 0;
    }
};
struct VORNIX_API Char {
    bool operator()(const char* a, const char* b) const { return a == b || std::strcmp(a, b) == 0; }
};
struct VORNIX_API UnicodeString {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return a == b; }
};
struct VORNIX_API Void {
    bool operator()(const void* a, const void* b) const { return a == b; }
};

}  // namespace Equals

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_EQUATORS_H
