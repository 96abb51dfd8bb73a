// The test binary's operator new and delete, over malloc and free, with refusals on demand.
#include "support/AllocationFaults.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vornix {
namespace testsupport {
namespace {

// Allocations of this thread left before the refusal; 0 when none is armed.
thread_local int64_t allocationsLeft = 0;
thread_local bool refused = false;
// Whether the allocations after the refused one are refused too.
thread_local bool refusingAll = false;
#if defined(__SANITIZE_ADDRESS__)
// Whether the leak checker ignores this thread's allocations (while armed).
thread_local bool leaksIgnored = false;
#endif

void* allocate(std::size_t size) {
    if ((allocationsLeft > 0 && --allocationsLeft == 0) || (refused && refusingAll)) {
        refused = true;
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void failAllocationAt(int64_t n) {
#if defined(__SANITIZE_ADDRESS__)
    // What a refused allocation strands while armed is not reported as a leak: the faults
    // these tests look for are lost documents and hangs.
    if (n > 0 && !leaksIgnored) {
        __lsan_disable();
        leaksIgnored = true;
    } else if (n <= 0 && leaksIgnored) {
        __lsan_enable();
        leaksIgnored = false;
    }
#endif
    allocationsLeft = n < 0 ? 0 : n;
    refused = false;
    refusingAll = false;
}

void failAllocationsFrom(int64_t n) {
    failAllocationAt(n);
    refusingAll = n > 0;
}

bool allocationFaulted() {
    return refused;
}

}  // namespace testsupport
}  // namespace vornix

void* operator new(std::size_t size) {
    return vornix::testsupport::allocate(size);
}

void* operator new[](std::size_t size) {
    return vornix::testsupport::allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vornix::testsupport::allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vornix::testsupport::allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
