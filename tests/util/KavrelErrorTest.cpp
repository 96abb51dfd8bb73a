// Error values: numbers, both message forms, copies, and the std::exception view.
#include "vornix/util/KavrelError.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "support/Counted.h"
#include "vornix/util/VornixBase.h"

// Checks that an error built from a wide or a narrow message gives its number and its text in
// either form, that a copy carries both, and that it can be caught as std::exception. The last
// test turns to reference counting: an object lives until its last holder releases it.
TEST(KavrelErrorTest, WideMessageKeepsNumberAndGivesNarrowOnRequest) {
    KavrelError e(ErrorIo, u"read past EOF");
    EXPECT_EQ(e.number(), 1);
    EXPECT_STREQ(e.narrowMessage(), "read past EOF");
    EXPECT_STREQ(e.what(), "read past EOF");
    EXPECT_EQ(std::u16string(e.wideMessage()), u"read past EOF");
}

TEST(KavrelErrorTest, NarrowMessageWidensBytesAsSigned) {
    KavrelError e(ErrorRuntime, "a\xE9");
    EXPECT_EQ(e.number(), ErrorRuntime);
    const TCHAR* w = e.wideMessage();
    EXPECT_EQ(w[0], u'a');
    // As a signed value the byte E9 is -23, which in 16 bits is FFE9, not 00E9.
    EXPECT_EQ(w[1], static_cast<TCHAR>(0xFFE9));
    EXPECT_EQ(w[2], 0);
}

TEST(KavrelErrorTest, TakesOwnershipOfAllocatedMessage) {
    // The error takes over this array, so the test does not free it.
    char* text = new char[4];
    std::strcpy(text, "abc");
    KavrelError e(ErrorIllegalArgument, text,
                  true);  // the sanitizer build sees a leak or a double free
    KavrelError copy(e);
    EXPECT_STREQ(copy.narrowMessage(), "abc");
    EXPECT_EQ(copy.number(), ErrorIllegalArgument);
}

TEST(KavrelErrorTest, CaughtAsStdException) {
    try {
        throw KavrelError(ErrorParse, "No query given.");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No query given.");
    }
}

using vornix::testsupport::Counted;

TEST(VornixBaseTest, ReleasedByLastHolderOnly) {
    int deaths = 0;
    Counted* mine = new Counted(&deaths);
    Counted* held = mine;
    EXPECT_EQ(held->addRef(), 2);
    vornix::releaseRef(mine);
    // releaseRef clears the pointer it is given; the object lives on through the other one.
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(deaths, 0);
    vornix::releaseRef(held);
    EXPECT_EQ(deaths, 1);
}
