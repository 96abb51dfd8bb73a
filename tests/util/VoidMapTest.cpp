// Owning maps: what put, remove, clear and destruction free, and what they leave alone.
#include "vornix/util/VoidMap.h"

#include <gtest/gtest.h>
#include <string>

#include "support/Counted.h"
#include "vornix/util/Misc.h"

using namespace vornix::util;

namespace {

using vornix::testsupport::Counted;

using TextToObject = KvHashMap<const TCHAR*, Counted*, Compare::TChar, Equals::TChar,
                               Deletor::tcArray, Deletor::Object>;

}  // namespace

TEST(VoidMapTest, OwningHashMapFreesReplacedKeyCopyAndReleasesReplacedValue) {
    int deaths = 0;
    {
        TextToObject map;  // both flags set by default
        Counted* first = new Counted(&deaths);
        // The count goes from 1 to 2 here. Replacing the value drops it to 1, so the object can
        // still be inspected afterwards.
        first->addRef();  // the test keeps one reference to watch it
        map.put(duplicateText(u"title"), first);
        map.put(duplicateText(u"title"), new Counted(&deaths));  // the sanitizer sees a leaked key
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(first->getRefCount(), 1);  // the map released its reference
        EXPECT_EQ(deaths, 0);
        // The literal has a different address from the stored copy, so the lookup works by text.
        EXPECT_NE(map.get(u"title"), first);
        EXPECT_TRUE(map.exists(u"title"));
        EXPECT_EQ(map.get(u"body"), nullptr);
        map.put(duplicateText(u"body"), new Counted(&deaths));
        // Gives up the test's own reference, the last one, which makes the first death. The map
        // still holds two values, and its destruction brings the count to 3.
        vornix::releaseRef(first);
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 3);  // destroying the map released the rest
}

TEST(VoidMapTest, NonOwningMapKeepsTheFirstValueAndFreesNothing) {
    int deaths = 0;
    Counted a(&deaths);
    Counted b(&deaths);
    {
        // With both flags false the map must free neither part: the keys point into string objects
        // and the values live on the stack.
        KvHashMap<const TCHAR*, Counted*, Compare::TChar, Equals::TChar, Deletor::tcArray,
                  Deletor::Object>
            map(false, false);
        // Two strings with equal text at different addresses, so the second put meets the existing
        // entry by text.
        std::u16string key1 = u"k";
        std::u16string key2 = u"k";
        map.put(key1.c_str(), &a);
        map.put(key2.c_str(), &b);
        // The second put changed nothing. In the owning map above, the same step replaced the
        // entry.
        EXPECT_EQ(map.get(u"k"), &a);
        map.remove(u"k");
        EXPECT_FALSE(map.exists(u"k"));
        map.put(key1.c_str(), &b);
        map.clear();
        // Leaves an entry behind so that destruction is covered as well as remove and clear.
        map.put(key2.c_str(), &a);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(b.getRefCount(), 1);
}

TEST(VoidMapTest, PuttingTheStoredObjectsAgainDoesNotFreeThem) {
    int deaths = 0;
    TextToObject map;
    TCHAR* key = duplicateText(u"same");
    Counted* value = new Counted(&deaths);
    map.put(key, value);
    // The old and new pointers are the same here. Releasing the old ones as replaced would leave
    // the map with freed memory.
    map.put(key, value);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(map.get(u"same"), value);
    // Reads the stored key itself, which would be a use of freed memory if the second put had
    // released it.
    EXPECT_EQ(std::u16string(map.begin()->first), u"same");
}

TEST(VoidMapTest, RemoveHonoursKeepFlags) {
    int deaths = 0;
    TextToObject map;
    TCHAR* key = duplicateText(u"x");
    Counted* value = new Counted(&deaths);
    map.put(key, value);
    map.remove(u"x", true, true);  // both kept: the caller owns them again
    EXPECT_EQ(deaths, 0);
    EXPECT_FALSE(map.exists(u"x"));
    // Key and value are still valid because both were kept, so ownership can pass back to the map.
    map.put(key, value);
    // Keeps the key but releases the value, which is why key can be put once more below with a new
    // object.
    map.remove(u"x", true, false);
    EXPECT_EQ(deaths, 1);
    map.put(key, new Counted(&deaths));
    // Without keep flags both parts are freed, so neither key nor value may be used from here on.
    map.remove(u"x");
    EXPECT_EQ(deaths, 2);
    // Removing a key that is not there must simply do nothing.
    map.remove(u"absent");
}

TEST(VoidMapTest, OrderedMapIteratesInKeyOrderAndClearsWhatItOwns) {
    int deaths = 0;
    KvSet<const TCHAR*, Counted*, Compare::TChar, Deletor::tcArray, Deletor::Void> map;
    // Put in an order that differs from the sorted one, so the iteration check cannot pass by
    // insertion order.
    for (const TCHAR* name : {u"pear", u"apple", u"fig"}) {
        map.put(duplicateText(name), new Counted(&deaths));
    }
    std::u16string order;
    for (const auto& entry : map) {
        order += entry.first;
        order += u' ';
    }
    EXPECT_EQ(order, u"apple fig pear ");
    map.clear();
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(map.empty());
}

TEST(VoidMapTest, MultiMapKeepsEveryValueAndRemovesAllUnderAKey) {
    int deaths = 0;
    {
        // The integer keys have nothing to free, hence the dummy policy; the values are deleted.
        KvMultiMap<int32_t, Counted*, std::less<int32_t>, Deletor::DummyInt32, Deletor::Void> map;
        map.put(1, new Counted(&deaths));
        map.put(1, new Counted(&deaths));
        map.put(2, new Counted(&deaths));
        EXPECT_EQ(map.size(), 3u);
        EXPECT_EQ(map.count(1), 2u);
        // Two of the three entries share key 1 and both values are deleted. The one under key 2
        // goes with the map.
        map.remove(1);
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(map.size(), 1u);
    }
    EXPECT_EQ(deaths, 3);
}

TEST(VoidMapTest, AValueStoredUnderTwoKeysIsDeletedOnce) {
    int deaths = 0;
    {
        // The flags are for keys and values in that order: only the values are owned. Deleting
        // once per entry would free the shared object twice, so destruction has to recognise the
        // repeated pointer.
        KvSet<int32_t, Counted*, std::less<int32_t>, Deletor::DummyInt32, Deletor::Void> map(false,
                                                                                             true);
        Counted* shared = new Counted(&deaths);
        map.put(1, shared);
        map.put(2, shared);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(VoidMapTest, UnicodeStringKeys) {
    KvHashMap<std::u16string, int32_t, Compare::UnicodeString, Equals::UnicodeString,
              Deletor::DummyUnicodeString, Deletor::DummyInt32>
        map;
    map.put(u"_1.fnm", 1);
    map.put(u"_1.fnm", 2);  // owning flags set: the entry is replaced
    EXPECT_EQ(map.get(u"_1.fnm"), 2);
    // An absent key gives 0, which looks the same as a stored 0; exists tells the two apart.
    EXPECT_EQ(map.get(u"missing"), 0);
}
