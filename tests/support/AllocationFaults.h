// Allocations that fail on demand: the test binary's operator new refuses the nth
// allocation of a thread with std::bad_alloc.
#ifndef VORNIX_TESTS_SUPPORT_ALLOCATIONFAULTS_H
#define VORNIX_TESTS_SUPPORT_ALLOCATIONFAULTS_H

#include <cstdint>

namespace vornix {
namespace testsupport {

// Arms the calling thread: its nth allocation through operator new from now on (1 is the
// next one) throws std::bad_alloc, and the later ones succeed. n = 0 disarms. Other
// threads are never refused.
void failAllocationAt(int64_t n);
// Arms the calling thread as failAllocationAt does, except that every allocation from the
// nth on is refused, as when memory stays exhausted, until n = 0 disarms.
void failAllocationsFrom(int64_t n);
// Whether the armed refusal of the calling thread has fired since the last
// failAllocationAt or failAllocationsFrom.
bool allocationFaulted();

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_ALLOCATIONFAULTS_H
