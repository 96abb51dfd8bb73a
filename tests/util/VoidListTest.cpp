// Owning sequences and sets: clear, remove and destruction apply the value policy.
#include "vornix/util/VoidList.h"

#include <gtest/gtest.h>
#include <string>

#include "support/Counted.h"
#include "vornix/util/Misc.h"

using namespace vornix::util;

namespace {

using vornix::testsupport::Counted;

}  // namespace

TEST(VoidListTest, VectorReleasesItsValuesOnClearAndDestruction) {
    // Outlives the list, whose destructor adds the fourth death for the element pushed last.
    int deaths = 0;
    {
        KvVector<Counted*, Deletor::Object> list;
        for (int i = 0; i < 3; ++i) {
            list.push_back(new Counted(&deaths));
        }
        Counted* kept = list[1];
        list.remove(static_cast<size_t>(1), true);  // kept: the caller owns it now
        EXPECT_EQ(list.size(), 2u);
        EXPECT_EQ(deaths, 0);
        delete kept;
        EXPECT_EQ(deaths, 1);
        // Without the keep flag the list releases the element itself. This takes one of the two
        // left, and clear takes the other.
        list.remove(static_cast<size_t>(0));
        EXPECT_EQ(deaths, 2);
        list.clear();
        EXPECT_EQ(deaths, 3);
        list.push_back(new Counted(&deaths));
    }
    EXPECT_EQ(deaths, 4);
}

TEST(VoidListTest, NonOwningVectorFreesNothing) {
    int deaths = 0;
    Counted a(&deaths);
    {
        // With false the list must not release anything: these are pointers to a stack object, and
        // the same one is stored twice.
        KvVector<Counted*, Deletor::Object> list(false);
        list.push_back(&a);
        list.push_back(&a);
        list.clear();
        list.push_back(&a);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.getRefCount(), 1);
}

TEST(VoidListTest, VectorCopiesToAnArray) {
    KvVector<int32_t> list;
    list.push_back(4);
    list.push_back(2);
    int32_t out[2] = {0, 0};
    // The call passes no size, so the caller must provide room for every element, two here.
    list.toArray(out);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 2);
}

TEST(VoidListTest, SetListOrdersTextsAndFreesOwnedCopies) {
    // Elements are compared by their text, so a second copy of "a" is refused although its address
    // differs.
    KvSetList<TCHAR*, Compare::TChar, Deletor::tcArray> set;
    set.insert(duplicateText(u"b"));
    set.insert(duplicateText(u"a"));
    TCHAR* duplicate = duplicateText(u"a");
    EXPECT_FALSE(set.insert(duplicate).second);  // the caller keeps a refused element
    delete[] duplicate;
    std::u16string order;
    for (TCHAR* text : set) {
        order += text;
    }
    EXPECT_EQ(order, u"ab");
    // Removes the first text in order, "a", and frees its copy. The set's destruction frees "b".
    set.remove(set.begin());
    EXPECT_EQ(set.size(), 1u);
}  // the sanitizer build reports any copy left unfreed

TEST(VoidListTest, HashListAndLinkedListApplyThePolicy) {
    int deaths = 0;
    {
        KvHashList<Counted*, Compare::Void, Equals::Void, Deletor::Void> set;
        Counted* one = new Counted(&deaths);
        set.insert(one);
        // The same pointer again is not stored twice, so the size stays at 2 and the object is
        // deleted once.
        set.insert(one);
        set.insert(new Counted(&deaths));
        EXPECT_EQ(set.size(), 2u);
        // The list and the set each own two objects, and leaving the block deletes all four.
        KvLinkedList<Counted*, Deletor::Void> list;
        list.push_back(new Counted(&deaths));
        list.push_front(new Counted(&deaths));
    }
    EXPECT_EQ(deaths, 4);
}
