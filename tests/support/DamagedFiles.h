// Test helpers: run a reading step over every truncation and every one-byte change of a
// small file, expecting a clean KavrelError or a finished call, never a crash.
#ifndef VORNIX_TESTS_SUPPORT_DAMAGEDFILES_H
#define VORNIX_TESTS_SUPPORT_DAMAGEDFILES_H

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace testsupport {

// Runs `readAll` over every proper prefix of `bytes` (`readAll` puts the damaged
// file in place and reads it) and checks that each run either
// finishes or throws a KavrelError numbered 1 or 3.
inline void expectTruncationsFailCleanly(
    const std::vector<uint8_t>& bytes,
    const std::function<void(const std::vector<uint8_t>&)>& readAll) {
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE("truncated to " + std::to_string(length) + " bytes");
        std::vector<uint8_t> prefix(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(length));
        try {
            readAll(prefix);
        } catch (const KavrelError& e) {
            EXPECT_TRUE(e.number() == ErrorIo || e.number() == ErrorRuntime)
                << e.number() << ": " << e.narrowMessage();
        }
    }
}

// Runs `readAll` over every copy of `bytes` with one byte changed to each of a few values;
// each run must finish or throw a KavrelError (any number), never crash.
inline void expectByteChangesFailCleanly(
    const std::vector<uint8_t>& bytes,
    const std::function<void(const std::vector<uint8_t>&)>& readAll) {
    const uint8_t replacements[] = {0x00, 0x7F, 0x80, 0xFF};
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t value : replacements) {
            if (bytes[at] == value) {
                continue;
            }
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            std::vector<uint8_t> changed = bytes;
            changed[at] = value;
            try {
                readAll(changed);
            } catch (const KavrelError&) {
                // A clean failure is fine.
            }
        }
    }
}

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_DAMAGEDFILES_H
