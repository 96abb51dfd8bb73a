// The top-n heap of scored documents.
#include "vornix/search/HitQueue.h"

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace search {

HitQueue::HitQueue(int32_t capacity_)
    : heap(nullptr), capacity(capacity_ < 0 ? 0 : capacity_), count(0) {
    // One slot more than the capacity, because slot 0 stays unused: the root is slot 1 and the
    // children of slot i are 2i and 2i + 1, so a parent index of 0 means the root was passed.
    heap = new ScoredDoc[static_cast<size_t>(capacity) + 1];
}

HitQueue::~HitQueue() {
    delete[] heap;
}

void HitQueue::push(const ScoredDoc& scoredDoc) {
    if (count >= capacity) {
        throw KavrelError(ErrorOutOfBounds, "add is out of bounds");
    }
    heap[++count] = scoredDoc;
    upHeap();
}

bool HitQueue::offer(const ScoredDoc& scoredDoc) {
    if (count < capacity) {
        push(scoredDoc);
        return true;
    }
    // An entry equal to the top also replaces it. With capacity 0 the test on count keeps heap[1]
    // from being read, and the entry is refused.
    if (count > 0 && !lessThan(scoredDoc, heap[1])) {
        heap[1] = scoredDoc;
        downHeap();
        return true;
    }
    return false;
}

const ScoredDoc& HitQueue::top() const {
    if (count == 0) {
        throw KavrelError(ErrorOutOfBounds, "Attempted to access empty hitqueue::top");
    }
    return heap[1];
}

ScoredDoc HitQueue::pop() {
    if (count == 0) {
        throw KavrelError(ErrorOutOfBounds, "Attempted to access empty hitqueue::top");
    }
    ScoredDoc result = heap[1];
    // The last entry fills the hole at the root and then sinks. When it was the only entry,
    // downHeap() finds count at 0 and returns.
    heap[1] = heap[count];
    --count;
    downHeap();
    return result;
}

void HitQueue::upHeap() {
    int32_t i = count;
    ScoredDoc node = heap[i];
    int32_t parent = i >> 1;
    while (parent > 0 && lessThan(node, heap[parent])) {
        heap[i] = heap[parent];
        i = parent;
        parent = i >> 1;
    }
    heap[i] = node;
}

void HitQueue::downHeap() {
    if (count == 0) {
        return;
    }
    int32_t i = 1;
    ScoredDoc node = heap[i];
    int32_t child = i << 1;
    // Picks the lesser of the two children, so that the one moved up may stand above its sibling.
    if (child + 1 <= count && lessThan(heap[child + 1], heap[child])) {
        ++child;
    }
    while (child <= count && lessThan(heap[child], node)) {
        heap[i] = heap[child];
        i = child;
        child = i << 1;
        if (child + 1 <= count && lessThan(heap[child + 1], heap[child])) {
            ++child;
        }
    }
    heap[i] = node;
}

}  // namespace search
}  // namespace vornix
