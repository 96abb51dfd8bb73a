// Obtaining a lock within a timeout.
#include "vornix/store/Lock.h"

#include <chrono>
#include <thread>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

bool VornixLock::obtainWithin(int64_t timeoutMs) {
    bool locked = tryObtain();
    // Whole intervals only: 2500 ms gives 2 sleeps and so 3 attempts, failing after about 2
    // seconds. A zero or negative timeout gives no sleep, and a failed first attempt throws at
    // once.
    int64_t maxSleeps = timeoutMs / LockPollIntervalMs;
    int64_t sleeps = 0;
    while (!locked) {
        if (sleeps >= maxSleeps) {
            throw KavrelError(ErrorIo, "Lock obtain timed out");
        }
        ++sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(LockPollIntervalMs));
        locked = tryObtain();
    }
    return true;
}

}  // namespace store
}  // namespace vornix
