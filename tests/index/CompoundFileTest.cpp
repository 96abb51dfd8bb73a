// Compound files: the packed layout, reading packed files back, and damaged tables.
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/FaultyDirectory.h"
#include "support/FileBytes.h"
#include "vornix/index/CompoundFileReader.h"
#include "vornix/index/CompoundFileWriter.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::errorOf;
using testsupport::messageOf;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

// Packs files of a RAM directory into one compound file, reads them back through a reader, and
// checks that bad use, failing storage and damaged bytes end in an error. Sources are written
// first, the writer records their names and merges them when closed, and the reader then offers
// each packed file as an input of its own. Directories and inputs are reference counted, so the
// tests give up their references with releaseRef. Failures are compared as numbers from errorOf,
// where -1 means that nothing was thrown.
class CompoundFileTest : public ::testing::Test {
  protected:
    void SetUp() override { directory = new store::RAMDirectory(); }
    void TearDown() override { releaseRef(directory); }

    Bytes patterned(size_t n, uint8_t seed) {
        Bytes bytes(n);
        for (size_t i = 0; i < n; ++i) {
            // The product alone would repeat after 256 bytes, since 7 * 256 is a multiple of 256.
            // Adding i >> 8 shifts each block, so a copy that is off by a block is noticed: with
            // seed 1, byte 0 is 1 but byte 256 is 2.
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
        }
        return bytes;
    }

    void pack(const std::u16string& name, const std::vector<std::u16string>& files) {
        CompoundFileWriter writer(directory, name);
        for (const std::u16string& file : files) {
            // Only records the name. The contents are read during close, so a source has to exist
            // by then and not before.
            writer.addFile(file);
        }
        writer.close();
    }

    store::RAMDirectory* directory = nullptr;
};

TEST_F(CompoundFileTest, PacksTwoFilesIntoTheDocumentedLayout) {
    writeFileBytes(directory, u"a", {1, 2, 3});
    writeFileBytes(directory, u"bc", {4, 5, 6, 7, 8});
    pack(u"_1.cfs", {u"a", u"bc"});

    // count, then (offset, name) per file: 1 + (8 + 2) + (8 + 3) = 22 bytes of table.
    Bytes expected = ByteBuilder()
                         .vint(2)
                         .int64(22)
                         .string("a")
                         .int64(25)
                         .string("bc")
                         .raw({1, 2, 3, 4, 5, 6, 7, 8})
                         .bytes;
    // The data follow the table without gaps in the order of addition: a takes 3 bytes from 22, so
    // bc starts at 25. No lengths are written; a file ends where the next one starts.
    EXPECT_EQ(expected, readFileBytes(directory, u"_1.cfs"));
}

TEST_F(CompoundFileTest, ReadsEveryPackedFileBackByteForByte) {
    // Sizes around the 1024-byte copy and read buffers, and an empty file.
    std::vector<std::pair<std::u16string, Bytes>> files = {
        {u"_3.fnm", patterned(5, 1)}, {u"_3.frq", patterned(1024, 2)},
        {u"_3.prx", Bytes()},         {u"_3.tis", patterned(1025, 3)},
        {u"_3.f0", patterned(1, 4)},  {u"_3.fdt", patterned(3000, 5)},
    };
    std::vector<std::u16string> names;
    for (const auto& file : files) {
        writeFileBytes(directory, file.first, file.second);
        names.push_back(file.first);
    }
    pack(u"_3.cfs", names);

    CompoundFileReader reader(directory, u"_3.cfs");
    // The reader lists files in the order they were added, not sorted by name.
    EXPECT_EQ(names, reader.fileNames());
    for (const auto& file : files) {
        SCOPED_TRACE(std::string(file.first.begin(), file.first.end()));
        EXPECT_TRUE(reader.fileExists(file.first));
        EXPECT_EQ(static_cast<int64_t>(file.second.size()), reader.fileLength(file.first));
        EXPECT_EQ(file.second, readFileBytes(&reader, file.first));

        // Byte by byte through the buffer, with a seek back into the middle.
        store::IndexInput* input = reader.open(file.first);
        EXPECT_EQ(u"CFS", input->directoryKind());
        Bytes byByte;
        for (size_t i = 0; i < file.second.size(); ++i) {
            byByte.push_back(input->readByte());
        }
        EXPECT_EQ(file.second, byByte);
        // Other packed data may follow directly, but the input has to stop at the end of its own
        // file. For the empty file this is already the first read.
        EXPECT_EQ(ErrorIo, errorOf([&] { input->readByte(); }));
        // The steps below read bytes 1 and 2, so the file needs at least three bytes.
        if (file.second.size() > 2) {
            input->seek(1);
            EXPECT_EQ(file.second[1], input->readByte());
            // A clone starts at the position of its source and then moves on its own, which is why
            // both read byte 2 next. Its deleter drops a reference in place of calling delete.
            std::unique_ptr<store::IndexInput, void (*)(store::IndexInput*)> clone(
                input->clone(), [](store::IndexInput* p) { releaseRef(p); });
            EXPECT_EQ(file.second[2], clone->readByte());
            EXPECT_EQ(file.second[2], input->readByte());
        }
        input->close();
        releaseRef(input);
    }
    EXPECT_FALSE(reader.fileExists(u"_3.tvx"));
}

TEST_F(CompoundFileTest, BlockReadPastThePackedFileFails) {
    writeFileBytes(directory, u"a", patterned(2000, 9));
    writeFileBytes(directory, u"b", patterned(10, 1));
    pack(u"c.cfs", {u"a", u"b"});
    CompoundFileReader reader(directory, u"c.cfs");
    store::IndexInput* input = reader.open(u"a");
    // One byte larger than the file, so that the oversized read below has room in memory and can
    // fail only at the file's limit.
    Bytes buffer(2001);
    input->readBytes(buffer.data(), 1999);
    EXPECT_EQ(patterned(2000, 9)[1998], buffer[1998]);
    input->seek(0);
    // One byte more than the rest must not spill into the next packed file.
    EXPECT_EQ(ErrorIo, errorOf([&] { input->readBytes(buffer.data(), 2001); }));
    // The failed read must leave the input usable: after a seek the last byte can still be read.
    input->seek(1999);
    EXPECT_EQ(patterned(2000, 9)[1999], input->readByte());
    input->close();
    releaseRef(input);
}

TEST_F(CompoundFileTest, WriterRefusesBadUse) {
    writeFileBytes(directory, u"a", {1});
    EXPECT_EQ("directory cannot be null",
              messageOf([&] { CompoundFileWriter writer(nullptr, u"x.cfs"); }));
    // The call is made a second time because one helper returns the message and the other the
    // number.
    EXPECT_EQ(ErrorNullArgument, errorOf([&] { CompoundFileWriter writer(nullptr, u"x.cfs"); }));
    EXPECT_EQ("name cannot be null", messageOf([&] { CompoundFileWriter writer(directory, u""); }));

    CompoundFileWriter writer(directory, u"x.cfs");
    // Closing with no files fails but does not use the writer up: files can still be added, and a
    // later close succeeds.
    EXPECT_EQ("No entries to merge have been defined", messageOf([&] { writer.close(); }));
    EXPECT_EQ(ErrorNullArgument, errorOf([&] { writer.addFile(u""); }));
    writer.addFile(u"a");
    writer.addFile(u"A");  // names differing in case are distinct
    EXPECT_EQ("File a already added", messageOf([&] { writer.addFile(u"a"); }));
    EXPECT_EQ(ErrorIo, errorOf([&] { writer.addFile(u"a"); }));
    // The source A is created only now, after its name was added, which is early enough for the
    // close below.
    writeFileBytes(directory, u"A", {2});
    writer.close();
    EXPECT_EQ("Merge already performed", messageOf([&] { writer.close(); }));
    EXPECT_EQ("Can't add extensions after merge has been called",
              messageOf([&] { writer.addFile(u"b"); }));
}

TEST_F(CompoundFileTest, MissingSourceFileFailsWithoutLeavingAnOpenOutput) {
    writeFileBytes(directory, u"a", {1});
    CompoundFileWriter writer(directory, u"x.cfs");
    writer.addFile(u"a");
    writer.addFile(u"missing");
    // The writer accepted the name without looking for the file; close is the step that reports it
    // missing.
    EXPECT_EQ(ErrorIo, errorOf([&] { writer.close(); }));
}

TEST_F(CompoundFileTest, FailingDirectoryEndsEveryStepInError1) {
    writeFileBytes(directory, u"a", patterned(3000, 1));
    writeFileBytes(directory, u"b", patterned(10, 2));
    bool packed = false;
    // Makes the first directory operation fail, then the second, and so on, until a run gets
    // through without meeting its fault. The bound of 100 ends the loop if that never happens.
    for (int32_t n = 1; n < 100 && !packed; ++n) {
        SCOPED_TRACE(n);
        auto* faulty = new testsupport::FaultyDirectory(directory);
        faulty->failAt(n);
        CompoundFileWriter writer(faulty, u"x.cfs");
        writer.addFile(u"a");
        writer.addFile(u"b");
        int32_t error = errorOf([&] { writer.close(); });
        packed = error == -1;
        EXPECT_EQ(packed ? -1 : ErrorIo, error);
        // Ties the two outcomes together: a fault that occurred must surface as an error, and a
        // run without an error must not have met one.
        EXPECT_NE(packed, faulty->faulted());
        releaseRef(faulty);
    }
    ASSERT_TRUE(packed);
    // The earlier runs failed part way under the same file name. The last one must have left a
    // complete file in spite of them.
    CompoundFileReader reader(directory, u"x.cfs");
    EXPECT_EQ(patterned(3000, 1), readFileBytes(&reader, u"a"));
}

TEST_F(CompoundFileTest, ReaderIsReadOnlyAndReportsItself) {
    writeFileBytes(directory, u"a", {1, 2});
    pack(u"_9.cfs", {u"a"});
    CompoundFileReader reader(directory, u"_9.cfs");
    // The calls are kept as functions because each is run twice, once for the number and once for
    // the message. The second row expects the name doDeleteFile, since deleteFile ends up there.
    struct Row {
        const char* message;
        std::function<void()> call;
    } rows[] = {
        {"UnsupportedOperationException: CompoundFileReader::doDeleteFile",
         [&] { reader.doDeleteFile(u"a"); }},
        {"UnsupportedOperationException: CompoundFileReader::doDeleteFile",
         [&] { reader.deleteFile(u"a"); }},
        {"UnsupportedOperationException: CompoundFileReader::renameFile",
         [&] { reader.renameFile(u"a", u"b"); }},
        {"UnsupportedOperationException: CompoundFileReader::createOutput",
         [&] { reader.createOutput(u"b"); }},
        {"UnsupportedOperationException: CompoundFileReader::makeLock",
         [&] { reader.makeLock(u"write.lock"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(ErrorUnsupportedOperation, errorOf(row.call));
        EXPECT_EQ(row.message, messageOf(row.call));
    }
    EXPECT_EQ("File b does not exist", messageOf([&] { reader.fileLength(u"b"); }));
    EXPECT_EQ("No sub-file with id b found", messageOf([&] { reader.open(u"b"); }));
    EXPECT_EQ(u"CompoundFileReader@_9.cfs", reader.toString());
    EXPECT_EQ(u"CFS", reader.directoryKind());
    // Packed files have no time of their own, so the time of the compound file is reported for
    // them.
    EXPECT_EQ(directory->modifiedTime(u"_9.cfs"), reader.modifiedTime(u"a"));

    reader.close();
    EXPECT_EQ("Stream closed", messageOf([&] { reader.open(u"a"); }));
    EXPECT_EQ(ErrorIo, errorOf([&] { reader.open(u"a"); }));
    // Closing a closed reader again must be accepted without an error.
    reader.close();
}

TEST_F(CompoundFileTest, DamagedTablesFailWithError1) {
    // These four bytes stand in as file data behind each damaged table, which lets a row be wrong
    // in one respect only. For the offsets out of order the table has 1 + 10 + 10 = 21 bytes and
    // the file 25, so 24 and 23 both lie within the data and just their order is bad.
    Bytes data = {9, 9, 9, 9};
    struct Row {
        const char* what;
        Bytes table;
    } rows[] = {
        {"negative count", ByteBuilder().vint(0xffffffffu).bytes},
        {"count beyond the file", ByteBuilder().vint(1000000).int64(10).string("a").bytes},
        {"offsets out of order",
         ByteBuilder().vint(2).int64(24).string("a").int64(23).string("b").bytes},
        {"offset past the end", ByteBuilder().vint(1).int64(1000).string("a").bytes},
        {"negative offset", ByteBuilder().vint(1).int64(-5).string("a").bytes},
        {"offset inside the table", ByteBuilder().vint(1).int64(3).string("a").bytes},
        {"name given twice",
         ByteBuilder().vint(2).int64(23).string("a").int64(24).string("a").bytes},
        {"table cut short", ByteBuilder().vint(2).int64(23).string("a").bytes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes file = row.table;
        file.insert(file.end(), data.begin(), data.end());
        writeFileBytes(directory, u"bad.cfs", file);
        // The constructor itself has to refuse the table, before any packed file is opened.
        EXPECT_EQ(ErrorIo, errorOf([&] { CompoundFileReader reader(directory, u"bad.cfs"); }));
    }
}

// Opens a possibly damaged compound file and reads everything it claims to hold.
void readEverything(store::Directory* directory, const std::u16string& name) {
    CompoundFileReader reader(directory, name);
    for (const std::u16string& file : reader.fileNames()) {
        // The contents are not compared, as damaged data can still be readable. What counts is
        // that reading ends normally or with an error.
        Bytes bytes = readFileBytes(&reader, file);
        (void)bytes;
    }
}

TEST_F(CompoundFileTest, EveryTruncationAndFlippedByteEndsCleanly) {
    writeFileBytes(directory, u"_1.fnm", patterned(7, 1));
    writeFileBytes(directory, u"_1.frq", patterned(40, 2));
    writeFileBytes(directory, u"_1.prx", patterned(3, 3));
    pack(u"_1.cfs", {u"_1.fnm", u"_1.frq", u"_1.prx"});
    Bytes whole = readFileBytes(directory, u"_1.cfs");
    // Runs through each shorter length from the empty file up to one byte less than the whole.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        writeFileBytes(directory, u"cut.cfs", Bytes(whole.begin(), whole.begin() + n));
        int32_t error = errorOf([&] { readEverything(directory, u"cut.cfs"); });
        // No error is allowed too, because lengths are not written. The table has 46 bytes and the
        // last file starts at 46 + 7 + 40 = 93, so a cut at 94 or 95 can look like a shorter last
        // file.
        EXPECT_TRUE(error == -1 || error == ErrorIo || error == ErrorRuntime) << error;
    }
    for (size_t i = 0; i < whole.size(); ++i) {
        // Flips the lowest bit, the highest bit, and then all bits of the byte. The highest bit
        // matters most in the table, where it marks a number of variable length as continued and
        // gives the sign of an offset.
        for (uint8_t flip : {0x01, 0x80, 0xff}) {
            Bytes damaged = whole;
            damaged[i] ^= flip;
            writeFileBytes(directory, u"flip.cfs", damaged);
            int32_t error = errorOf([&] { readEverything(directory, u"flip.cfs"); });
            EXPECT_TRUE(error == -1 || error == ErrorIo || error == ErrorRuntime) << i;
        }
    }
}

TEST_F(CompoundFileTest, SubInputLeftOpenAfterCloseFailsInsteadOfCrashing) {
    // Much larger than a read buffer, so that a position exists which the first read cannot have
    // fetched.
    writeFileBytes(directory, u"a", patterned(30000, 1));
    pack(u"x.cfs", {u"a"});
    auto* reader = new CompoundFileReader(directory, u"x.cfs");
    store::IndexInput* input = reader->open(u"a");
    EXPECT_EQ(patterned(30000, 1)[0], input->readByte());
    reader->close();
    // The input is used once more after the reader is closed and released, so it must not reach
    // into a reader that is gone.
    releaseRef(reader);
    input->seek(20000);  // outside the buffered window: the next read goes to the base
    // Which error it is does not matter here, only that there is one.
    EXPECT_NE(-1, errorOf([&] { input->readByte(); }));
    releaseRef(input);
}

TEST_F(CompoundFileTest, SubInputsReadConcurrently) {
    std::vector<Bytes> contents;
    std::vector<std::u16string> names;
    for (int i = 0; i < 4; ++i) {
        // Sizes of 5000, 5333, 5666 and 5999 bytes with different seeds, so bytes from the wrong
        // file show up. All exceed the buffer, which sends the threads back to the shared base
        // file again and again.
        contents.push_back(patterned(5000 + 333 * i, static_cast<uint8_t>(i)));
        names.push_back(u"f" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        writeFileBytes(directory, names.back(), contents.back());
    }
    pack(u"many.cfs", names);
    CompoundFileReader reader(directory, u"many.cfs");
    // One counter per thread: each writes only its own element, so no lock is needed.
    std::vector<int> failures(names.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < names.size(); ++t) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and has to live until they are joined.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                store::IndexInput* input = reader.open(names[t]);
                for (size_t i = 0; i < contents[t].size(); ++i) {
                    if (input->readByte() != contents[t][i]) {
                        ++failures[t];
                        // Stops at the first wrong byte, so a counter grows by at most one per
                        // round.
                        break;
                    }
                }
                input->close();
                releaseRef(input);
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads have to end before the counters are read and before the reader and the
        // contents they use are destroyed.
        thread.join();
    }
    EXPECT_EQ(std::vector<int>(names.size(), 0), failures);
}

}  // namespace
}  // namespace index
}  // namespace vornix
