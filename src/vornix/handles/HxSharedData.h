// The shared record every handle holds, and the pointer that detaches it before a change.
#ifndef VORNIX_HANDLES_HXSHAREDDATA_H
#define VORNIX_HANDLES_HXSHAREDDATA_H

#include <atomic>
#include <cstdint>

#include "vornix/util/Export.h"

// Base of the handles' shared records (HxXPrivate). Its count of the handles sharing the
// record is atomic; a copy of a record starts unshared.
class VORNIX_API HxSharedData {
  public:
    HxSharedData() : ref(0) {}
    HxSharedData(const HxSharedData&) : ref(0) {}
    HxSharedData& operator=(const HxSharedData&) = delete;

    // Handles sharing this record. Managed by HxSharedDataPointer.
    mutable std::atomic<int32_t> ref;
};

// A handle's pointer to its record. Copies share the record. Const access reads it in
// place; non-const access first detaches: a record shared with another handle is replaced
// by a copy of its own (T's copy constructor, which takes a new reference on the core
// object). The last pointer to a record deletes it.
template <class T>
class HxSharedDataPointer {
  public:
    HxSharedDataPointer() : d(nullptr) {}
    // Takes `data` (heap-allocated, unshared).
    explicit HxSharedDataPointer(T* data) : d(data) {
        if (d != nullptr) {
            d->ref.fetch_add(1, std::memory_order_relaxed);
        }
    }
    HxSharedDataPointer(const HxSharedDataPointer& other) : d(other.d) {
        if (d != nullptr) {
            d->ref.fetch_add(1, std::memory_order_relaxed);
        }
    }
    HxSharedDataPointer(HxSharedDataPointer&& other) noexcept : d(other.d) { other.d = nullptr; }
    HxSharedDataPointer& operator=(const HxSharedDataPointer& other) {
        if (other.d != d) {
            HxSharedDataPointer copy(other);
            swap(copy);
        }
        return *this;
    }
    HxSharedDataPointer& operator=(HxSharedDataPointer&& other) noexcept {
        HxSharedDataPointer moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~HxSharedDataPointer() { drop(); }

    // Replaces the record by `data` (heap-allocated, unshared, or null).
    void reset(T* data) {
        HxSharedDataPointer fresh(data);
        swap(fresh);
    }
    void swap(HxSharedDataPointer& other) noexcept {
        T* mine = d;
        d = other.d;
        other.d = mine;
    }

    const T* operator->() const { return d; }
    T* operator->() {
        detach();
        return d;
    }
    const T& operator*() const { return *d; }
    T& operator*() {
        detach();
        return *d;
    }
    const T* data() const { return d; }
    T* data() {
        detach();
        return d;
    }
    // The record without detaching, for reads from non-const code.
    const T* constData() const { return d; }
    // The record shared with every copy, for changes that all copies must see (an
    // ownership hand-over). Use with care: it does not detach.
    T* sharedData() const { return d; }
    bool isShared() const { return d != nullptr && d->ref.load(std::memory_order_acquire) > 1; }

    // Makes the record this handle's own.
    void detach() {
        if (isShared()) {
            T* copy = new T(*d);
            copy->ref.fetch_add(1, std::memory_order_relaxed);
            drop();
            d = copy;
        }
    }

  private:
    void drop() {
        if (d != nullptr && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete d;
        }
        d = nullptr;
    }

    T* d;
};

#endif  // VORNIX_HANDLES_HXSHAREDDATA_H
