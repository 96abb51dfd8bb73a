// Push-back, end of text and line counting of the character stream.
#include "vornix/util/FastCharStream.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "vornix/util/FileReader.h"
#include "vornix/util/KavrelError.h"

using vornix::util::FastCharStream;
using vornix::util::FileReader;
using vornix::util::StringReader;

namespace {

// Drives the character stream over in-memory and file readers and checks what it delivers at the
// end of the text, after push-back and across a line feed. This helper runs a call that must throw
// and compares the error's number and exact message; the tests use it for reading past the end and
// for pushing back before anything was read. The tests build the reader first and hand the stream
// a plain pointer, so the reader outlives the stream and stays owned by the test.
void expectIoError(const std::function<void()>& call, const char* message) {
    try {
        call();
        ADD_FAILURE() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        EXPECT_STREQ(e.narrowMessage(), message);
    }
}

}  // namespace

TEST(FastCharStreamTest, PeekAtTheEndEndsTheStream) {
    StringReader reader(u"ab");
    FastCharStream stream(&reader);
    EXPECT_EQ(stream.GetNext(), u'a');
    EXPECT_EQ(stream.GetNext(), u'b');
    EXPECT_FALSE(stream.Eos());
    // Both units are delivered and Eos is still false; this peek, which finds nothing, is what
    // turns it true, so the order of these checks matters.
    EXPECT_EQ(stream.Peek(), -1);
    EXPECT_TRUE(stream.Eos());
    expectIoError([&] { stream.GetNext(); }, "warning : FileReader.GetNext : Read TCHAR over EOS.");
    stream.UnGet();  // does nothing after the end
}

TEST(FastCharStreamTest, UnGetBeforeAnyReadFails) {
    StringReader reader(u"ab");
    FastCharStream stream(&reader);
    expectIoError([&] { stream.UnGet(); }, "error : No character can be UnGet");
    // The refused push-back leaves the position alone, and a peek shows the first unit without
    // consuming it.
    EXPECT_EQ(stream.Peek(), u'a');
    EXPECT_EQ(stream.GetNext(), u'a');
}

TEST(FastCharStreamTest, PushBackWindowSlidesWithTheReading) {
    // Over a string reader and over a buffered file reader, whose reset only reaches the
    // marked window.
    std::u16string text;
    std::string utf8;
    for (int i = 0; i < 2000; ++i) {
        // The units run from U+4E00 to U+55CF, all different, so a stream that is off by one place
        // yields a wrong unit. Each takes three UTF-8 bytes: 0x4E00 becomes E4 B8 80.
        char16_t ch = static_cast<char16_t>(0x4E00 + i);
        text.push_back(ch);
        utf8 += static_cast<char>(0xE0 | (ch >> 12));
        utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    }
    std::string path = ::testing::TempDir() + "vornix-fastcharstream-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fclose(f);
    for (bool fromFile : {false, true}) {
        for (int at : {1, 255, 300, 511, 512, 777, 1024, 1990}) {
            SCOPED_TRACE(std::to_string(at) + (fromFile ? " file" : " string"));
            std::unique_ptr<vornix::util::Reader> reader;
            if (fromFile) {
                reader.reset(new FileReader(path.c_str(), "UTF-8", 64));
            } else {
                reader.reset(new StringReader(text.c_str()));
            }
            FastCharStream stream(reader.get());
            for (int i = 0; i < at; ++i) {
                ASSERT_EQ(stream.GetNext(), text[i]);
            }
            // At most 255 units are pushed back, and not more than were read: after 300 reads the
            // stream goes back to index 45, after 1 read to index 0.
            int back = std::min(255, at);
            for (int i = 0; i < back; ++i) {
                stream.UnGet();
            }
            for (int i = at - back; i < 2000; ++i) {
                ASSERT_EQ(stream.GetNext(), text[i]) << "at " << i;
            }
            // The first read past the last unit returns -1; it throws only once the end has been
            // seen, as in the first test.
            EXPECT_EQ(stream.GetNext(), -1);
        }
    }
    std::remove(path.c_str());
}

TEST(FastCharStreamTest, CountsLinesAndColumnsOnceAcrossPushBack) {
    StringReader reader(u"ab\ncd");
    FastCharStream stream(&reader);
    EXPECT_EQ(stream.line(), 1);
    EXPECT_EQ(stream.column(), 1);
    stream.GetNext();
    stream.GetNext();
    stream.GetNext();  // the line feed
    EXPECT_EQ(stream.line(), 2);
    EXPECT_EQ(stream.column(), 1);
    stream.UnGet();
    stream.GetNext();  // delivered again: not counted twice
    EXPECT_EQ(stream.line(), 2);
    stream.GetNext();
    EXPECT_EQ(stream.column(), 2);
}
