// A scope guard over one reference, so that a search releases what it made when it throws.
#ifndef VORNIX_SEARCH_SEARCHREFS_H
#define VORNIX_SEARCH_SEARCHREFS_H

#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

// Holds one reference to a reference-counted object and releases it at the end of the
// scope unless take() handed it over first. Not copyable.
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

  private:
    T* object;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SEARCHREFS_H
