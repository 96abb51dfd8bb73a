// Thread identity, the registry of thread-local values and the thread-exit clean-up.
#include "vornix/util/ThreadLocal.h"

#include <atomic>
#include <pthread.h>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace vornix {
namespace util {

namespace {

// The kernel id never changes for a thread, so it is read once per thread; a forked child
// forgets the copy it inherited.
thread_local uint32_t cachedThreadId = 0;

void forgetThreadIdInChild() {
    cachedThreadId = 0;
}

struct Registry {
    Mutex lock;                       // threadLocalLock
    std::set<ThreadLocalBase*> live;  // lock
    static std::atomic<bool> alive;

    // Whether the registry has been destroyed (at unload): it is not built again then.
    static std::atomic<bool> gone;

    Registry() { alive.store(true); }
    ~Registry() {
        alive.store(false);
        gone.store(true);
    }
};

std::atomic<bool> Registry::alive{false};
std::atomic<bool> Registry::gone{false};

// Built on first use, so thread-local values made while the library loads find it ready.
Registry& registry() {
    static Registry instance;
    return instance;
}

// One per thread that stored a value: when the thread ends, its values are released in
// every thread-local value still alive.
struct ThreadExitHook {
    bool armed = false;

    ~ThreadExitHook() {
        if (!armed || !Registry::alive.load()) {
            return;
        }
        uint32_t id = currentThreadId();
        Registry& r = registry();
        MutexGuard guard(r.lock);
        // Releasing a value may destroy further thread-local values on this thread (the
        // lock is recursive), so walk a copy and skip those that have gone.
        std::vector<ThreadLocalBase*> snapshot(r.live.begin(), r.live.end());
        for (ThreadLocalBase* local : snapshot) {
            if (r.live.count(local) != 0) {
                local->releaseThread(id);
            }
        }
    }
};

thread_local ThreadExitHook exitHook;

}  // namespace

uint32_t currentThreadId() {
    if (cachedThreadId == 0) {
        static const bool forkHandlerInstalled =
            pthread_atfork(nullptr, nullptr, forgetThreadIdInChild) == 0;
        (void)forkHandlerInstalled;
        cachedThreadId = static_cast<uint32_t>(syscall(SYS_gettid));
    }
    return cachedThreadId;
}

Mutex& threadLocalLock() {
    return registry().lock;
}

// Not entered in the registry here: a thread ending meanwhile would call into the derived
// part before it exists. The first stored value enters it (registerCurrentThread).
ThreadLocalBase::ThreadLocalBase() : registered(false) {}

ThreadLocalBase::~ThreadLocalBase() {
    RegistryLock guard(*this);
}

void ThreadLocalBase::registerCurrentThread() {
    exitHook.armed = true;
    if (registered.load(std::memory_order_acquire) || Registry::gone.load()) {
        return;
    }
    Registry& r = registry();
    MutexGuard guard(r.lock);
    if (!registered.load(std::memory_order_relaxed)) {
        r.live.insert(this);
        registered.store(true, std::memory_order_release);
    }
}

ThreadLocalBase::RegistryLock::RegistryLock(ThreadLocalBase& local) : locked(false) {
    if (!Registry::alive.load()) {
        return;
    }
    Registry& r = registry();
    r.lock.lock();
    locked = true;
    if (local.registered.load(std::memory_order_relaxed)) {
        r.live.erase(&local);
        local.registered.store(false, std::memory_order_relaxed);
    }
}

ThreadLocalBase::RegistryLock::~RegistryLock() {
    if (locked) {
        registry().lock.unlock();
    }
}

}  // namespace util
}  // namespace vornix
