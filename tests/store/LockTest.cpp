// Obtaining locks within a timeout, and running work under a lock.
#include "vornix/store/Lock.h"

#include <gtest/gtest.h>
#include <string>

#include "support/ExpectError.h"

namespace vornix {
namespace store {
namespace {

// A lock that is free only from a given attempt on, and counts what is done to it.
class ScriptedLock : public VornixLock {
  public:
    // A freeFromAttempt_ of 1 makes the lock free at once, 2 makes the first attempt fail, and 0
    // or less makes it never free.
    explicit ScriptedLock(int32_t freeFromAttempt_) : freeFromAttempt(freeFromAttempt_) {}

    // Counts the attempt before deciding, so attempts are numbered from 1. The count is never
    // reset, so a lock that has been free once is free again after each release.
    bool tryObtain() override {
        ++attempts;
        if (held || freeFromAttempt <= 0 || attempts < freeFromAttempt) {
            return false;
        }
        held = true;
        return true;
    }
    void release() override {
        ++releases;
        held = false;
    }
    bool isLocked() override { return held; }
    std::u16string toString() const override { return u"ScriptedLock"; }

    int32_t freeFromAttempt;
    int32_t attempts = 0;
    int32_t releases = 0;
    bool held = false;
};

TEST(LockTest, TimeoutsBelowOnePollMakeASingleAttempt) {
    // Zero, a part of one interval and a negative timeout must each still try once, and then fail
    // rather than wait or loop.
    for (int64_t timeout : {int64_t{0}, int64_t{999}, int64_t{-5000}}) {
        SCOPED_TRACE(timeout);
        ScriptedLock lock(0);
        VORNIX_EXPECT_ERROR(lock.obtainWithin(timeout), ErrorIo, "Lock obtain timed out");
        EXPECT_EQ(lock.attempts, 1);
    }
}

TEST(LockTest, EachPollIntervalAddsOneAttempt) {
    ScriptedLock lock(2);
    EXPECT_TRUE(lock.obtainWithin(1000));
    EXPECT_EQ(lock.attempts, 2);
    EXPECT_TRUE(lock.held);

    // 1999 is one whole interval of 1000 and an unfinished one, so it allows two attempts, not
    // three.
    ScriptedLock never(0);
    VORNIX_EXPECT_ERROR(never.obtainWithin(1999), ErrorIo, "Lock obtain timed out");
    EXPECT_EQ(never.attempts, 2);
}

template <typename T>
class ScriptedWork : public VornixLockWith<T> {
  public:
    ScriptedWork(VornixLock* lock_, bool fails_, T value_)
        : VornixLockWith<T>(lock_, 0), fails(fails_), value(value_) {}
    bool ranLocked = false;

  protected:
    T body() override {
        // Taken inside the body, since runLocked has already released the lock when the test
        // looks. The name needs this-> because the base class depends on T.
        ranLocked = this->lock->isLocked();
        if (fails) {
            throw KavrelError(ErrorRuntime, "body failed");
        }
        return value;
    }

  private:
    bool fails;
    T value;
};

class VoidWork : public VornixLockWith<void> {
  public:
    explicit VoidWork(VornixLock* lock_) : VornixLockWith<void>(lock_, 0) {}
    int32_t runs = 0;

  protected:
    void body() override { ++runs; }
};

TEST(LockTest, RunLockedReleasesAfterTheBodyWhetherOrNotItFails) {
    ScriptedLock lock(1);
    ScriptedWork<int32_t> good(&lock, false, 42);
    EXPECT_EQ(good.runLocked(), 42);
    EXPECT_TRUE(good.ranLocked);
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(lock.releases, 1);

    ScriptedWork<int32_t> bad(&lock, true, 0);
    // The error must reach the caller unchanged, and the second release shows that the lock was
    // given back on the way out.
    VORNIX_EXPECT_ERROR(bad.runLocked(), ErrorRuntime, "body failed");
    EXPECT_TRUE(bad.ranLocked);
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(lock.releases, 2);

    VoidWork work(&lock);
    work.runLocked();
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(lock.releases, 3);
}

TEST(LockTest, RunLockedDoesNothingWithALockItCouldNotObtain) {
    ScriptedLock lock(0);
    VoidWork work(&lock);
    VORNIX_EXPECT_ERROR(work.runLocked(), ErrorIo, "Lock obtain timed out");
    EXPECT_EQ(work.runs, 0);
    // A release here would free a lock that some other holder still has.
    EXPECT_EQ(lock.releases, 0);
}

}  // namespace
}  // namespace store
}  // namespace vornix
