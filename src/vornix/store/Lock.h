// Locks between writers, and the wrapper that runs a piece of work while one is held.
#ifndef VORNIX_STORE_LOCK_H
#define VORNIX_STORE_LOCK_H

#include <cstdint>
#include <string>
#include <type_traits>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {

// A named lock of a directory. The lock itself is the existence of a lock file; the object
// holds no state, so two objects for one name see the same lock, across processes too.
// Made by Directory::makeLock; the caller owns one reference.
class VORNIX_API VornixLock : public vornix::debug::VornixBase {
  public:
    // Poll interval of obtainWithin, in milliseconds.
    static constexpr int64_t LockPollIntervalMs = 1000;

    VornixLock() = default;
    VornixLock(const VornixLock&) = delete;
    VornixLock& operator=(const VornixLock&) = delete;
    ~VornixLock() override = default;

    // One attempt to take the lock; true when this call took it.
    virtual bool tryObtain() = 0;
    // Frees the lock.
    virtual void release() = 0;
    // Whether anyone holds the lock.
    virtual bool isLocked() = 0;
    virtual std::u16string toString() const = 0;

    // Tries at once, then once after every LockPollIntervalMs until timeoutMs has passed:
    // a timeout below the interval means a single attempt, n intervals mean n + 1 attempts.
    // Returns true once the lock is taken; throws ErrorIo "Lock obtain timed out" when it
    // never was. Sleeps in the calling thread.
    bool obtainWithin(int64_t timeoutMs);
};

// Runs body() while a lock is held: runLocked obtains the lock within lockTimeout
// milliseconds, runs the body and releases the lock, also when the body fails (the body's
// failure is passed on after the release). A lock that could not be obtained is not
// released and the body does not run. T is the body's result (void for none). The lock
// is not owned. Not shared between threads.
template <typename T>
class VornixLockWith {
  public:
    VornixLockWith(VornixLock* lock_, int64_t lockTimeout_)
        : lock(lock_), lockTimeout(lockTimeout_) {}
    VornixLockWith(const VornixLockWith&) = delete;
    VornixLockWith& operator=(const VornixLockWith&) = delete;
    virtual ~VornixLockWith() = default;

    // Throws what obtainWithin, body() or the release throw; a failing body's error wins
    // over a failing release.
    T runLocked() {
        lock->obtainWithin(lockTimeout);
        if constexpr (std::is_void_v<T>) {
            runBody();
            lock->release();
        } else {
            T result = runBody();
            lock->release();
            return result;
        }
    }

  protected:
    virtual T body() = 0;

    VornixLock* lock;
    int64_t lockTimeout;

  private:
    T runBody() {
        try {
            return body();
        } catch (...) {
            try {
                lock->release();
            } catch (...) {
                // The body's failure is the one the caller needs to see.
            }
            throw;
        }
    }
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_LOCK_H
