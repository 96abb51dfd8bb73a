// Tokens: text buffer growth, text form and the position increment rule.
#include "vornix/analysis/Token.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "vornix/util/KavrelError.h"

using vornix::analysis::Token;

namespace {

// The array from toString belongs to the caller, so the array form of unique_ptr frees it, after
// the returned string has copied its characters.
std::u16string shown(const Token& token) {
    std::unique_ptr<TCHAR[]> text(token.toString());
    return text.get();
}

}  // namespace

TEST(TokenTest, NewTokenHasEmptyTextWordTypeAndIncrementOne) {
    Token token;
    EXPECT_EQ(std::u16string(token.termText()), u"");
    EXPECT_EQ(token.termTextLength(), 0);
    // No buffer is allocated yet, but termText still gives an empty string that can be read.
    EXPECT_EQ(token.bufferLength(), 0u);
    EXPECT_EQ(std::u16string(token.type()), u"word");
    EXPECT_EQ(token.positionIncrement(), 1);
    EXPECT_EQ(shown(token), u"(,0,0)");
}

TEST(TokenTest, TextFormShowsOnlyNonDefaultTypeAndIncrement) {
    Token token(u"foo", 2, 5);
    EXPECT_EQ(shown(token), u"(foo,2,5)");
    token.setType(u"<NUM>");
    token.setPositionIncrement(3);
    EXPECT_EQ(shown(token), u"(foo,2,5,type=<NUM>,posIncr=3)");
    // Setting the token anew also puts the increment back to 1, since the form below no longer
    // shows the 3. The offsets are taken as given, even a negative start and the largest 32-bit
    // value.
    token.set(u"x", -1, 2147483647, u"word");
    EXPECT_EQ(shown(token), u"(x,-1,2147483647)");
}

TEST(TokenTest, NegativeIncrementIsRefusedAndLeavesTokenUnchanged) {
    Token token(u"a", 0, 1);
    token.setPositionIncrement(5);
    try {
        token.setPositionIncrement(-1);
        FAIL() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalArgument);
        EXPECT_STREQ(e.narrowMessage(), "positionIncrement must be >= 0");
    }
    // The refused value must not have been stored; zero, set next, is the smallest one accepted.
    EXPECT_EQ(token.positionIncrement(), 5);
    token.setPositionIncrement(0);
    EXPECT_EQ(token.positionIncrement(), 0);
}

TEST(TokenTest, BufferGrowsExactlyKeepsContentAndNeverShrinks) {
    Token token;
    token.setTermText(u"hello");
    // Five characters and the terminator make 6, with no spare room added.
    EXPECT_EQ(token.bufferLength(), 6u);
    token.growBuffer(40);
    EXPECT_EQ(token.bufferLength(), 40u);
    EXPECT_EQ(std::u16string(token.termText()), u"hello");
    token.setTermText(u"hi");
    // The shorter text reuses the buffer, so capacity and text length now differ. A smaller
    // request to grow changes nothing either.
    EXPECT_EQ(token.bufferLength(), 40u);
    EXPECT_EQ(token.termTextLength(), 2);
    token.growBuffer(3);
    EXPECT_EQ(token.bufferLength(), 40u);
}

TEST(TokenTest, LengthIsRecountedAfterWritingTheBufferDirectly) {
    Token token;
    token.growBuffer(8);
    TCHAR* buffer = token.termTextBuffer();
    buffer[0] = u'a';
    buffer[1] = u'b';
    buffer[2] = u'c';
    // The terminator marks where the recount stops. Writing through the pointer does not update
    // the stored length, so the reset has to follow.
    buffer[3] = 0;
    token.resetTermTextLength();
    EXPECT_EQ(token.termTextLength(), 3);
    EXPECT_EQ(std::u16string(token.termText()), u"abc");
}
