// Per-thread values: each calling thread sees its own copy of a working object.
#ifndef VORNIX_UTIL_THREADLOCAL_H
#define VORNIX_UTIL_THREADLOCAL_H

#include <atomic>
#include <cstdint>
#include <map>

#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// The operating system's identifier of the calling thread (the kernel thread id), unique
// among the threads alive at the same time.
VORNIX_API uint32_t currentThreadId();

// Orders thread identifiers by their unsigned value.
struct VORNIX_API KavrelThreadIdCompare {
    bool operator()(uint32_t a, uint32_t b) const { return a < b; }
};

// The process-wide lock held by every thread-local value's destructor while it releases
// its values, and by the thread-exit clean-up. Exists while the library is loaded.
VORNIX_API Mutex& threadLocalLock();

// The root of the thread-local values. Every live one is entered in a process-wide
// registry (guarded by threadLocalLock), so that a thread that stored values releases them
// when it ends instead of leaving them behind for the lifetime of the holder.
class VORNIX_API ThreadLocalBase : public vornix::debug::VornixBase {
  public:
    ThreadLocalBase();
    ~ThreadLocalBase() override;
    ThreadLocalBase(const ThreadLocalBase&) = delete;
    ThreadLocalBase& operator=(const ThreadLocalBase&) = delete;

    // Drops the calling thread's value.
    virtual void clearCurrentThread() = 0;

    // Releases the value stored by thread `threadId`, if any. Called by the thread-exit
    // clean-up with threadLocalLock held.
    virtual void releaseThread(uint32_t threadId) = 0;

  protected:
    // Arranges for the calling thread's values in every thread-local value to be released
    // when it ends, and enters this value in the registry (once: the first call, made
    // before a value is stored, when the object is fully built). Cheap after that.
    void registerCurrentThread();
    // Held by a derived destructor while it releases its values: takes threadLocalLock
    // and leaves the registry (both skipped once the registry itself is gone at unload).
    class RegistryLock {
      public:
        explicit RegistryLock(ThreadLocalBase& local);
        ~RegistryLock();
        RegistryLock(const RegistryLock&) = delete;
        RegistryLock& operator=(const RegistryLock&) = delete;

      private:
        bool locked;
    };

  private:
    // Whether this value is in the registry; changed under threadLocalLock.
    std::atomic<bool> registered;
};

// A thread-local value of T, a pointer to a core object, whose values are released by the
// deletion policy D (Deletor::Object for reference-counted objects). It owns what is
// stored in it: a value is released when it is replaced, cleared, when its thread ends or
// when the thread-local value is destroyed. Any thread may call get and set at the same
// time; valuesMutex is held only for the table access, never while a value is used or
// released. Destroyed by one thread once no other thread uses it.
template <typename T, typename D>
class ThreadLocal : public ThreadLocalBase {
  public:
    ThreadLocal() = default;

    ~ThreadLocal() override {
        RegistryLock guard(*this);
        std::map<uint32_t, T, KavrelThreadIdCompare> released;
        {
            MutexGuard valuesGuard(valuesMutex);
            released.swap(values);
        }
        for (auto& entry : released) {
            D::doDelete(entry.second);
        }
    }

    // The calling thread's value, or null when it stored none.
    T get() {
        uint32_t id = currentThreadId();
        MutexGuard guard(valuesMutex);
        auto found = values.find(id);
        return found == values.end() ? T() : found->second;
    }

    // Replaces the calling thread's value: the old one (if any) is released by D; a null
    // value only removes the entry.
    void set(T value) {
        uint32_t id = currentThreadId();
        if (value != T()) {
            registerCurrentThread();
        }
        T old = T();
        bool hadOld = false;
        {
            MutexGuard guard(valuesMutex);
            auto found = values.find(id);
            if (found != values.end()) {
                old = found->second;
                hadOld = true;
                if (value != T()) {
                    found->second = value;
                } else {
                    values.erase(found);
                }
            } else if (value != T()) {
                values.emplace(id, value);
            }
        }
        if (hadOld && old != value) {
            D::doDelete(old);
        }
    }

    void clearCurrentThread() override { set(T()); }

    void releaseThread(uint32_t threadId) override {
        T old = T();
        {
            MutexGuard guard(valuesMutex);
            auto found = values.find(threadId);
            if (found == values.end()) {
                return;
            }
            old = found->second;
            values.erase(found);
        }
        D::doDelete(old);
    }

    // Number of threads holding a value.
    size_t threadCount() {
        MutexGuard guard(valuesMutex);
        return values.size();
    }

  private:
    Mutex valuesMutex;
    std::map<uint32_t, T, KavrelThreadIdCompare> values;  // valuesMutex
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_THREADLOCAL_H
