// Sharing and detaching of handle records.
#include "vornix/handles/HxSharedData.h"

#include <gtest/gtest.h>

namespace {

// Follows a record that counts its live instances through sharing, detaching, assignment and
// moving, so that each copy made or freed by the pointer shows in the count.
struct Record : HxSharedData {
    static int live;
    int value = 0;
    Record() { ++live; }
    Record(const Record& other) : HxSharedData(other), value(other.value) { ++live; }
    ~Record() { --live; }
};
int Record::live = 0;

}  // namespace

TEST(HxSharedDataTest, CopiesShareUntilAChangeDetaches) {
    {
        HxSharedDataPointer<Record> a(new Record);
        HxSharedDataPointer<Record> b(a);
        EXPECT_TRUE(a.isShared());
        EXPECT_EQ(a.constData(), b.constData());
        const HxSharedDataPointer<Record>& readOnly = b;
        EXPECT_EQ(readOnly->value, 0);  // const access does not detach
        EXPECT_EQ(a.constData(), b.constData());
        // Even a read through a non-const pointer would detach, so plain reads go through
        // constData().
        b->value = 5;  // non-const access detaches
        EXPECT_NE(a.constData(), b.constData());
        EXPECT_EQ(a.constData()->value, 0);
        EXPECT_EQ(b.constData()->value, 5);
        EXPECT_EQ(Record::live, 2);
        a = b;
        EXPECT_EQ(Record::live, 1);
        // Self-assignment must not free the record first.
        a = a;
        HxSharedDataPointer<Record> moved(std::move(a));
        EXPECT_EQ(moved.constData()->value, 5);
        // A moved-from pointer is null.
        EXPECT_EQ(a.constData(), nullptr);
    }
    EXPECT_EQ(Record::live, 0);
}
