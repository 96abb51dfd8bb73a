// Assertions on the KavrelError a statement throws, and what a call throws as a value.
#ifndef VORNIX_TESTS_SUPPORT_EXPECTERROR_H
#define VORNIX_TESTS_SUPPORT_EXPECTERROR_H

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "vornix/util/KavrelError.h"

// Expects `statement` to throw a KavrelError with `expectedNumber`; when `expectedMessage`
// is not null, the narrow message must equal it.
#define VORNIX_EXPECT_ERROR(statement, expectedNumber, expectedMessage)                       \
    do {                                                                                      \
        bool vornixThrew = false;                                                             \
        try {                                                                                 \
            statement;                                                                        \
        } catch (const KavrelError& vornixError) {                                            \
            vornixThrew = true;                                                               \
            EXPECT_EQ(vornixError.number(), (expectedNumber)) << vornixError.narrowMessage(); \
            const char* vornixExpected = (expectedMessage);                                   \
            if (vornixExpected != nullptr) {                                                  \
                EXPECT_EQ(std::string(vornixError.narrowMessage()), vornixExpected);          \
            }                                                                                 \
        }                                                                                     \
        EXPECT_TRUE(vornixThrew) << "no KavrelError from " #statement;                        \
    } while (0)

namespace vornix {
namespace testsupport {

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

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_EXPECTERROR_H
