// Test helpers: what a call throws, as an error number or a message.
#ifndef VORNIX_TESTS_SUPPORT_ERRORCAPTURE_H
#define VORNIX_TESTS_SUPPORT_ERRORCAPTURE_H

#include <cstdint>
#include <string>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace testing {

// The number of the KavrelError the call throws, or -1 when it returns.
template <typename Body>
int32_t errorOf(Body body) {
    try {
        body();
    } catch (const KavrelError& e) {
        return e.number();
    }
    return -1;
}

// The narrow message of the KavrelError the call throws, or "" when it returns.
template <typename Body>
std::string messageOf(Body body) {
    try {
        body();
    } catch (const KavrelError& e) {
        return e.narrowMessage();
    }
    return "";
}

}  // namespace testing
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_ERRORCAPTURE_H
