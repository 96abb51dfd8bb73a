// The intern table: identity while an entry lives, counts, and use from many threads.
#include "vornix/util/Intern.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace vornix::util;

TEST(InternTest, EmptyAndNullTextsLeaveTheTableAlone) {
    size_t before = internTableSize();
    EXPECT_EQ(internText(u""), blankString);
    std::u16string empty;
    EXPECT_EQ(internText(empty.c_str()), blankString);
    EXPECT_EQ(internText(nullptr), nullptr);
    EXPECT_EQ(internTableSize(), before);
    EXPECT_FALSE(uninternText(u""));
    EXPECT_FALSE(uninternText(blankString));
    EXPECT_FALSE(uninternText(nullptr));
    EXPECT_EQ(blankString[0], 0);
}

TEST(InternTest, EqualContentSharesOneCopyUntilTheLastUnintern) {
    size_t before = internTableSize();
    std::u16string first = u"intern-test-field";
    std::u16string second = first;  // equal content at another address
    const TCHAR* a = internText(first.c_str());
    const TCHAR* b = internText(second.c_str());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, first.c_str());
    EXPECT_EQ(std::u16string(a), first);
    EXPECT_EQ(internedCount(first.c_str()), 2);
    EXPECT_EQ(internTableSize(), before + 1);

    EXPECT_FALSE(uninternText(b));
    EXPECT_EQ(internedCount(first.c_str()), 1);
    EXPECT_EQ(internText(first.c_str()), a);  // still the same copy while the entry lives
    EXPECT_FALSE(uninternText(first.c_str()));
    EXPECT_TRUE(uninternText(second.c_str()));  // any text of equal content releases it
    EXPECT_EQ(internedCount(first.c_str()), 0);
    EXPECT_EQ(internTableSize(), before);
    EXPECT_FALSE(uninternText(first.c_str()));  // absent now

    const TCHAR* again = internText(first.c_str());
    EXPECT_EQ(std::u16string(again), first);
    EXPECT_EQ(internedCount(first.c_str()), 1);
    EXPECT_TRUE(uninternText(again));
}

// A holder of an interned name takes and gives back further internings of it without the
// table; the counts are the table's all the same, and the last one removes the entry.
TEST(InternTest, HoldersOfANameInternItAgainAndGiveItBack) {
    size_t before = internTableSize();
    std::u16string text = u"intern-again-field";
    const TCHAR* name = internText(text.c_str());
    EXPECT_EQ(internAgain(name), name);
    EXPECT_EQ(internAgain(name), name);
    EXPECT_EQ(internedCount(text.c_str()), 3);
    EXPECT_FALSE(uninternName(name));
    EXPECT_FALSE(uninternText(text.c_str()));  // either way gives one back
    EXPECT_EQ(internedCount(text.c_str()), 1);
    EXPECT_EQ(internText(text.c_str()), name);
    EXPECT_FALSE(uninternName(name));
    EXPECT_TRUE(uninternName(name));
    EXPECT_EQ(internedCount(text.c_str()), 0);
    EXPECT_EQ(internTableSize(), before);

    EXPECT_EQ(internAgain(nullptr), nullptr);
    EXPECT_EQ(internAgain(blankString), blankString);
    EXPECT_FALSE(uninternName(nullptr));
    EXPECT_FALSE(uninternName(blankString));
    EXPECT_EQ(internTableSize(), before);
}

TEST(InternTest, DistinctContentGetsDistinctEntries) {
    const TCHAR* a = internText(u"intern-a");
    const TCHAR* b = internText(u"intern-b");
    const TCHAR* prefix = internText(u"intern");
    EXPECT_NE(a, b);
    EXPECT_NE(a, prefix);
    EXPECT_EQ(std::u16string(prefix), u"intern");
    EXPECT_TRUE(uninternText(a));
    EXPECT_TRUE(uninternText(b));
    EXPECT_TRUE(uninternText(prefix));
}

TEST(InternTest, ThreadsInterningTheSameNamesAgree) {
    size_t before = internTableSize();
    // Names no other test or library table holds, so that the counts below are this test's.
    const std::u16string names[] = {u"intern-title", u"intern-body", u"intern-path", u"intern-id"};
    // One holder keeps each entry alive, so every thread must see that same copy.
    std::vector<const TCHAR*> held;
    for (const auto& name : names) {
        held.push_back(internText(name.c_str()));
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                size_t i = static_cast<size_t>(round + t) % 4;
                std::u16string local = names[i];
                const TCHAR* p = internText(local.c_str());
                if (p != held[i]) {
                    ++mismatches[static_cast<size_t>(t)];
                }
                // Another interning taken and given back through the copy held.
                if (internAgain(p) != p || uninternName(p)) {
                    ++mismatches[static_cast<size_t>(t)];
                }
                uninternText(p);
                // Names nobody else holds come and go.
                std::u16string own = u"thread-" + std::u16string(1, static_cast<TCHAR>(u'a' + t));
                const TCHAR* q = internText(own.c_str());
                if (!uninternText(q)) {
                    ++mismatches[static_cast<size_t>(t)];
                }
                // One name nobody holds, interned and given back by every thread at once:
                // its entry is removed and made again while others look it up, and each
                // copy handed out must still hold the name.
                const TCHAR* shared = internText(u"intern-shared");
                if (std::u16string(shared) != u"intern-shared") {
                    ++mismatches[static_cast<size_t>(t)];
                }
                // Given back first through the copy: the second interning keeps it.
                const TCHAR* again = internAgain(shared);
                uninternName(shared);
                if (std::u16string(again) != u"intern-shared") {
                    ++mismatches[static_cast<size_t>(t)];
                }
                uninternName(again);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << t;
    }
    EXPECT_EQ(internedCount(u"intern-shared"), 0);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(internedCount(names[i].c_str()), 1);
        EXPECT_TRUE(uninternText(held[i]));
    }
    EXPECT_EQ(internTableSize(), before);
}

namespace {

// A process-wide holder made before the table's first use, like a shared cache built while
// the library loads, that gives its name back only when the process ends.
struct LateReleaser {
    const TCHAR* name = nullptr;
    ~LateReleaser() { uninternText(name); }
};

}  // namespace

TEST(InternTest, HolderDestroyedAfterTheTableAtExitIsHarmless) {
    EXPECT_EXIT(
        {
            static LateReleaser holder;  // constructed before this process interns anything
            holder.name = internText(u"late-field");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
