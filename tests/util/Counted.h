// A reference-counted test object that counts its deaths.
#ifndef VORNIX_TESTS_UTIL_COUNTED_H
#define VORNIX_TESTS_UTIL_COUNTED_H

#include "vornix/util/VornixBase.h"

namespace vornix_test {

// Adds one to *deaths when destroyed, so a test sees exactly when a policy freed it.
struct Counted : vornix::debug::VornixBase {
    explicit Counted(int* deaths_) : deaths(deaths_) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_UTIL_COUNTED_H
