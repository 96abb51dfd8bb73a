// A scope guard over one reference, so that code that throws releases what it made.
#ifndef VORNIX_UTIL_REFGUARD_H
#define VORNIX_UTIL_REFGUARD_H

#include "vornix/util/VornixBase.h"

namespace vornix {

// Holds one reference to a reference-counted object and releases it at the end of the
// scope unless take() handed it over first. Not copyable; used by one thread.
template <typename T>
class RefGuard {
  public:
    explicit RefGuard(T* object_ = nullptr) : object(object_) {}
    ~RefGuard() { releaseRef(object); }
    RefGuard(const RefGuard&) = delete;
    RefGuard& operator=(const RefGuard&) = delete;

    T* get() const { return object; }
    T* operator->() const { return object; }
    // Releases the held object, then holds object_.
    void reset(T* object_ = nullptr) {
        releaseRef(object);
        object = object_;
    }
    // Hands the reference to the caller.
    T* take() {
        T* result = object;
        object = nullptr;
        return result;
    }
    // Closes the held stream or writer, then releases it. When closing throws, the object
    // stays held and is released at the end of the scope.
    void close() {
        object->close();
        releaseRef(object);
    }

  private:
    T* object;
};

}  // namespace vornix

#endif  // VORNIX_UTIL_REFGUARD_H
