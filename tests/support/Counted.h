// A reference-counted test object that counts its deaths.
#ifndef VORNIX_TESTS_SUPPORT_COUNTED_H
#define VORNIX_TESTS_SUPPORT_COUNTED_H

#include "vornix/util/VornixBase.h"

namespace vornix {
namespace testsupport {

// Adds one to *deaths when destroyed, so a test sees exactly when a policy freed it.
struct Counted : vornix::debug::VornixBase {
    explicit Counted(int* deaths_) : deaths(deaths_) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_COUNTED_H
