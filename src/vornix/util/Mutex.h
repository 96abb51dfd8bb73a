// The recursive mutex and the scoped guard through which every lock is taken.
#ifndef VORNIX_UTIL_MUTEX_H
#define VORNIX_UTIL_MUTEX_H

#include <mutex>

#include "vornix/util/Export.h"

namespace vornix {
namespace util {

// A recursive mutual-exclusion object. A thread that holds it may lock it again; other
// threads get it once the holder unlocked it as often as it locked it. Not copyable.
class VORNIX_API Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { impl.lock(); }
    void unlock() { impl.unlock(); }

  private:
    std::recursive_mutex impl;
};

// Holds one Mutex for its own lifetime, also when an exception leaves the block.
class VORNIX_API MutexGuard {
  public:
    explicit MutexGuard(Mutex& mutex_) : mutex(mutex_) { mutex.lock(); }
    ~MutexGuard() { mutex.unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

  private:
    Mutex& mutex;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_MUTEX_H
