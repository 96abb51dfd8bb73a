// String streams and the core reader: chunked reads, end of text, reset and skip.
#include "vornix/util/Reader.h"

#include <gtest/gtest.h>
#include <string>

#include "vornix/util/KavrelError.h"

using vornix::util::Reader;
using vornix::util::StringReader;

namespace {

// A stream that fails on its first read.
class FailingStream : public jstreams::StreamBase<TCHAR> {
  public:
    // Reports failure through the status, the error text and a negative count together; the test
    // below expects the reader to carry that text into its exception.
    int32_t read(const TCHAR*&, int32_t, int32_t) override {
        status = jstreams::Error;
        error = "disk gone";
        return -2;
    }
    // Returns the failure code without setting an error text, so the text left by an earlier read
    // is still there when the test calls reset.
    int64_t reset(int64_t) override { return -2; }
};

}  // namespace

TEST(ReaderTest, ChunkedReadsEndWithEofThenMinusOne) {
    StringReader reader(u"abcde");
    const TCHAR* start = nullptr;
    // read points start at the characters and returns their count. The count must bound the
    // string, since no terminator follows a partial chunk.
    ASSERT_EQ(reader.read(start, 3), 3);
    EXPECT_EQ(std::u16string(start, 3), u"abc");
    EXPECT_EQ(reader.getStream()->getStatus(), jstreams::Ok);
    // Only two of the five characters are left. The short read already turns the status to Eof,
    // one call before -1 is returned.
    ASSERT_EQ(reader.read(start, 3), 2);
    EXPECT_EQ(std::u16string(start, 2), u"de");
    EXPECT_EQ(reader.getStream()->getStatus(), jstreams::Eof);
    EXPECT_EQ(reader.read(start, 3), -1);
    EXPECT_EQ(reader.read(), -1);
}

TEST(ReaderTest, ResetReturnsToHeldPositionAndClampsOutOfRange) {
    StringReader reader(u"abcde");
    const TCHAR* start = nullptr;
    // Limits of 0 and 0 deliver the whole remaining text in one read.
    ASSERT_EQ(reader.read(start, 0, 0), 5);
    // Going back from the end must also turn the status from Eof to Ok, leaving the three
    // characters from position 2 to read.
    EXPECT_EQ(reader.reset(2), 2);
    EXPECT_EQ(reader.getStream()->getStatus(), jstreams::Ok);
    ASSERT_EQ(reader.read(start, 10), 3);
    EXPECT_EQ(std::u16string(start, 3), u"cde");
    // A target below 0 becomes 0, and 99 becomes 5, the length, where the status is Eof again.
    EXPECT_EQ(reader.reset(-5), 0);
    EXPECT_EQ(reader.read(), u'a');
    EXPECT_EQ(reader.reset(99), 5);
    EXPECT_EQ(reader.getStream()->getStatus(), jstreams::Eof);
}

TEST(ReaderTest, SkipMarkAndPosition) {
    StringReader reader(u"abcdefgh");
    EXPECT_EQ(reader.skip(3), 3);
    EXPECT_EQ(reader.position(), 3);
    // mark returns the current position and does not move it: the next read still gives the
    // character at 3.
    EXPECT_EQ(reader.mark(4), 3);
    EXPECT_EQ(reader.read(), u'd');
    EXPECT_EQ(reader.skip(0), 0);
    EXPECT_EQ(reader.position(), 4);
    // From position 4 of 8 only four characters can be skipped. After that a skip gives -1,
    // whereas skip(0) above gave 0.
    EXPECT_EQ(reader.skip(100), 4);
    EXPECT_EQ(reader.skip(1), -1);
}

TEST(ReaderTest, LengthLimitsAndInPlaceText) {
    const TCHAR text[] = u"abcdef";
    // The limit of 2 hides the rest of the array, so the third read is already at the end.
    StringReader copied(text, 2);
    EXPECT_EQ(copied.read(), u'a');
    EXPECT_EQ(copied.read(), u'b');
    EXPECT_EQ(copied.read(), -1);
    // A length of -1 takes the text up to its terminator. With false the reader works on the
    // caller's array, which must therefore outlive it.
    StringReader inPlace(text, -1, false);
    const TCHAR* start = nullptr;
    ASSERT_EQ(inPlace.read(start, 0, 0), 6);
    // Compares addresses, not text: this is what shows that nothing was copied.
    EXPECT_EQ(start, text);
    StringReader empty(u"");
    EXPECT_EQ(empty.read(), -1);
}

TEST(ReaderTest, BaseSkipNeverSkipsPastTheCount) {
    // The base skip reads in steps; a stream handing out fewer items than asked must not
    // make it skip more than n in total.
    jstreams::StringReader<TCHAR> stream(u"abcdefghij");
    // The qualified name bypasses virtual dispatch, so the base class's skip runs even if the
    // string stream overrides it.
    EXPECT_EQ(stream.jstreams::StreamBase<TCHAR>::skip(7), 7);
    EXPECT_EQ(stream.getPosition(), 7);
}

TEST(ReaderTest, StreamFailureBecomesIoErrorWithStreamText) {
    Reader reader(new FailingStream, true);
    const TCHAR* start = nullptr;
    try {
        reader.read(start, 4);
        FAIL() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        EXPECT_STREQ(e.narrowMessage(), "disk gone");
    }
    // The single-character read and reset turn the stream's failure into an exception as well.
    EXPECT_THROW(reader.read(), KavrelError);
    EXPECT_THROW(reader.reset(0), KavrelError);
    // The read with both limits hands the stream's negative code back instead of throwing, so its
    // callers must check the result.
    EXPECT_EQ(reader.read(start, 1, 1), -2);
}
