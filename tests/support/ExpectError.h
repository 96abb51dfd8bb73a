// Assertions on the KavrelError a statement throws.
#ifndef VORNIX_TESTS_SUPPORT_EXPECTERROR_H
#define VORNIX_TESTS_SUPPORT_EXPECTERROR_H

#include <gtest/gtest.h>
#include <string>

#include "vornix/util/KavrelError.h"

// Expects `statement` to throw a KavrelError with `expectedNumber`; when `expectedMessage`
// is not null,
// the narrow message must equal it.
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

#endif  // VORNIX_TESTS_SUPPORT_EXPECTERROR_H
