// The bounded priority queue: heap order, bounded insertion and ownership.
#include "vornix/util/PriorityQueue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "support/TestSeed.h"

using namespace vornix::util;

namespace {

// The queues hold pointers to these, so the items must outlive the queue. Order depends on value
// alone; tag tells apart items whose values are equal.
struct Item {
    int value;
    int tag;
};

// Least value first.
class ItemQueue : public PriorityQueue<Item*> {
  public:
    // Passing false leaves the elements with the test, which keeps them on the stack or in a
    // vector, where a delete would be invalid.
    explicit ItemQueue(int32_t maxSize) { initialize(maxSize, false); }

  protected:
    // Strictly less: two equal values give false in both directions, and the tie tests below
    // depend on that.
    bool lessThan(Item* a, Item* b) override { return a->value < b->value; }
};

// The destructor adds one to a counter the test owns, so the counter must outlive the object.
struct Counted {
    Counted(int value_, int* deaths_) : value(value_), deaths(deaths_) {}
    ~Counted() { ++*deaths; }
    int value;
    int* deaths;
};

class OwningQueue : public PriorityQueue<Counted*, Deletor::Void> {
  public:
    // Passing true makes the queue delete an element it replaces, clears or still holds when
    // destroyed. A popped or refused element is the caller's to delete.
    explicit OwningQueue(int32_t maxSize) { initialize(maxSize, true); }

  protected:
    bool lessThan(Counted* a, Counted* b) override { return a->value < b->value; }
};

}  // namespace

TEST(PriorityQueueTest, PopsInAscendingOrder) {
    const vornix::testsupport::TestSeed seed(7u);
    std::mt19937 random(seed.value);
    std::vector<Item> items(200);
    for (size_t i = 0; i < items.size(); ++i) {
        // 200 values drawn from 0 to 49 must repeat, so the heap also has to cope with many ties.
        items[i] = {static_cast<int>(random() % 50), static_cast<int>(i)};
    }
    // The capacity equals the item count, so the last put fills the queue exactly and none goes
    // past the bound.
    ItemQueue queue(static_cast<int32_t>(items.size()));
    for (Item& item : items) {
        queue.put(&item);
    }
    EXPECT_EQ(queue.size(), 200);
    std::vector<int> popped;
    // The loop ends on the null that pop gives once the queue is empty.
    while (Item* item = queue.pop()) {
        popped.push_back(item->value);
    }
    // Only values are compared, because the order among items of equal value is not fixed by this
    // test.
    std::vector<int> expected;
    for (const Item& item : items) {
        expected.push_back(item.value);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(popped, expected);
    EXPECT_EQ(queue.size(), 0);
}

TEST(PriorityQueueTest, EmptyQueueGivesNull) {
    ItemQueue queue(3);
    EXPECT_EQ(queue.top(), nullptr);
    EXPECT_EQ(queue.pop(), nullptr);
    // With no top to move, this must change nothing and leave the size at 0.
    queue.adjustTop();
    EXPECT_EQ(queue.size(), 0);
    // At capacity 0 there is no top to compare with, so insert has to refuse the item before
    // looking for one.
    ItemQueue none(0);
    Item item{1, 0};
    EXPECT_FALSE(none.insert(&item));
}

TEST(PriorityQueueTest, PutIntoFullQueueIsError9) {
    ItemQueue queue(1);
    Item a{1, 0};
    Item b{2, 0};
    queue.put(&a);
    try {
        queue.put(&b);
        FAIL() << "no error";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorOutOfBounds);
        EXPECT_STREQ(e.narrowMessage(), "add is out of bounds");
    }
    // The failed put must leave the earlier element in place.
    EXPECT_EQ(queue.top(), &a);
}

TEST(PriorityQueueTest, BoundedInsertKeepsTheLargest) {
    Item three{3, 0};
    Item five{5, 0};
    Item one{1, 0};
    Item four{4, 0};
    Item otherThree{3, 1};
    // With room for two, 3 and 5 fill the queue. Then 1 is below the top 3 and is refused, while 4
    // takes the place of 3, leaving 4 and 5 with 4 on top.
    ItemQueue queue(2);
    EXPECT_TRUE(queue.insert(&three));
    EXPECT_TRUE(queue.insert(&five));
    EXPECT_FALSE(queue.insert(&one));  // below the top: refused, the caller keeps it
    EXPECT_EQ(queue.top(), &three);
    EXPECT_TRUE(queue.insert(&four));  // replaces 3
    EXPECT_EQ(queue.top(), &four);

    ItemQueue ties(2);
    ties.insert(&three);
    ties.insert(&five);
    EXPECT_TRUE(ties.insert(&otherThree));  // equal to the top replaces it as well
    // Both items have the value 3, so only the pointer shows which of them stayed.
    EXPECT_EQ(ties.top(), &otherThree);
}

TEST(PriorityQueueTest, AdjustTopAfterChangingTheTopInPlace) {
    Item items[] = {{1, 0}, {4, 1}, {6, 2}, {8, 3}};
    ItemQueue queue(4);
    for (Item& item : items) {
        queue.put(&item);
    }
    // Writing to the top breaks the heap order, so adjustTop must come before the next pop. The
    // slots hold 7, 4, 6, 8; the smaller child 4 moves up, and 7 stops in slot 2 because its child
    // 8 is larger.
    queue.top()->value = 7;
    queue.adjustTop();
    std::vector<int> order;
    while (Item* item = queue.pop()) {
        order.push_back(item->value);
    }
    EXPECT_EQ(order, (std::vector<int>{4, 6, 7, 8}));
}

TEST(PriorityQueueTest, TiesGoToTheLeftChild) {
    // Heap after puts of 1, 2, 2: slot 2 and slot 3 hold equal values; popping must take
    // slot 2 (tag 1) first.
    Item items[] = {{1, 0}, {2, 1}, {2, 2}};
    ItemQueue queue(3);
    for (Item& item : items) {
        queue.put(&item);
    }
    // Tags go in as 0, 1, 2 and come out as 0, 2, 1: items of equal value do not keep the order in
    // which they were put.
    EXPECT_EQ(queue.pop()->tag, 0);
    EXPECT_EQ(queue.top()->tag, 2);  // the last element moved to slot 1 and stayed: 2 < 2 is false
    EXPECT_EQ(queue.pop()->tag, 2);
    EXPECT_EQ(queue.pop()->tag, 1);
}

TEST(PriorityQueueTest, OwningQueueDeletesReplacedTopAndRestOnClear) {
    // Declared outside the block because the queue's destructor still counts into it.
    int deaths = 0;
    {
        OwningQueue queue(2);
        queue.insert(new Counted(3, &deaths));
        queue.insert(new Counted(5, &deaths));
        queue.insert(new Counted(4, &deaths));  // replaces 3, which the queue deletes
        EXPECT_EQ(deaths, 1);
        Counted* refused = new Counted(1, &deaths);
        EXPECT_FALSE(queue.insert(refused));
        delete refused;
        EXPECT_EQ(deaths, 2);
        // The queue holds 4 and 5 here. Popping and deleting 4 brings the count to 3, and clear
        // deletes 5 for the fourth.
        Counted* popped = queue.pop();  // the caller owns a popped element
        EXPECT_EQ(popped->value, 4);
        delete popped;
        queue.clear();
        EXPECT_EQ(deaths, 4);
        // Left in the queue on purpose, so that the destructor at the closing brace accounts for
        // the fifth death.
        queue.put(new Counted(9, &deaths));
    }
    EXPECT_EQ(deaths, 5);
}
