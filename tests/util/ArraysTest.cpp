// The stable merge sort.
#include "vornix/util/Arrays.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "support/TestSeed.h"

using namespace vornix::util;

namespace {

// Checks the merge sort against std::stable_sort, on fixed orders and on part of an array. The
// sorter moves pointers, not items, so the tests build a vector of Keyed, take pointers to it and
// hand these to a ByKey. Only key takes part in comparing; position stays outside it and reveals
// whether equal keys changed places.
struct Keyed {
    int key;
    int position;  // input order, to check stability
};

class ByKey : public Arrays::_Arrays<Keyed*> {
  public:
    bool equals(Keyed* a, Keyed* b) const override { return a->key == b->key; }
    // The subtraction cannot overflow here because the tests keep their keys between 0 and 30.
    int32_t compare(Keyed* a, Keyed* b) const override { return a->key - b->key; }
};

// The result points into the caller's vector, hence the reference parameter. The vector must
// outlive the pointers and must not grow after this call, as a reallocation would leave them
// dangling.
std::vector<Keyed*> pointers(std::vector<Keyed>& items) {
    std::vector<Keyed*> result;
    for (Keyed& item : items) {
        result.push_back(&item);
    }
    return result;
}

}  // namespace

TEST(ArraysTest, SortsStablyAtEverySizeAroundTheRunLength) {
    ByKey sorter;
    const vornix::testsupport::TestSeed seed(11u);
    std::mt19937 random(seed.value);
    for (int n : {0, 1, 2, 5, 6, 7, 11, 12, 13, 24, 25, 48, 97, 500}) {
        SCOPED_TRACE(n);
        std::vector<Keyed> items;
        for (int i = 0; i < n; ++i) {
            items.push_back({static_cast<int>(random() % 5), i});  // many equal keys
        }
        std::vector<Keyed*> array = pointers(items);
        // Both arrays hold the same pointers, so the final comparison asks for the same object in
        // each slot. Two equal keys in swapped order would fail it, which makes it a check of
        // stability too.
        std::vector<Keyed*> expected = array;
        std::stable_sort(expected.begin(), expected.end(),
                         [](Keyed* a, Keyed* b) { return a->key < b->key; });
        sorter.sort(array.data(), n, 0, n);
        EXPECT_EQ(array, expected);
    }
}

TEST(ArraysTest, SortedAndReversedInputs) {
    ByKey sorter;
    std::vector<Keyed> items;
    for (int i = 0; i < 7; ++i) {
        items.push_back({i, i});
    }
    std::vector<Keyed*> array = pointers(items);
    std::vector<Keyed*> original = array;
    sorter.sort(array.data(), 7, 0, 7);
    EXPECT_EQ(array, original);  // already in order: unchanged

    std::vector<Keyed> reversed;
    for (int i = 0; i < 30; ++i) {
        // Keys run from 30 down to 1, so after sorting slot i must hold key i + 1.
        reversed.push_back({30 - i, i});
    }
    std::vector<Keyed*> rev = pointers(reversed);
    sorter.sort(rev.data(), 30, 0, 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(rev[static_cast<size_t>(i)]->key, i + 1);
    }
}

TEST(ArraysTest, EqualKeysKeepInputOrder) {
    ByKey sorter;
    std::vector<Keyed> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back({0, i});
    }
    std::vector<Keyed*> array = pointers(items);
    sorter.sort(array.data(), 20, 0, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(array[static_cast<size_t>(i)]->position, i);
    }
}

// Keys fall from 20 to 1, and the range 3 to 17 leaves out its end. Slots 3 to 16 hold keys 17
// down to 4 and come out as 4 up to 17, while slots 0 to 2 and slot 17 keep what they had.
TEST(ArraysTest, SortsOnlyTheGivenRange) {
    ByKey sorter;
    std::vector<Keyed> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back({20 - i, i});
    }
    std::vector<Keyed*> array = pointers(items);
    sorter.sort(array.data(), 20, 3, 17);
    EXPECT_EQ(array[0]->key, 20);
    EXPECT_EQ(array[1]->key, 19);
    EXPECT_EQ(array[2]->key, 18);
    for (int i = 3; i < 17; ++i) {
        EXPECT_EQ(array[static_cast<size_t>(i)]->key, i + 1) << i;
    }
    EXPECT_EQ(array[17]->key, 3);
    // Each call breaks one bound: an end of 21 past the length of 20, a start below zero, and a
    // start behind its end.
    EXPECT_THROW(sorter.sort(array.data(), 20, 5, 21), KavrelError);
    EXPECT_THROW(sorter.sort(array.data(), 20, -1, 4), KavrelError);
    EXPECT_THROW(sorter.sort(array.data(), 20, 6, 5), KavrelError);
}
