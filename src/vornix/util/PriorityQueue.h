// The bounded heap-ordered priority queue behind every selection of the best n elements.
#ifndef VORNIX_UTIL_PRIORITYQUEUE_H
#define VORNIX_UTIL_PRIORITYQUEUE_H

#include <cstddef>
#include <cstdint>

#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// A min-heap of at most maxSize elements of T (a pointer type), least first by lessThan.
// Elements live in heap slots 1 to size(); slot 0 is unused. When deleteOnClear is set the
// queue owns its elements: clear(), the destructor and a replacing insert() apply the
// deletion policy D to them. A subclass defines lessThan and calls initialize() before
// use. Used by one thread at a time; not copyable.
template <typename T, typename D = Deletor::Dummy>
class PriorityQueue : public vornix::debug::VornixBase {
  public:
    ~PriorityQueue() override {
        clear();
        delete[] heap;
    }
    PriorityQueue(const PriorityQueue&) = delete;
    PriorityQueue& operator=(const PriorityQueue&) = delete;

    // Adds `element`. Throws KavrelError ErrorOutOfBounds "add is out of bounds" when the
    // queue already holds maxSize elements.
    void put(T element) {
        if (elementCount >= maxSize) {
            throw KavrelError(ErrorOutOfBounds, "add is out of bounds");
        }
        heap[++elementCount] = element;
        upHeap();
    }

    // Adds `element` when there is room, or when it is not less than the top, which it then
    // replaces (the old top is deleted when deleteOnClear is set). Returns false when the
    // element was not taken; the caller keeps it.
    bool insert(T element) {
        if (elementCount < maxSize) {
            put(element);
            return true;
        }
        if (elementCount > 0 && !lessThan(element, heap[1])) {
            if (deleteOnClear) {
                D::doDelete(heap[1]);
            }
            heap[1] = element;
            downHeap();
            return true;
        }
        return false;
    }

    // The least element, or null when the queue is empty.
    T top() const { return elementCount > 0 ? heap[1] : T(); }

    // Removes and returns the least element (null when empty). The caller owns it.
    T pop() {
        if (elementCount == 0) {
            return T();
        }
        T result = heap[1];
        heap[1] = heap[elementCount];
        heap[elementCount] = T();
        --elementCount;
        downHeap();
        return result;
    }

    // Restores the order after the caller changed the top element in place.
    void adjustTop() { downHeap(); }

    int32_t size() const { return elementCount; }

    // Removes every element, deleting them when deleteOnClear is set.
    void clear() {
        for (int32_t i = 1; i <= elementCount; ++i) {
            if (deleteOnClear) {
                D::doDelete(heap[i]);
            }
            heap[i] = T();
        }
        elementCount = 0;
    }

  protected:
    PriorityQueue() : heap(nullptr), elementCount(0), maxSize(0), deleteOnClear(false) {}

    // True when `a` orders before `b`.
    virtual bool lessThan(T a, T b) = 0;

    // Allocates room for maxSize_ elements (negative counts as 0); the queue is empty.
    void initialize(int32_t maxSize_, bool deleteOnClear_) {
        clear();
        delete[] heap;
        heap = nullptr;
        maxSize = maxSize_ < 0 ? 0 : maxSize_;
        deleteOnClear = deleteOnClear_;
        heap = new T[static_cast<size_t>(maxSize) + 1]();
        elementCount = 0;
    }

    // The element in heap slot `slot` (1 to size()).
    T getHeapElement(int32_t slot) const { return heap[slot]; }

  private:
    void upHeap() {
        int32_t i = elementCount;
        T node = heap[i];
        int32_t j = i >> 1;
        while (j > 0 && lessThan(node, heap[j])) {
            heap[i] = heap[j];
            i = j;
            j = j >> 1;
        }
        heap[i] = node;
    }

    // Ties go to the left child.
    void downHeap() {
        // elementCount never exceeds maxSize; saying so keeps the compiler's bounds
        // analysis from seeing slots past the heap.
        const int32_t last = elementCount < maxSize ? elementCount : maxSize;
        if (last == 0) {
            return;
        }
        int32_t i = 1;
        T node = heap[i];
        int32_t j = i << 1;
        int32_t k = j + 1;
        if (k <= last && lessThan(heap[k], heap[j])) {
            j = k;
        }
        while (j <= last && lessThan(heap[j], node)) {
            heap[i] = heap[j];
            i = j;
            j = i << 1;
            k = j + 1;
            if (k <= last && lessThan(heap[k], heap[j])) {
                j = k;
            }
        }
        heap[i] = node;
    }

    T* heap;
    int32_t elementCount;
    int32_t maxSize;
    bool deleteOnClear;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_PRIORITYQUEUE_H
