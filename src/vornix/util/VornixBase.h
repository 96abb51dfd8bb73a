// The root of the core classes, carrying the reference count.
#ifndef VORNIX_UTIL_VORNIXBASE_H
#define VORNIX_UTIL_VORNIXBASE_H

#include <atomic>
#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace debug {

// Every core class derives from VornixBase. A new object carries one reference, owned by
// its creator; a holder that keeps an object it did not create calls addRef() and later
// releases it with releaseRef(). The count is atomic, so objects released by threads that
// share no lock (a folder's directory, a file handle shared by clones) are freed exactly
// once. Objects that are never shared are deleted directly.
class VORNIX_API VornixBase {
  public:
    VornixBase() : refCount(1) {}
    // A copy is a new object with a reference of its own.
    VornixBase(const VornixBase&) : refCount(1) {}
    VornixBase& operator=(const VornixBase&) { return *this; }
    virtual ~VornixBase() = default;

    // Adds one reference; returns the new count.
    int32_t addRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Drops one reference; returns the new count. Callers use releaseRef instead.
    int32_t decRef() { return refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t getRefCount() const { return refCount.load(std::memory_order_relaxed); }

  private:
    std::atomic<int32_t> refCount;
};

}  // namespace debug

// The release idiom: drop one reference, delete the object at 0 or less, clear the pointer.
template <typename T>
inline void releaseRef(T*& object) {
    if (object != nullptr) {
        if (object->decRef() <= 0) {
            delete object;
        }
        object = nullptr;
    }
}

}  // namespace vornix

#endif  // VORNIX_UTIL_VORNIXBASE_H
