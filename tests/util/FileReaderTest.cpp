// Reading files through the decoder: the three encodings, broken input, missing files.
#include "vornix/util/FileReader.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vornix/util/KavrelError.h"

using vornix::util::FileReader;

namespace {

// A file holding `bytes`, removed when the fixture goes.
class FileReaderTest : public ::testing::Test {
  protected:
    // The count of files already written goes into the name, so that a second file of the same
    // test does not overwrite the first; the process id keeps concurrent runs apart. The path is
    // recorded for TearDown before it is returned.
    std::string write(const std::string& bytes) {
        std::string path = ::testing::TempDir() + "vornix-filereader-" +
                           std::to_string(::getpid()) + "-" + std::to_string(files.size());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files.push_back(path);
        return path;
    }
    // Runs after the test body even when an ASSERT leaves it early, so the files go in that case
    // too.
    void TearDown() override {
        for (const std::string& path : files) {
            std::remove(path.c_str());
        }
    }

    std::vector<std::string> files;
};

// Everything the reader yields, one unit at a time.
std::u16string readAll(FileReader& reader) {
    // The units come as int32_t so that -1 can mean the end while 0xFFFF stays an ordinary unit: a
    // broken sequence yields 65535, which does not stop the loop.
    std::u16string text;
    for (int32_t ch = reader.read(); ch != -1; ch = reader.read()) {
        text.push_back(static_cast<char16_t>(ch));
    }
    return text;
}

// One encoded input with either the units it must give or the error it must end in. The bytes are
// a std::string because the UCS-2LE rows contain zero bytes and need an explicit length.
struct DecodeCase {
    const char* name;
    const char* encoding;
    std::string bytes;
    std::u16string units;  // expected when `failure` is null
    const char* failure;   // the message of the KavrelError 1 the reading throws
};

}  // namespace

TEST_F(FileReaderTest, DecodesGoodAndRejectsBrokenInput) {
    // A good lead byte with a wrong rest gives one 0xFFFF for the whole sequence, so the bracket
    // after C3 is not delivered. A byte that cannot lead, or a text that stops inside a character,
    // throws instead. Cut to 16 bits, U+10000 would be 0 and U+1D400 would be D400, hence the rows
    // for pairs. UCS-2LE has the low byte first: AC 20 is U+20AC.
    const DecodeCase cases[] = {
        {"utf8 two-byte", "UTF-8", "a\xC3\xB1", u"a\u00F1", nullptr},
        {"utf8 bad continuation consumes the sequence", "UTF-8", "\xC3(", u"\uFFFF", nullptr},
        {"utf8 three-byte", "UTF-8", "\xE2\x82\xAC!", u"\u20AC!", nullptr},
        // Code points beyond U+FFFF become surrogate pairs (issue 3).
        {"utf8 U+10000 is a pair, not a terminator", "UTF-8", "x\xF0\x90\x80\x80y", u"x\U00010000y",
         nullptr},
        {"utf8 U+1D400 is a pair, not a Hangul syllable", "UTF-8", "\xF0\x9D\x90\x80",
         u"\U0001D400", nullptr},
        {"utf8 beyond U+10FFFF", "UTF-8", "\xF4\x90\x80\x80", u"\uFFFF", nullptr},
        {"utf8 lone continuation byte", "UTF-8", "\x80", u"", "Invalid multibyte sequence."},
        {"utf8 byte FF", "UTF-8", "ab\xFF", u"", "Invalid multibyte sequence."},
        {"utf8 truncated last character", "UTF-8", "ab\xC3", u"",
         "stream ends on incomplete character"},
        {"utf8 truncated four-byte", "UTF-8", "\xF0\x9D\x90", u"",
         "stream ends on incomplete character"},
        {"utf8 empty", "UTF-8", "", u"", nullptr},
        {"ucs2", "UCS-2LE", std::string("A\0B\0", 4), u"AB", nullptr},
        {"ucs2 high byte", "UCS-2LE", std::string("\xAC\x20", 2), u"\u20AC", nullptr},
        {"ucs2 odd length", "UCS-2LE", std::string("A\0B", 3), u"",
         "stream ends on incomplete character"},
        {"ascii", "ASCII", "Hi!", u"Hi!", nullptr},
        {"ascii high bytes widen as signed", "ASCII", "\x80\xFF", u"\uFF80\uFFFF", nullptr},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileReader reader(write(c.bytes).c_str(), c.encoding);
        if (c.failure == nullptr) {
            EXPECT_EQ(readAll(reader), c.units);
            // Reading again after the end returns -1 again rather than throwing.
            EXPECT_EQ(reader.read(), -1);
            continue;
        }
        try {
            // Units decoded ahead of the broken place are not compared; the error may come at any
            // read of the loop.
            readAll(reader);
            ADD_FAILURE() << "no error thrown";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIo);
            EXPECT_STREQ(e.narrowMessage(), c.failure);
        }
    }
}

TEST_F(FileReaderTest, DecodesLongTextAcrossTheByteWindow) {
    // Multibyte characters straddle the 262-byte window and the reader's chunks.
    std::string bytes;
    std::u16string expected;
    // Each round adds characters of one, two, three and four bytes: ten bytes, but five units,
    // since the last becomes a pair. The first 262 bytes are 26 rounds, an a and the byte C3, so
    // that edge cuts a two-byte character in half.
    for (int i = 0; i < 3000; ++i) {
        bytes += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
        expected += u"a\u00E9\u20AC\U0001F600";
    }
    FileReader reader(write(bytes).c_str(), "UTF-8");
    std::u16string got;
    const TCHAR* chunk = nullptr;
    // Each call points chunk at the units and returns how many there are. They are copied out at
    // once, so nothing here depends on an earlier chunk staying valid; a result of zero or below
    // ends the loop.
    for (int32_t n = reader.read(chunk, 1, 1000); n > 0; n = reader.read(chunk, 1, 1000)) {
        got.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, expected);
}

TEST_F(FileReaderTest, RefusesUnknownEncodingNamesWithError4) {
    std::string path = write("abc");
    // The name must match exactly, with its capitals and its hyphen. The error comes from the
    // constructor, before anything is read.
    for (const char* name : {"utf-8", "utf8", "UTF8", "ucs-2le", ""}) {
        SCOPED_TRACE(name);
        try {
            FileReader reader(path.c_str(), name);
            ADD_FAILURE() << "no error thrown";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIllegalArgument);
            EXPECT_STREQ(e.narrowMessage(),
                         "Unsupported encoding, use jstreams iconv based instead");
        }
    }
}

TEST_F(FileReaderTest, MissingFileFailsOnFirstReadWithItsPath) {
    std::string path = ::testing::TempDir() + "vornix-no-such-file";
    // Constructing a reader for a path that does not exist succeeds; the failure waits for the
    // first read.
    FileReader reader(path.c_str(), "UTF-8");
    try {
        reader.read();
        FAIL() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        std::string message = e.narrowMessage();
        // With position 0, rfind can match only at the very start, so this tests a prefix and
        // leaves the text after the path open.
        EXPECT_EQ(message.rfind("Could not read file '" + path + "': ", 0), 0u) << message;
    }
}

TEST_F(FileReaderTest, ResetWithinTheMarkedStartRereadsIt) {
    FileReader reader(write("hello world").c_str(), "ASCII");
    const TCHAR* chunk = nullptr;
    ASSERT_EQ(reader.read(chunk, 5), 5);
    EXPECT_EQ(reader.reset(0), 0);
    EXPECT_EQ(reader.read(), u'h');
    // After the reset one of the eleven units has been read again, so a skip of 100 passes over
    // the 10 that are left and returns that number instead of failing.
    EXPECT_EQ(reader.skip(100), 10);
    EXPECT_EQ(reader.read(), -1);
}

TEST_F(FileReaderTest, SpecialFilesAreReadWhole) {
    // A folder opens but cannot be read.
    FileReader folder(::testing::TempDir().c_str(), "ASCII");
    try {
        folder.read();
        ADD_FAILURE() << "no error thrown";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        // The wording differs from that for a missing file, because here the opening worked and
        // the reading failed.
        EXPECT_EQ(std::string(e.narrowMessage()).rfind("Could not read from file '", 0), 0u);
    }
    // A pipe reports no size; its first byte, read to find that out, is not lost.
    std::string fifo = ::testing::TempDir() + "vornix-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing waits until the other end is opened for reading, so writer and
    // reader need separate threads; in one thread the test would hang.
    std::thread writer([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "wb");
        std::fputs("hello pipe", f);
        std::fclose(f);
    });
    {
        FileReader reader(fifo.c_str(), "ASCII");
        EXPECT_EQ(readAll(reader), u"hello pipe");
    }
    // The thread uses the path by reference and must have ended before the pipe is removed and the
    // string goes. Destroying a thread that was not joined would end the process.
    writer.join();
    std::remove(fifo.c_str());
}
