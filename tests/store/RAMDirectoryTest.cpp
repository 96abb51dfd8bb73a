// The in-memory directory: its files, streams, lock and transactions.
#include "vornix/store/RAMDirectory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/FileBytes.h"

namespace vornix {
namespace store {
namespace {

using Bytes = std::vector<uint8_t>;

// Records the sizes of the block writes it is given.
class CountingOutput : public IndexOutput {
  public:
    // Adds to the total without recording a block, so data passed on byte by byte would be missing
    // from `blocks`.
    void writeByte(uint8_t) override { ++total; }
    void writeBytes(const uint8_t*, int32_t count) override {
        blocks.push_back(count);
        total += count;
    }
    void close() override {}
    int64_t position() const override { return total; }
    void seek(int64_t) override {}
    int64_t length() const override { return total; }
    void flush() override {}

    std::vector<int32_t> blocks;
    int64_t total = 0;
};

class RAMDirectoryTest : public ::testing::Test {
  protected:
    // Closes before giving back the reference. After the test that closes the directory itself
    // this is a second close, which must therefore be harmless.
    ~RAMDirectoryTest() override {
        directory->close();
        releaseRef(directory);
    }

    void write(const std::u16string& name, const Bytes& bytes) {
        testsupport::writeFileBytes(directory, name, bytes);
    }
    Bytes read(const std::u16string& name) { return testsupport::readFileBytes(directory, name); }

    std::vector<std::u16string> names() {
        std::vector<std::u16string> list = directory->fileNames();
        // Sorted so that the expected lists don't depend on the order in which the directory
        // returns its names.
        std::sort(list.begin(), list.end());
        return list;
    }

    TransactionalRAMDirectory* directory = new TransactionalRAMDirectory();
};

TEST_F(RAMDirectoryTest, LengthCountsOnlyFlushedBytes) {
    IndexOutput* output = directory->createOutput(u"f");
    Bytes bytes(1025, 1);
    output->writeBytes(bytes.data(), 100);
    // The 100 bytes are still in the output's buffer, so neither the directory nor the output
    // itself counts them until close flushes.
    EXPECT_EQ(directory->fileLength(u"f"), 0);
    EXPECT_EQ(output->length(), 0);
    output->close();
    EXPECT_EQ(directory->fileLength(u"f"), 100);
    releaseRef(output);
    // Creating over an existing file empties it until the new output flushes.
    output = directory->createOutput(u"f");
    EXPECT_EQ(directory->fileLength(u"f"), 0);
    output->writeBytes(bytes.data(), 1025);
    // Unlike the 100 bytes before, a write of 1025 is counted in full while the output is still
    // open, with nothing left waiting in the buffer.
    EXPECT_EQ(directory->fileLength(u"f"), 1025);
    output->close();
    releaseRef(output);
}

TEST_F(RAMDirectoryTest, ScratchOutputWritesItselfOutBlockByBlock) {
    RAMIndexOutput scratch;
    Bytes bytes(2500);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    scratch.writeBytes(bytes.data(), 2500);
    CountingOutput counting;
    // No flush comes first, so writeTo itself has to include bytes still buffered. The 2500 bytes
    // go out as two full blocks of 1024 and a rest of 452.
    scratch.writeTo(&counting);
    EXPECT_EQ(counting.blocks, (std::vector<int32_t>{1024, 1024, 452}));

    // After a reset the blocks are overwritten and the length starts again.
    scratch.reset();
    EXPECT_EQ(scratch.length(), 0);
    // One byte now lies over the old 2500. The copy must hold just that byte, with nothing of the
    // earlier content after it.
    scratch.writeByte(7);
    IndexOutput* copy = directory->createOutput(u"copy");
    scratch.writeTo(copy);
    copy->close();
    releaseRef(copy);
    EXPECT_EQ(read(u"copy"), Bytes{7});
    scratch.close();
}

TEST_F(RAMDirectoryTest, InputKeepsReadingAFileDeletedUnderIt) {
    write(u"f", Bytes(3000, 4));
    IndexInput* input = directory->open(u"f");
    directory->deleteFile(u"f");
    // A new file takes the same name, so an input that looked its file up again by name would find
    // one byte instead of 3000.
    write(u"f", Bytes{1});
    Bytes bytes(3000);
    input->readBytes(bytes.data(), 3000);
    EXPECT_EQ(bytes, Bytes(3000, 4));
    input->close();
    releaseRef(input);
}

TEST_F(RAMDirectoryTest, RenameOfAMissingFileFailsAndStillRemovesTheTarget) {
    write(u"to", Bytes{1});
    VORNIX_EXPECT_ERROR(directory->renameFile(u"from", u"to"), ErrorIo,
                        "cannot rename from, file does not exist");
    // The target is lost even though the rename failed, so a caller can't count on the old file
    // after this error.
    EXPECT_FALSE(directory->fileExists(u"to"));
    VORNIX_EXPECT_ERROR(directory->open(u"to"), ErrorIo,
                        "[RAMDirectory::open] The requested file does not exist: to");
}

TEST_F(RAMDirectoryTest, TouchAlwaysChangesTheTime) {
    write(u"f", Bytes{1});
    int64_t before = directory->modifiedTime(u"f");
    // The calls may fall within the same tick of the clock, so the time has to change even if the
    // clock has not. Only a difference is checked, not that the time grows.
    directory->touchFile(u"f");
    int64_t first = directory->modifiedTime(u"f");
    directory->touchFile(u"f");
    int64_t second = directory->modifiedTime(u"f");
    EXPECT_NE(first, before);
    EXPECT_NE(second, first);
}

TEST_F(RAMDirectoryTest, LockIsTheExistenceOfItsFile) {
    VornixLock* lock = directory->makeLock(u"write.lock");
    EXPECT_EQ(lock->toString(), u"LockFile@RAM");
    // Creating the file by hand is enough to lock, without any call on the lock object.
    write(u"write.lock", {});
    EXPECT_TRUE(lock->isLocked());
    EXPECT_FALSE(lock->tryObtain());
    // Removes the file although this object never obtained the lock: release does not check who
    // created it.
    lock->release();
    EXPECT_FALSE(directory->fileExists(u"write.lock"));
    EXPECT_TRUE(lock->tryObtain());
    EXPECT_TRUE(directory->fileExists(u"write.lock"));
    lock->release();
    releaseRef(lock);
}

TEST_F(RAMDirectoryTest, AbortUndoesEveryChangeOfTheTransaction) {
    write(u"kept", Bytes{1});
    write(u"deleted", Bytes{2});
    write(u"replaced", Bytes{3});
    directory->beginTransaction();
    EXPECT_TRUE(directory->transactionOpen());
    directory->deleteFile(u"deleted");
    write(u"replaced", Bytes{30});
    // Replaced twice, so the abort must return to the content from before the transaction, 3, and
    // not to the 30 in between.
    write(u"replaced", Bytes{31});
    write(u"new", Bytes{4});
    // The lock file is the exception: it is created inside the transaction and still exists after
    // the abort, as the list of names below shows.
    write(u"write.lock", {});
    EXPECT_EQ(read(u"replaced"), Bytes{31});
    directory->abortTransaction();
    EXPECT_FALSE(directory->transactionOpen());
    EXPECT_EQ(names(),
              (std::vector<std::u16string>{u"deleted", u"kept", u"replaced", u"write.lock"}));
    EXPECT_EQ(read(u"deleted"), Bytes{2});
    EXPECT_EQ(read(u"replaced"), Bytes{3});
}

// Files made inside a transaction have no earlier state to come back to.
TEST_F(RAMDirectoryTest, AbortForgetsFilesCreatedAndThenDeletedOrReplacedInside) {
    directory->beginTransaction();
    write(u"temp", Bytes{1});
    directory->deleteFile(u"temp");
    write(u"twice", Bytes{1});
    // The file being replaced was itself made inside the transaction. If it were kept as the
    // earlier state, the abort would bring back a file that did not exist at the start.
    write(u"twice", Bytes{2});
    directory->abortTransaction();
    EXPECT_TRUE(names().empty());
}

TEST_F(RAMDirectoryTest, CommitKeepsEveryChange) {
    write(u"deleted", Bytes{2});
    write(u"replaced", Bytes{3});
    directory->beginTransaction();
    directory->deleteFile(u"deleted");
    write(u"replaced", Bytes{30});
    write(u"new", Bytes{4});
    directory->commitTransaction();
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"new", u"replaced"}));
    EXPECT_EQ(read(u"replaced"), Bytes{30});
    // A later transaction starts from the committed state.
    directory->beginTransaction();
    // The file was new in the first transaction but is an existing one for this transaction. Were
    // it still remembered as new after the commit, the abort would drop it instead of restoring
    // it.
    directory->deleteFile(u"new");
    directory->abortTransaction();
    EXPECT_EQ(read(u"new"), Bytes{4});
}

TEST_F(RAMDirectoryTest, TransactionMisuseFailsWithError11) {
    VORNIX_EXPECT_ERROR(directory->commitTransaction(), ErrorTransaction,
                        "There is no open transaction.");
    VORNIX_EXPECT_ERROR(directory->abortTransaction(), ErrorTransaction,
                        "There is no open transaction.");
    directory->beginTransaction();
    // The refused call leaves the first transaction open, which is why the commit further down
    // succeeds.
    VORNIX_EXPECT_ERROR(directory->beginTransaction(), ErrorTransaction,
                        "Must resolve previous transaction before starting another.");
    write(u"a", Bytes{1});
    VORNIX_EXPECT_ERROR(directory->renameFile(u"a", u"b"), ErrorTransaction,
                        "TransactionalRAMDirectory disallows renameFile during a transaction.");
    directory->commitTransaction();
    // The same rename works once the transaction is resolved, so the refusal above changed
    // nothing.
    directory->renameFile(u"a", u"b");
    EXPECT_EQ(read(u"b"), Bytes{1});
}

TEST_F(RAMDirectoryTest, CloseAbortsAnOpenTransaction) {
    write(u"a", Bytes{1});
    directory->beginTransaction();
    write(u"b", Bytes{2});
    directory->close();
    EXPECT_FALSE(directory->transactionOpen());
    // Not only the uncommitted "b" is gone but also "a", written before the transaction: closing
    // empties the directory.
    EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace store
}  // namespace vornix
