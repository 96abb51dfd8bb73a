// Buffered streams over a counting source, and windows onto other streams.
#include "vornix/util/BufferedStream.h"

#include <gtest/gtest.h>
#include <string>

#include "vornix/util/SubInputStream.h"

namespace {

// Hands out the bytes of a text, at most `chunk` a fill.
class TextSource : public jstreams::BufferedInputStream<char> {
  public:
    TextSource(std::string text_, int32_t chunk_) : text(std::move(text_)), chunk(chunk_) {}
    int32_t fills = 0;
    // Opens the base class's buffer size to the tests, which check how far it grew.
    int32_t capacity() const { return buffer.capacity; }
    // Sets the length the base class holds the source to, whatever the text really has.
    void claimSize(int64_t n) { size = n; }

  protected:
    // Copies the least of the free space, the chunk and the text left. With a chunk of 3, ten
    // characters arrive as 3, 3, 3 and 1. The end is told by -1, apart from any count of items.
    int32_t fillBuffer(char* dest, int32_t space) override {
        ++fills;
        if (next == text.size()) {
            return -1;
        }
        size_t n = std::min<size_t>(
            {static_cast<size_t>(space), static_cast<size_t>(chunk), text.size() - next});
        text.copy(dest, n, next);
        next += n;
        return static_cast<int32_t>(n);
    }

  private:
    std::string text;
    int32_t chunk;
    size_t next = 0;
};

// Each read points items at memory the stream owns, so the piece is appended before the next read.
// The loop stops on -1 at the end and on -2 after an error alike; callers who care must look at
// the status.
std::string readAll(jstreams::StreamBase<char>& stream, int32_t max) {
    std::string out;
    const char* items = nullptr;
    for (int32_t n = stream.read(items, 1, max); n > 0; n = stream.read(items, 1, max)) {
        out.append(items, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

TEST(BufferedStreamTest, ReadsMinimumAcrossFillsThenEof) {
    TextSource source("abcdefghij", 3);
    const char* items = nullptr;
    // Five items need two fills of 3, and the stream must still hand them out as one unbroken
    // piece. The sixth, f, waits for the next read.
    ASSERT_EQ(source.read(items, 5, 5), 5);
    EXPECT_EQ(std::string(items, 5), "abcde");
    EXPECT_EQ(readAll(source, 2), "fghij");
    EXPECT_EQ(source.getStatus(), jstreams::Eof);
    EXPECT_EQ(source.getSize(), 10);
    EXPECT_EQ(source.read(items, 1, 1), -1);
}

TEST(BufferedStreamTest, BufferGrowsOnlyByTheShortfall) {
    TextSource source(std::string(100, 'x'), 100);
    const char* items = nullptr;
    ASSERT_EQ(source.read(items, 10, 10), 10);
    EXPECT_EQ(source.capacity(), 10);
    // Nothing unread: the next fill starts at the front, so 10 items need no growth.
    ASSERT_EQ(source.read(items, 10, 10), 10);
    EXPECT_EQ(source.capacity(), 10);
    // Again nothing is unread, so 25 items need exactly 25 places: the buffer grows from 10 by the
    // 15 it lacks instead of doubling.
    ASSERT_EQ(source.read(items, 25, 25), 25);
    EXPECT_EQ(source.capacity(), 25);
}

// A reset answers with the position the stream is at afterwards, so a result other than the one
// asked for means the move was refused.
TEST(BufferedStreamTest, ResetMovesWithinTheBufferedWindowOnly) {
    TextSource source("abcdefghij", 100);
    EXPECT_EQ(source.mark(6), 0);
    const char* items = nullptr;
    ASSERT_EQ(source.read(items, 4, 4), 4);
    EXPECT_EQ(source.reset(1), 1);
    ASSERT_EQ(source.read(items, 1, 1), 1);
    EXPECT_EQ(*items, 'b');
    EXPECT_EQ(readAll(source, 0), "cdefghij");
    // Reading on past the marked items made room at the front: they are gone.
    EXPECT_EQ(source.reset(3), 10);
    EXPECT_EQ(source.getStatus(), jstreams::Eof);
    // Position 8 is still buffered. Going back there also lifts the end status, and skip then
    // finds just the two items i and j.
    EXPECT_EQ(source.reset(8), 8);
    EXPECT_EQ(source.getStatus(), jstreams::Ok);
    EXPECT_EQ(source.skip(100), 2);
}

// Six items arrive where four were claimed. The error is lasting: later reads and resets give -2
// as well.
TEST(BufferedStreamTest, StreamLongerThanItsSizeFails) {
    TextSource source("abcdef", 100);
    source.claimSize(4);
    const char* items = nullptr;
    EXPECT_EQ(source.read(items, 6, 6), -2);
    EXPECT_EQ(source.getStatus(), jstreams::Error);
    EXPECT_STREQ(source.getError(), "Stream is longer than specified.");
    EXPECT_EQ(source.read(items, 1, 1), -2);
    EXPECT_EQ(source.reset(0), -2);
}

TEST(SubInputStreamTest, WindowOfKnownLengthStopsAtItsEnd) {
    TextSource source("0123456789", 4);
    source.mark(20);  // keeps everything buffered, so the window can reset
    const char* items = nullptr;
    ASSERT_EQ(source.read(items, 2, 2), 2);
    // The window starts where the source stands, at 2, and counts its own positions from there. It
    // borrows a source that lives on the stack, so it must not delete it, and the source must
    // outlive it.
    jstreams::SubInputStream<char> window(&source, 5);
    EXPECT_EQ(readAll(window, 3), "23456");
    EXPECT_EQ(window.getStatus(), jstreams::Eof);
    EXPECT_EQ(window.read(items, 1, 1), -1);
    // Position 1 of the window is the 3 of the source, which leaves four of its five items to
    // skip.
    EXPECT_EQ(window.reset(1), 1);
    EXPECT_EQ(window.skip(100), 4);
    EXPECT_EQ(window.skip(1), -1);
}

// A window told its length treats an early end of its input as an error, where an open window
// takes it as its normal end.
TEST(SubInputStreamTest, WindowLongerThanItsInputFailsPrematurely) {
    TextSource source("abcdef", 100);
    jstreams::SubInputStream<char> window(&source, 10);
    const char* items = nullptr;
    EXPECT_EQ(window.read(items, 10, 10), -2);
    EXPECT_EQ(window.getStatus(), jstreams::Error);
    EXPECT_STREQ(window.getError(), "Premature end of stream\n");
}

TEST(SubInputStreamTest, OpenWindowRunsToTheEndAndLearnsItsLength) {
    TextSource source("abcdef", 4);
    jstreams::SubInputStream<char> window(&source);
    EXPECT_EQ(window.getSize(), -1);
    const char* items = nullptr;
    ASSERT_EQ(window.read(items, 4, 4), 4);
    // Fewer items than the minimum of 4 means the end was reached, not that something failed. Only
    // now is the length known: 4 + 2 = 6.
    EXPECT_EQ(window.read(items, 4, 4), 2);
    EXPECT_EQ(window.getStatus(), jstreams::Eof);
    EXPECT_EQ(window.getSize(), 6);
}
