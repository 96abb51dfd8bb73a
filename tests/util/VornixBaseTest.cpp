// The reference count shared by threads that hold no common lock.
#include "vornix/util/VornixBase.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "support/Counted.h"

using vornix::testsupport::Counted;

// Both tests share one Counted object between threads that meet only in its reference count, and
// look at `deaths` after the joins. In the first, addRef and releaseRef are paired while the test
// keeps its own reference, so the count must return to 1. In the second, the threads own all the
// references between them, and whichever releases last must free the object.
TEST(VornixBaseTest, CountStaysExactUnderConcurrentHolders) {
    int deaths = 0;
    Counted* object = new Counted(&deaths);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->addRef();
                Counted* held = object;
                vornix::releaseRef(held);  // never the last reference
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(deaths, 0);
    vornix::releaseRef(object);
    EXPECT_EQ(deaths, 1);
}

TEST(VornixBaseTest, LastOfManyConcurrentReleasesFreesOnce) {
    int deaths = 0;
    Counted* object = new Counted(&deaths);
    const int holders = 16;
    // Starts at 1 because the new object already carries one reference: 15 calls make 16, one per
    // thread.
    for (int i = 1; i < holders; ++i) {
        object->addRef();
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < holders; ++t) {
        threads.emplace_back([object] {
            Counted* held = object;
            vornix::releaseRef(held);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(deaths, 1);
}
