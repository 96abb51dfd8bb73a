// Per-thread values, thread identity, and the recursive mutex with its guard.
#include "vornix/util/ThreadLocal.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vornix/util/Equators.h"
#include "vornix/util/Mutex.h"

using namespace vornix::util;

namespace {

// Counts its deaths, so a test sees exactly when the policy released it.
struct Tracked : vornix::debug::VornixBase {
    explicit Tracked(std::atomic<int>* deaths_) : deaths(deaths_) {}
    ~Tracked() override { ++*deaths; }
    std::atomic<int>* deaths;
};

using TrackedLocal = ThreadLocal<Tracked*, Deletor::Object>;

// Runs `body` on a new thread and waits for it to end.
template <typename F>
void onOtherThread(F body) {
    std::thread t(body);
    t.join();
}

}  // namespace

TEST(ThreadLocalTest, EachThreadSeesOnlyItsOwnValue) {
    std::atomic<int> deaths{0};
    TrackedLocal local;
    EXPECT_EQ(local.get(), nullptr);
    Tracked* mine = new Tracked(&deaths);
    local.set(mine);
    EXPECT_EQ(local.get(), mine);

    Tracked* seenThere = mine;
    Tracked* theirs = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool stored = false;
    bool checked = false;
    std::thread other([&] {
        seenThere = local.get();
        theirs = new Tracked(&deaths);
        local.set(theirs);
        {
            std::unique_lock<std::mutex> lock(m);
            stored = true;
            cv.notify_all();
            cv.wait(lock, [&] { return checked; });
        }
        EXPECT_EQ(local.get(), theirs);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stored; });
        EXPECT_EQ(local.get(), mine);  // the other thread's value is not ours
        EXPECT_EQ(local.threadCount(), 2u);
        checked = true;
        cv.notify_all();
    }
    other.join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(local.get(), mine);
}

TEST(ThreadLocalTest, SetReleasesTheReplacedValueAndNullOnlyClears) {
    std::atomic<int> deaths{0};
    TrackedLocal local;
    Tracked* v = new Tracked(&deaths);
    v->addRef();  // the test keeps a reference to watch the count
    local.set(v);
    Tracked* w = new Tracked(&deaths);
    local.set(w);
    EXPECT_EQ(v->getRefCount(), 1);  // released once by the replacement
    EXPECT_EQ(local.get(), w);
    local.set(w);  // storing the same value again must not free it
    EXPECT_EQ(local.get(), w);
    EXPECT_EQ(deaths.load(), 0);
    local.set(nullptr);
    EXPECT_EQ(deaths.load(), 1);  // w went
    EXPECT_EQ(local.get(), nullptr);
    local.set(v);
    local.clearCurrentThread();
    EXPECT_EQ(deaths.load(), 2);  // v went at its last reference
    EXPECT_EQ(local.threadCount(), 0u);
}

TEST(ThreadLocalTest, ClearingOneThreadLeavesTheOthers) {
    std::atomic<int> deaths{0};
    TrackedLocal local;
    local.set(new Tracked(&deaths));
    std::mutex m;
    std::condition_variable cv;
    int phase = 0;
    std::thread other([&] {
        local.set(new Tracked(&deaths));
        std::unique_lock<std::mutex> lock(m);
        phase = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return phase == 2; });
        EXPECT_NE(local.get(), nullptr);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return phase == 1; });
    }
    local.set(nullptr);
    EXPECT_EQ(deaths.load(), 1);
    EXPECT_EQ(local.threadCount(), 1u);
    {
        std::unique_lock<std::mutex> lock(m);
        phase = 2;
        cv.notify_all();
    }
    other.join();
}

TEST(ThreadLocalTest, ValueIsReleasedWhenItsThreadEnds) {
    std::atomic<int> deaths{0};
    TrackedLocal local;
    TrackedLocal second;
    local.set(new Tracked(&deaths));
    onOtherThread([&] {
        local.set(new Tracked(&deaths));
        second.set(new Tracked(&deaths));
    });
    EXPECT_EQ(deaths.load(), 2);  // both of the ended thread's values
    EXPECT_EQ(local.threadCount(), 1u);
    EXPECT_EQ(second.threadCount(), 0u);
    EXPECT_NE(local.get(), nullptr);  // ours stays
}

TEST(ThreadLocalTest, DestroyingReleasesTheValuesOfEveryThread) {
    std::atomic<int> deaths{0};
    std::mutex m;
    std::condition_variable cv;
    int stored = 0;
    bool destroyed = false;
    auto* local = new TrackedLocal;
    local->set(new Tracked(&deaths));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            local->set(new Tracked(&deaths));
            std::unique_lock<std::mutex> lock(m);
            ++stored;
            cv.notify_all();
            // Stay alive until the holder is gone; ending then releases nothing twice.
            cv.wait(lock, [&] { return destroyed; });
        });
    }
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stored == 4; });
    }
    delete local;
    EXPECT_EQ(deaths.load(), 5);
    {
        std::unique_lock<std::mutex> lock(m);
        destroyed = true;
        cv.notify_all();
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(deaths.load(), 5);
}

TEST(ThreadLocalTest, ManyThreadsGetOrCreateTheirOwnCopy) {
    std::atomic<int> deaths{0};
    std::atomic<int> created{0};
    std::atomic<int> wrong{0};
    TrackedLocal local;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            Tracked* first = nullptr;
            for (int round = 0; round < 500; ++round) {
                Tracked* v = local.get();
                if (v == nullptr) {
                    v = new Tracked(&deaths);
                    ++created;
                    local.set(v);
                }
                if (first == nullptr) {
                    first = v;
                } else if (v != first) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(created.load(), 8);
    EXPECT_EQ(deaths.load(), 8);  // every ended thread's copy was released
}

TEST(ThreadLocalTest, ThreadIdIsTheKernelIdAndDistinctAmongLiveThreads) {
    EXPECT_EQ(currentThreadId(), static_cast<uint32_t>(syscall(SYS_gettid)));
    EXPECT_EQ(currentThreadId(), currentThreadId());
    std::mutex m;
    std::condition_variable cv;
    std::set<uint32_t> ids;
    int arrived = 0;
    std::vector<std::thread> threads;
    const int count = 6;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            uint32_t id = currentThreadId();
            EXPECT_EQ(id, static_cast<uint32_t>(syscall(SYS_gettid)));
            std::unique_lock<std::mutex> lock(m);
            ids.insert(id);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == count; });  // all alive together
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    ids.insert(currentThreadId());
    EXPECT_EQ(ids.size(), static_cast<size_t>(count + 1));
}

TEST(MutexTest, HolderRelocksAndOthersWaitForTheLastUnlock) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();  // the holder locks again without blocking
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        MutexGuard guard(mutex);
        acquired = true;
    });
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());  // one lock is still held
    mutex.unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(MutexTest, GuardUnlocksWhenAnExceptionLeavesTheBlock) {
    Mutex mutex;
    try {
        MutexGuard guard(mutex);
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        MutexGuard guard(mutex);
        acquired = true;
    });
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(ThreadLocalTest, ProcessWideValueDestroyedAtExitIsHarmless) {
    EXPECT_EXIT(
        {
            static std::atomic<int> deaths{0};
            static TrackedLocal* early = nullptr;
            struct Owner {
                ~Owner() { delete early; }
            };
            static Owner owner;  // destroyed after the registry it registered with
            early = new TrackedLocal;
            early->set(new Tracked(&deaths));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Thread-local values made and destroyed while threads that stored values end: an ending
// thread never reaches one that is half built (the thread build reports a race on its
// virtual table and mutex when the constructor enters it in the registry).
TEST(ThreadLocalTest, ValuesMadeWhileOtherThreadsEndAreNeverSeenHalfBuilt) {
    std::atomic<int> deaths{0};
    std::atomic<bool> done{false};
    TrackedLocal shared;
    // Threads that stored a value end one after another while values are being made.
    std::thread ender([&] {
        for (int i = 0; i < 300; ++i) {
            std::thread([&] { shared.set(new Tracked(&deaths)); }).join();
        }
        done.store(true);
    });
    int made = 0;
    while (!done.load()) {
        TrackedLocal local;
        local.set(new Tracked(&deaths));
        ++made;
    }
    ender.join();
    EXPECT_EQ(deaths.load(), made + 300);
}
