// The contract every directory keeps, run over the in-memory and the file-system directory.
#include <algorithm>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/FileBytes.h"
#include "support/ScratchFolder.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace store {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixture calls make in SetUp and passes the same directory to give in TearDown, so a factory
// is any type with these two methods. give closes before it drops the reference, because
// releaseRef may destroy the object and nothing may be called on it afterwards.
struct RAMFactory {
    Directory* make() { return new RAMDirectory(); }
    void give(Directory* directory) {
        directory->close();
        releaseRef(directory);
    }
};

// The scratch folder is a member so that it outlives the directory opened inside it: TearDown
// closes the directory while the fixture, and with it this factory, still exists.
struct FSFactory {
    std::unique_ptr<testsupport::ScratchFolder> folder =
        std::make_unique<testsupport::ScratchFolder>();
    // Passing false opens the folder without erasing what it holds. getDirectory counts its
    // callers per folder, so each make needs exactly one close, which give supplies.
    Directory* make() { return FSDirectory::getDirectory(folder->widePath(), false); }
    void give(Directory* directory) {
        directory->close();
        releaseRef(directory);
    }
};

// gtest builds a new fixture for each test, so a test gets its own factory and directory and sees
// no files from the one before. The base class depends on the type parameter, which is why test
// bodies must reach members through this->.
template <typename Factory>
class DirectoryContractTest : public ::testing::Test {
  protected:
    void SetUp() override { directory = factory.make(); }
    void TearDown() override { factory.give(directory); }

    void writeFile(const std::u16string& name, const Bytes& bytes) {
        testsupport::writeFileBytes(directory, name, bytes);
    }
    Bytes readFile(const std::u16string& name) {
        return testsupport::readFileBytes(directory, name);
    }

    // Sorting makes the comparisons independent of the order in which a directory happens to list
    // its names.
    std::vector<std::u16string> sortedNames() {
        std::vector<std::u16string> names = directory->fileNames();
        std::sort(names.begin(), names.end());
        return names;
    }

    Factory factory;
    Directory* directory = nullptr;
};

using Implementations = ::testing::Types<RAMFactory, FSFactory>;
// Names the implementations in the test names.
struct ImplementationName {
    template <typename Factory>
    static std::string GetName(int) {
        // The index argument is ignored and whatever is not RAMFactory is called Folder, so a
        // third implementation would share that name until it gets a branch here.
        return std::is_same<Factory, RAMFactory>::value ? "RAM" : "Folder";
    }
};
TYPED_TEST_SUITE(DirectoryContractTest, Implementations, ImplementationName);

// The values sit on both sides of the points where a variable-length integer grows by a byte: 127
// takes one byte and 128 two, 16383 two and 16384 three. The value 2^35 exceeds 32 bits, and the
// negative ones need the longest forms.
const int64_t BoundaryValues[] = {
    0, 1, 127, 128, 16383, 16384, INT32_MAX, -1, INT32_MIN, int64_t{1} << 35, INT64_MAX, INT64_MIN};
// The set covers the empty text, one-byte, two-byte and three-byte characters, and surrogate
// pairs. The text with an embedded NUL is built with an explicit length of 3, since the literal
// alone would end after "a".
const std::u16string Texts[] = {u"",
                                u"plain",
                                u"\u00e9t\u00e9",
                                std::u16string(u"a\0b", 3),
                                u"\U0001F600 and \U00010348",
                                u"\u4e2d\u6587"};

// Writes every encoding at its boundaries; the reader below reads the same sequence.
void writeEverything(IndexOutput& output) {
    for (int64_t v : BoundaryValues) {
        // Each narrow writer gets the value cut to its own width: 2^35 becomes 0 both as a byte
        // and as an int32, and INT64_MAX becomes -1 as an int32. readEverything applies the same
        // casts to what it expects.
        output.writeByte(static_cast<uint8_t>(v));
        output.writeInt32(static_cast<int32_t>(v));
        output.writeVarInt32(static_cast<int32_t>(v));
        output.writeInt64(v);
        output.writeVarInt64(v);
    }
    for (const std::u16string& text : Texts) {
        // The length is passed in UTF-16 units, not characters, so the text with two surrogate
        // pairs counts 9 units for its 7 characters.
        output.writeString(text.data(), static_cast<int32_t>(text.size()));
    }
}

// Nothing in the data marks where a value begins, so the calls must follow writeEverything
// exactly. The truncation and flipped-byte tests repeat this order in their own loops; a change to
// the sequence has to reach them too, as well as the expected length of 291.
void readEverything(IndexInput& input) {
    for (int64_t v : BoundaryValues) {
        EXPECT_EQ(input.readByte(), static_cast<uint8_t>(v));
        EXPECT_EQ(input.readInt32(), static_cast<int32_t>(v));
        EXPECT_EQ(input.readVarInt32(), static_cast<int32_t>(v));
        EXPECT_EQ(input.readInt64(), v);
        EXPECT_EQ(input.readVarInt64(), v);
    }
    for (const std::u16string& text : Texts) {
        std::unique_ptr<TCHAR[]> read(input.readString());
        // The comparison takes the length from the expected text, because building a string from
        // the pointer alone would stop at the embedded NUL. The next check then looks for the
        // terminator just behind the last unit.
        EXPECT_EQ(std::u16string(read.get(), text.size()), text);
        EXPECT_EQ(read[text.size()], 0);
    }
}

TYPED_TEST(DirectoryContractTest, ReadsBackEveryEncodingAtItsBoundaries) {
    IndexOutput* output = this->directory->createOutput(u"all.bin");
    writeEverything(*output);
    // The position is taken before close, while the output may still hold buffered bytes, so it
    // must count those as written. After close the file's length has to match it.
    int64_t written = output->position();
    output->close();
    releaseRef(output);
    EXPECT_EQ(this->directory->fileLength(u"all.bin"), written);

    IndexInput* input = this->directory->open(u"all.bin");
    EXPECT_EQ(input->length(), written);
    EXPECT_EQ(input->directoryKind(), this->directory->directoryKind());
    readEverything(*input);
    EXPECT_EQ(input->position(), written);
    // The 291 bytes are 248 for numbers and 43 for texts. Fixed-width writes take 12 times 13, or
    // 156, and the variable ones 32 and 60. The text share fits a one-byte count each, two bytes
    // for NUL and three for each surrogate half. Adding a boundary value or a text changes both
    // figures in this message.
    VORNIX_EXPECT_ERROR(input->readByte(), ErrorIo,
                        "IndexInput read past EOF: all.bin (offset 291, length 291)");
    input->close();
    releaseRef(input);
}

TYPED_TEST(DirectoryContractTest, EveryTruncationEndsInError1) {
    IndexOutput* output = this->directory->createOutput(u"all.bin");
    writeEverything(*output);
    output->close();
    releaseRef(output);
    Bytes whole = this->readFile(u"all.bin");
    // The loop covers lengths 0 to one byte short of the whole, so some read must run out of data
    // each time. Returning normally or throwing another error number both fail the test.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        this->writeFile(u"cut.bin", Bytes(whole.begin(), whole.begin() + cut));
        IndexInput* input = this->directory->open(u"cut.bin");
        bool threwIo = false;
        try {
            for (int64_t v : BoundaryValues) {
                input->readByte();
                input->readInt32();
                input->readVarInt32();
                input->readInt64();
                input->readVarInt64();
                (void)v;
            }
            // 260 units are ample for the longest text, which has 9. Even indexes use the overload
            // that allocates and odd ones the overload that fills a caller's buffer, so both meet
            // cut data.
            TCHAR buffer[260];
            for (size_t i = 0; i < std::size(Texts); ++i) {
                if (i % 2 == 0) {
                    delete[] input->readString();
                } else {
                    input->readString(buffer, 260);
                }
            }
        } catch (const KavrelError& e) {
            threwIo = e.number() == ErrorIo;
        }
        EXPECT_TRUE(threwIo);
        input->close();
        releaseRef(input);
    }
}

TYPED_TEST(DirectoryContractTest, AFlippedByteEndsInAnErrorOrAFinishedRead) {
    IndexOutput* output = this->directory->createOutput(u"all.bin");
    writeEverything(*output);
    output->close();
    releaseRef(output);
    Bytes whole = this->readFile(u"all.bin");
    for (size_t at = 0; at < whole.size(); ++at) {
        SCOPED_TRACE(at);
        Bytes flipped = whole;
        // The mask has its top bit set, so the byte is sure to change, and in a variable-length
        // integer that bit says whether another byte follows. The low bits vary with the offset:
        // at 5 the mask is 0x85, at 127 it is 0x80 again.
        flipped[at] ^= static_cast<uint8_t>(0x80 | (at % 0x7F));
        this->writeFile(u"flipped.bin", flipped);
        IndexInput* input = this->directory->open(u"flipped.bin");
        try {
            for (size_t i = 0; i < std::size(BoundaryValues); ++i) {
                input->readByte();
                input->readInt32();
                input->readVarInt32();
                input->readInt64();
                input->readVarInt64();
            }
            for (size_t i = 0; i < std::size(Texts); ++i) {
                // Only the allocating overload is used here, so no fixed buffer has to hold
                // whatever count the flip produces.
                delete[] input->readString();
            }
        } catch (const KavrelError&) {
            // A refused count or a read past the end: both are fine.
        }
        // Even after an error the position may be at most one past the end, so a damaged count
        // must not carry it far beyond the data.
        EXPECT_LE(input->position(), input->length() + 1);
        input->close();
        releaseRef(input);
    }
}

// A writer replaces "segments" again and again (write "segments.new", rename it over);
// readers that open "segments" meanwhile always see one whole version.
TYPED_TEST(DirectoryContractTest, ReadersSeeWholeVersionsWhileAWriterReplacesAFile) {
    auto writeVersion = [this](int32_t version) {
        IndexOutput* output = this->directory->createOutput(u"segments.new");
        // Counts run from 100 to 999 and change with the version, so files differ in length:
        // version 1 has 137 entries and version 24 has 988. As a count stays below 1000, the
        // entries of two versions never overlap, and a mixture of versions shows up as a wrong
        // value.
        int32_t count = 100 + (version * 37) % 900;
        output->writeInt32(version);
        output->writeInt32(count);
        for (int32_t i = 0; i < count; ++i) {
            output->writeVarInt32(version * 1000 + i);
        }
        output->close();
        releaseRef(output);
        this->directory->renameFile(u"segments.new", u"segments");
    };
    // The first version must exist before the readers start. They call open outside the try block,
    // and an error leaving a thread function would end the process.
    writeVersion(0);
    std::atomic<bool> done{false};
    std::atomic<int32_t> broken{0};
    std::atomic<int32_t> reads{0};
    std::vector<std::thread> readers;
    for (int32_t t = 0; t < 4; ++t) {
        readers.emplace_back([this, &done, &broken, &reads] {
            while (!done.load()) {
                IndexInput* input = this->directory->open(u"segments");
                try {
                    int32_t version = input->readInt32();
                    int32_t count = input->readInt32();
                    for (int32_t i = 0; i < count; ++i) {
                        if (input->readVarInt32() != version * 1000 + i) {
                            ++broken;
                            break;
                        }
                    }
                    // Leftover bytes mean that the count and the content came from different
                    // versions. A wrong entry can be counted twice, as the break usually leaves
                    // the position short of the end; only zero matters to the test.
                    if (input->position() != input->length()) {
                        ++broken;
                    }
                } catch (const KavrelError&) {
                    ++broken;
                }
                input->close();
                releaseRef(input);
                ++reads;
            }
        });
    }
    // Bounded in count; goes on until the readers have had their turns.
    for (int32_t version = 1; version <= 300 || (reads.load() < 200 && version <= 100000);
         ++version) {
        writeVersion(version);
    }
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(broken.load(), 0);
    // Without this check the test would also pass if no reader had ever completed a read.
    EXPECT_GT(reads.load(), 0);
}

TYPED_TEST(DirectoryContractTest, SeeksInsideAndOutsideTheBuffer) {
    Bytes bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The product alone repeats every 256 bytes, so the shifted index is mixed in to tell
        // blocks apart: offset 0 holds 0, 256 holds 1 and 1024 holds 4. A seek that lands in the
        // wrong block then reads a wrong byte.
        bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 8));
    }
    this->writeFile(u"seek.bin", bytes);
    IndexInput* input = this->directory->open(u"seek.bin");
    // The offsets step forward by one, jump backward, and cross 1024 and 2048 in both directions,
    // ending with a return almost to the start.
    for (int64_t at : {10, 11, 1023, 0, 4999, 2048, 2047, 1024, 3000, 1}) {
        SCOPED_TRACE(at);
        input->seek(at);
        EXPECT_EQ(input->position(), at);
        EXPECT_EQ(input->readByte(), bytes[static_cast<size_t>(at)]);
    }
    // Seeking to the very end is allowed; only the read that follows fails.
    input->seek(5000);
    VORNIX_EXPECT_ERROR(input->readByte(), ErrorIo, nullptr);
    input->close();
    releaseRef(input);
}

TYPED_TEST(DirectoryContractTest, ClonesReadIndependently) {
    Bytes bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i % 253);
    }
    this->writeFile(u"clone.bin", bytes);
    IndexInput* source = this->directory->open(u"clone.bin");
    source->seek(100);
    source->readByte();
    // The clone starts at the source's position, 101 after the seek to 100 and one read. From here
    // the two move separately: the source goes on to 1601, while the clone reads byte 101 and then
    // 102 to 2101.
    IndexInput* clone = source->clone();
    // The source reads further; the clone still yields its own next bytes.
    Bytes skip(1500);
    source->readBytes(skip.data(), 1500);
    EXPECT_EQ(clone->position(), 101);
    EXPECT_EQ(clone->readByte(), bytes[101]);
    Bytes tail(2000);
    clone->readBytes(tail.data(), 2000);
    EXPECT_EQ(tail, Bytes(bytes.begin() + 102, bytes.begin() + 2102));
    EXPECT_EQ(source->readByte(), bytes[1601]);
    // Closing the source leaves the clone usable, and the reverse.
    source->close();
    releaseRef(source);
    clone->seek(0);
    EXPECT_EQ(clone->readByte(), bytes[0]);
    clone->close();
    releaseRef(clone);
}

TYPED_TEST(DirectoryContractTest, ClonesReadConcurrentlyFromManyThreads) {
    Bytes bytes(64 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * 131) >> 3);
    }
    this->writeFile(u"shared.bin", bytes);
    IndexInput* source = this->directory->open(u"shared.bin");
    std::atomic<int32_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 8; ++t) {
        // Clones are made here on the main thread, one per reader, and the source is neither moved
        // nor closed until all threads have joined. Each thread closes and releases its own clone.
        IndexInput* clone = source->clone();
        threads.emplace_back([clone, t, &bytes, &mismatches] {
            for (int32_t round = 0; round < 50; ++round) {
                // The modulo leaves room for 3000 bytes behind each start, so the longest read
                // stays inside the 65536-byte file. Thread 1 begins at 7919 and moves on by 1237
                // each round.
                int64_t at = (t * 7919 + round * 1237) % static_cast<int64_t>(bytes.size() - 3000);
                clone->seek(at);
                Bytes got(3000);
                clone->readBytes(got.data(), round % 2 == 0 ? 3000 : 500);
                size_t n = round % 2 == 0 ? 3000 : 500;
                if (!std::equal(got.begin(), got.begin() + static_cast<long>(n),
                                bytes.begin() + at)) {
                    ++mismatches;
                }
            }
            clone->close();
            // A captured pointer is const inside the lambda, so releaseRef is given a modifiable
            // local copy.
            IndexInput* own = clone;
            releaseRef(own);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    source->close();
    releaseRef(source);
}

TYPED_TEST(DirectoryContractTest, ListsRenamesAndDeletes) {
    this->writeFile(u"a", {1});
    this->writeFile(u"b", {2, 2});
    this->writeFile(u".hidden", {3});
    EXPECT_EQ(this->sortedNames(), (std::vector<std::u16string>{u".hidden", u"a", u"b"}));
    EXPECT_TRUE(this->directory->fileExists(u"a"));
    // Names are case-sensitive, in memory as well as on disk.
    EXPECT_FALSE(this->directory->fileExists(u"A"));
    EXPECT_EQ(this->directory->fileLength(u"b"), 2);

    // Renaming onto an existing file replaces it.
    this->directory->renameFile(u"b", u"a");
    EXPECT_EQ(this->readFile(u"a"), (Bytes{2, 2}));
    EXPECT_FALSE(this->directory->fileExists(u"b"));
    // Renaming a file onto itself keeps it.
    this->directory->renameFile(u"a", u"a");
    EXPECT_EQ(this->readFile(u"a"), (Bytes{2, 2}));
    VORNIX_EXPECT_ERROR(this->directory->renameFile(u"missing", u"c"), ErrorIo, nullptr);

    EXPECT_TRUE(this->directory->deleteFile(u"a"));
    EXPECT_FALSE(this->directory->fileExists(u"a"));
    EXPECT_EQ(this->sortedNames(), (std::vector<std::u16string>{u".hidden"}));
    VORNIX_EXPECT_ERROR(this->directory->open(u"a"), ErrorIo, nullptr);
}

TYPED_TEST(DirectoryContractTest, CreateOutputReplacesAnExistingFile) {
    this->writeFile(u"f", Bytes(3000, 1));
    IndexOutput* output = this->directory->createOutput(u"f");
    // The old content is gone as soon as createOutput returns, while the new output is still open
    // and empty.
    EXPECT_EQ(this->directory->fileLength(u"f"), 0);
    output->writeByte(9);
    output->close();
    releaseRef(output);
    EXPECT_EQ(this->readFile(u"f"), Bytes{9});
}

// This is the usual way to fill in a header late: four placeholder bytes, 2000 bytes of body, then
// back to 0 for the real value. The final seek to 2004 returns to the end, so the last byte
// extends the file to 2005 instead of overwriting the body. The header bytes 1, 2, 3, 4 also fix
// the big-endian order of writeInt32.
TYPED_TEST(DirectoryContractTest, OutputSeeksBackAndOverwrites) {
    IndexOutput* output = this->directory->createOutput(u"f");
    output->writeInt32(0);
    Bytes body(2000, 5);
    output->writeBytes(body.data(), 2000);
    output->seek(0);
    output->writeInt32(0x01020304);
    output->seek(2004);
    output->writeByte(7);
    output->close();
    releaseRef(output);
    Bytes bytes = this->readFile(u"f");
    ASSERT_EQ(bytes.size(), 2005u);
    EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 4)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[2004], 7);
}

TYPED_TEST(DirectoryContractTest, TouchCreatesAMissingFileAndTimesAreReported) {
    this->directory->touchFile(u"touched");
    EXPECT_TRUE(this->directory->fileExists(u"touched"));
    EXPECT_EQ(this->directory->fileLength(u"touched"), 0);
    EXPECT_GT(this->directory->modifiedTime(u"touched"), 0);
}

TYPED_TEST(DirectoryContractTest, RefusesNamesThatAreNotPlainFileNames) {
    // Both kinds of slash are refused on every platform, and so are two dots anywhere in the name,
    // even in the middle as in "x..y".
    const std::u16string refused[] = {
        u"",    u"..", u"../escape", u"a/b", u"/etc/passwd", u"seg\\1", std::u16string(u"a\0b", 3),
        u"x..y"};
    for (const std::u16string& name : refused) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        VORNIX_EXPECT_ERROR(this->directory->createOutput(name), ErrorIllegalArgument, nullptr);
        VORNIX_EXPECT_ERROR(this->directory->open(name), ErrorIllegalArgument, nullptr);
        VORNIX_EXPECT_ERROR(this->directory->fileExists(name), ErrorIllegalArgument, nullptr);
        VORNIX_EXPECT_ERROR(this->directory->deleteFile(name, false), ErrorIllegalArgument,
                            nullptr);
        // No file "ok" exists, yet the error is about the argument and not about a missing file,
        // so the target name is checked before the source is looked up.
        VORNIX_EXPECT_ERROR(this->directory->renameFile(u"ok", name), ErrorIllegalArgument,
                            nullptr);
    }
    // None of the refused calls may leave a file behind.
    EXPECT_TRUE(this->sortedNames().empty());
}

TYPED_TEST(DirectoryContractTest, TwoLockObjectsSeeOneLock) {
    VornixLock* first = this->directory->makeLock(u"write.lock");
    VornixLock* second = this->directory->makeLock(u"write.lock");
    EXPECT_FALSE(second->isLocked());
    EXPECT_TRUE(first->tryObtain());
    EXPECT_TRUE(second->isLocked());
    EXPECT_FALSE(second->tryObtain());
    // The lock is not re-entrant: its own holder is refused a second time as well.
    EXPECT_FALSE(first->tryObtain());
    // obtainWithin reports failure by throwing, where tryObtain returns false. A wait of 0 tries
    // without lingering.
    VORNIX_EXPECT_ERROR(second->obtainWithin(0), ErrorIo, "Lock obtain timed out");
    first->release();
    EXPECT_FALSE(second->isLocked());
    EXPECT_TRUE(second->obtainWithin(0));
    second->release();
    releaseRef(first);
    releaseRef(second);
}

TYPED_TEST(DirectoryContractTest, OneOfManyRacingThreadsGetsTheLock) {
    for (int32_t round = 0; round < 20; ++round) {
        std::atomic<int32_t> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < 6; ++t) {
            threads.emplace_back([this, &winners, &go] {
                VornixLock* lock = this->directory->makeLock(u"commit.lock");
                // The threads spin until all have been started, so that their attempts fall as
                // close together as possible.
                while (!go.load()) {
                    std::this_thread::yield();
                }
                if (lock->tryObtain()) {
                    ++winners;
                }
                // The winner drops its lock object without calling release. The lock must stay
                // held regardless, or a slower thread could win as well and the count would pass
                // 1.
                releaseRef(lock);
            });
        }
        go = true;
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(winners.load(), 1);
        // A fresh object for the same name frees the lock after the joins; without this the next
        // round would have no winner.
        VornixLock* lock = this->directory->makeLock(u"commit.lock");
        lock->release();
        releaseRef(lock);
    }
}

TYPED_TEST(DirectoryContractTest, SyncKeepsContentAndNames) {
    IndexOutput* output = this->directory->createOutput(u"segments.new");
    output->writeInt32(42);
    // Started syncs change neither the bytes nor the position, also after a seek back.
    output->startSync();
    EXPECT_EQ(output->position(), 4);
    output->seek(3);
    output->startSync();
    output->writeByte(43);
    output->writeByte(44);
    output->startSync();
    output->sync();
    output->close();
    releaseRef(output);
    // The content is synced before the rename and the directory after it, so that the final name
    // cannot become durable ahead of the bytes it stands for.
    this->directory->syncFile(u"segments.new");
    this->directory->renameFile(u"segments.new", u"segments");
    this->directory->syncDirectory();
    EXPECT_EQ(this->readFile(u"segments"), (Bytes{0, 0, 0, 43, 44}));
}

}  // namespace
}  // namespace store
}  // namespace vornix
