// The file-system directory: shared instances, erasing, lock names, paths and failures.
#include "vornix/store/FSDirectory.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/ExpectError.h"
#include "support/FaultyDirectory.h"
#include "support/ScratchFolder.h"
#include "vornix/store/LockHolder.h"

namespace vornix {
namespace store {
namespace {

using Bytes = std::vector<uint8_t>;

// Each byte becomes one UTF-16 unit without any UTF-8 decoding, so this is right only for ASCII
// paths.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Writes straight to disk, past the directory under test, and replaces any earlier content. The
// stream is a temporary, so it is flushed and closed before the next statement runs.
void makeFile(const std::string& path, const std::string& content = "x") {
    std::ofstream(path, std::ios::binary) << content;
}

class FSDirectoryTest : public ::testing::Test {
  protected:
    // Each call counts as one more opening of the shared instance and has to be paired with give.
    // With create set, index files and this folder's lock files are erased first.
    FSDirectory* open(bool create = false) {
        return FSDirectory::getDirectory(folder.widePath(), create);
    }
    static void give(FSDirectory* directory) {
        directory->close();
        releaseRef(directory);
    }
    // Reads the folder itself and not through FSDirectory, so it also shows lock files and
    // anything the directory would hide.
    std::vector<std::string> filesOnDisk() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::ScratchFolder folder;
};

TEST_F(FSDirectoryTest, OneInstancePerFolderUntilTheLastClose) {
    std::string relative =
        std::filesystem::relative(folder.path(), std::filesystem::current_path()).string();
    FSDirectory* byAbsolute = open();
    // A relative path and one with a "/./" in it must resolve to the same folder, and so to the
    // same pointer as the absolute path.
    FSDirectory* byRelative = FSDirectory::getDirectory(widen(relative), false);
    FSDirectory* withDot = FSDirectory::getDirectory(widen(folder.path() + "/./"), false);
    EXPECT_EQ(byAbsolute, byRelative);
    EXPECT_EQ(byAbsolute, withDot);
    EXPECT_EQ(byAbsolute->getDirectoryPath(), folder.widePath());
    EXPECT_EQ(byAbsolute->toString(), u"FSDirectory@" + folder.widePath());
    // Three openings minus these two closes leave one, so the instance stays shared. The fourth
    // opening below joins it, and only the close of byAbsolute after that brings the count to
    // zero.
    byRelative->close();
    withDot->close();
    releaseRef(byRelative);
    releaseRef(withDot);
    // Still open once: the same instance comes back.
    FSDirectory* again = open();
    EXPECT_EQ(again, byAbsolute);
    give(again);
    byAbsolute->close();
    // Every getDirectory is matched: the next one makes a new instance.
    FSDirectory* fresh = open();
    EXPECT_NE(fresh, byAbsolute);
    // This reference is kept until after the comparison. Had it been dropped earlier, the new
    // instance could have been given the same address and the pointers would compare equal.
    releaseRef(byAbsolute);
    give(fresh);
}

TEST_F(FSDirectoryTest, RefusesAnEmptyPathAndAFileInPlaceOfTheFolder) {
    VORNIX_EXPECT_ERROR(FSDirectory::getDirectory(u"", false), ErrorIo, "Invalid directory");
    makeFile(folder.file("plain"));
    VORNIX_EXPECT_ERROR(FSDirectory::getDirectory(widen(folder.file("plain")), false), ErrorIo,
                        "Found regular file where directory expected");
}

// Even with create false, every missing level of the path is made, here "a", "b" and "index".
TEST_F(FSDirectoryTest, OpeningAMissingFolderCreatesIt) {
    std::string nested = folder.file("a/b/index");
    FSDirectory* directory = FSDirectory::getDirectory(widen(nested), false);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    give(directory);
}

// Creating an index must clear old index files without touching what else lives in the folder.
// Names such as "notes.f12x" or "_1.fx" come close to the pattern and have to survive, while
// "_1.FDT" goes despite its capitals.
TEST_F(FSDirectoryTest, CreatingErasesOnlyTheIndexFilesAndThisFoldersLocks) {
    std::string ownLock =
        "vornix-" + std::string("0123456789abcdef0123456789abcdef") + "-write.lock";
    for (const char* name :
         {"segments", "deletable", "_1.cfs", "_1.f12", "_1.f3", "_1.f100", "_a2.s12", "_1.FDT",
          "notes.txt", "seg", "_1.fx", "notes.f12x", "keep.f1"}) {
        makeFile(folder.file(name));
    }
    makeFile(folder.file(ownLock));  // a lock file of some other folder
    // The probe is opened only to learn the path in the form the directory itself uses, from which
    // lock names are derived. It is closed again so that open(true) below starts with a new
    // instance.
    FSDirectory* probe = open();
    std::u16string lockName = FSDirectory::lockFileName(probe->getDirectoryPath(), u"write.lock");
    give(probe);
    makeFile(folder.file(std::string(lockName.begin(), lockName.end())));
    // "write.lock" has 10 characters; cutting them off leaves the prefix with the digest, to which
    // the second lock name is added.
    makeFile(folder.file(std::string(lockName.begin(), lockName.end() - 10) + "commit.lock"));

    FSDirectory* directory = open(true);
    EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"_1.fx", "keep.f1", "notes.f12x",
                                                       "notes.txt", "seg", ownLock}));
    // Creating again over the open instance erases under it.
    makeFile(folder.file("segments"));
    // The instance is already open, so the same pointer comes back, but create still erases the
    // file just made.
    FSDirectory* again = open(true);
    EXPECT_EQ(again, directory);
    EXPECT_FALSE(directory->fileExists(u"segments"));
    give(again);
    give(directory);
}

TEST_F(FSDirectoryTest, RecognisesIndexFileNames) {
    struct Case {
        const char16_t* name;
        bool vornixFile;
        bool erasable;
    };
    // The columns are the name, isVornixFile and isErasableIndexFile. The second test accepts
    // more: an underscore, lowercase letters or digits, then ".f" or ".s" with any number, so
    // "_1.f100" may be erased though it is not in the first set. Capitals are accepted in an
    // extension, as in "_1.CFS", but not in the segment part, as "_A.f1" shows.
    const Case cases[] = {
        {u"segments", true, true},  {u"segments.new", true, true},
        {u"deletable", true, true}, {u"_1.CFS", true, true},
        {u"_1.f12", true, true},    {u"_12.tvp", true, true},
        {u"_1.f3", false, true},    {u"_1.f100", false, true},
        {u"_1.s12", false, true},   {u"_z9.s0", false, true},
        {u"seg", false, false},     {u"notes.txt", false, false},
        {u"a.del", false, false},   {u"_1.sx", false, false},
        {u"_A.f1", false, false},   {u"x_1.f1", false, false},
        {u"_1.f", false, false},    {u"vornix-ab-write.lock", false, false},
        {u"", false, false},
    };
    for (const Case& c : cases) {
        std::u16string name = c.name;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(FSDirectory::isVornixFile(name), c.vornixFile);
        EXPECT_EQ(FSDirectory::isErasableIndexFile(name), c.erasable);
    }
}

TEST_F(FSDirectoryTest, NamesLockFilesByTheDigestOfTheFolderPath) {
    // md5("/idx") and md5("C:\idx"), worked out separately.
    EXPECT_EQ(FSDirectory::lockFileName(u"/idx", u"write.lock"),
              u"vornix-2e43b45b2b2e4812ead339b5170cdc76-write.lock");
    EXPECT_EQ(FSDirectory::lockFileName(u"C:\\idx", u"commit.lock"),
              u"vornix-e4a7b0dca43985a66a22626f761be9f3-commit.lock");
    // The case of the drive letter does not count, so two spellings of one Windows folder lead to
    // the same lock file.
    EXPECT_EQ(FSDirectory::lockFileName(u"c:\\idx", u"commit.lock"),
              FSDirectory::lockFileName(u"C:\\idx", u"commit.lock"));
    // An empty path gives a runtime error here, whereas getDirectory reports it as an I/O error.
    VORNIX_EXPECT_ERROR(FSDirectory::lockFileName(u"", u"write.lock"), ErrorRuntime,
                        "Invalid directory path");

    FSDirectory* directory = open();
    VornixLock* lock = directory->makeLock(u"write.lock");
    // The lock file lives in the index folder itself, under a name made from that folder's own
    // path, and it appears on disk once the lock is obtained.
    std::u16string expected =
        folder.widePath() + u"/" + FSDirectory::lockFileName(folder.widePath(), u"write.lock");
    EXPECT_EQ(lock->toString(), u"Lock@" + expected);
    EXPECT_TRUE(lock->tryObtain());
    EXPECT_TRUE(std::filesystem::exists(std::string(expected.begin(), expected.end())));
    lock->release();
    releaseRef(lock);
    give(directory);
}

// A lock file records its holder; a record is read back whole or not at all, and a holder
// that is gone (or another process under the same id) is not alive.
TEST_F(FSDirectoryTest, LockFilesRecordTheirHolder) {
    FSDirectory* directory = open();
    VornixLock* lock = directory->makeLock(u"write.lock");
    ASSERT_TRUE(lock->tryObtain());
    const std::u16string path = FSDirectory::lockFilePath(folder.widePath(), u"write.lock");
    LockHolder holder;
    ASSERT_TRUE(LockHolder::read(std::string(path.begin(), path.end()), holder));
    EXPECT_EQ(holder.pid, static_cast<int64_t>(::getpid()));
    EXPECT_TRUE(holder.isOnThisHost());
    EXPECT_TRUE(holder.isAlive());
    // rfind with a start of 0 can match only at the beginning, so this is a prefix test that
    // leaves the host name open.
    EXPECT_EQ(holder.describe().rfind("process " + std::to_string(::getpid()) + " on host ", 0),
              0u);
    // The process id is unchanged but the start time differs, which stands for another process
    // that was later given the same id.
    LockHolder later = holder;
    later.processStart += 1;
    EXPECT_FALSE(later.isAlive());
    // A holder on another host counts as not alive even though its process id exists here. Code
    // that acts on isAlive should therefore look at isOnThisHost as well.
    LockHolder elsewhere = holder;
    elsewhere.host += "-other";
    EXPECT_FALSE(elsewhere.isAlive());
    lock->release();
    releaseRef(lock);
    // Releasing the lock leaves no record to read.
    EXPECT_FALSE(LockHolder::read(std::string(path.begin(), path.end()), holder));
    // Each text lacks something a full record needs: one has no host, one a process id that is not
    // a number, one a negative id. All must be refused outright, not read in part.
    for (const char* text : {"", "pid=12", "pid=x host=h", "host=h pid=-3", "garbage"}) {
        SCOPED_TRACE(text);
        std::ofstream(folder.file("record")) << text;
        EXPECT_FALSE(LockHolder::read(folder.file("record"), holder));
    }
    give(directory);
}

// On a file system that ignores case, a plain lookup would find "SEGMENTS" too; the directory must
// still answer by the exact name.
TEST_F(FSDirectoryTest, FileExistsComparesNamesExactly) {
    FSDirectory* directory = open();
    makeFile(folder.file("segments"));
    EXPECT_TRUE(directory->fileExists(u"segments"));
    EXPECT_FALSE(directory->fileExists(u"SEGMENTS"));
    std::filesystem::create_directory(folder.file("sub"));
    std::vector<std::u16string> names = directory->fileNames();
    EXPECT_EQ(names, std::vector<std::u16string>{u"segments"});  // folders are not files
    give(directory);
}

TEST_F(FSDirectoryTest, NamesReachTheFileSystemAsUtf8) {
    FSDirectory* directory = open();
    // U+012F cut to its low 8 bits would be "/"; the name must stay one file name.
    std::u16string name = u"_\u012f.frq";
    IndexOutput* output = directory->createOutput(name);
    output->writeByte(1);
    output->close();
    releaseRef(output);
    // U+012F is 4 times 64 plus 47, which UTF-8 writes as 0xC4 and 0xAF. The listing has to decode
    // these two bytes back to the single character.
    EXPECT_EQ(filesOnDisk(), std::vector<std::string>{"_\xC4\xAF.frq"});
    EXPECT_EQ(directory->fileNames(), std::vector<std::u16string>{name});
    EXPECT_TRUE(directory->fileExists(name));
    give(directory);
}

TEST_F(FSDirectoryTest, OpeningAMissingFileFails) {
    FSDirectory* directory = open();
    // The message names the file and gives the system's reason.
    const std::string expected =
        "The file could not be opened.: " + folder.file("missing") + ": No such file or directory";
    VORNIX_EXPECT_ERROR(directory->open(u"missing"), ErrorIo, expected.c_str());
    // Asking for the length of a missing file throws and does not return 0, which would look like
    // an empty file.
    VORNIX_EXPECT_ERROR(directory->fileLength(u"missing"), ErrorIo, nullptr);
    EXPECT_TRUE(directory->deleteFile(u"missing"));  // already gone counts as removed
    give(directory);
}

TEST_F(FSDirectoryTest, ReportsWholeSecondsAndTouchSetsTheTime) {
    FSDirectory* directory = open();
    makeFile(folder.file("f"));
    // The two entries are the access and the modification time. A time far in the past makes it
    // certain that touchFile, not the creation of the file, brings the value near the present.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.file("f").c_str(), old, 0), 0);
    EXPECT_EQ(directory->modifiedTime(u"f"), 1000000000);
    EXPECT_EQ(FSDirectory::modifiedTime(folder.widePath(), u"f"), 1000000000);
    directory->touchFile(u"f");
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The tolerance of a minute allows for a slow run and small clock differences.
    EXPECT_LE(std::abs(directory->modifiedTime(u"f") - now), 60);
    give(directory);
}

// Buffered reading only: a mapped input takes index files as never shortened once written.
TEST_F(FSDirectoryTest, ReadingAFileThatShrankFailsWithoutMoving) {
    FSDirectory* directory = open();
    // The mode is set before open, so that the input created below reads through the buffer.
    directory->setReadMode(FSDirectory::ReadMode::Buffered);
    IndexOutput* output = directory->createOutput(u"f");
    Bytes bytes(4000, 3);
    output->writeBytes(bytes.data(), 4000);
    output->close();
    releaseRef(output);
    IndexInput* input = directory->open(u"f");
    // The file is cut to 1000 bytes while the input is open. The input keeps the length of 4000 it
    // found at opening, so its own bounds check lets the read through and the shortage shows only
    // when the data runs out.
    ASSERT_EQ(::truncate(folder.file("f").c_str(), 1000), 0);
    Bytes into(2000, 0);
    VORNIX_EXPECT_ERROR(input->readBytes(into.data(), 2000), ErrorIo,
                        "IndexInput read past EOF: f (offset 1000, length 4000)");
    // The failed read asked for 2000 bytes and found 1000, which is the offset in the message. The
    // position goes back to where it was, so a caller never continues from the middle of a failed
    // read.
    EXPECT_EQ(input->position(), 0);
    input->seek(1500);
    VORNIX_EXPECT_ERROR(input->readByte(), ErrorIo,
                        "IndexInput read past EOF: f (offset 1500, length 4000)");
    input->close();
    releaseRef(input);
    give(directory);
}

// A file-size limit makes every write past it fail, like a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. Ignoring it makes the write fail with "File too
        // large" instead, so this has to come before the limit is lowered.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit limit = previous;
        // Only the soft limit is lowered. The hard one stays, which lets the destructor raise the
        // soft limit again without special rights. Limit and signal handling apply to the whole
        // process, so the object should live briefly.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

  private:
    struct rlimit previous;
    void (*previousHandler)(int);
};

TEST_F(FSDirectoryTest, AFullDiskIsReportedByWriteAndByClose) {
    FSDirectory* directory = open();
    // One byte more than the buffer holds, so a write of the whole vector cannot wait there.
    Bytes bytes(FSDirectory::FileBufferSize + 1, 1);
    {
        IndexOutput* output = directory->createOutput(u"buffered");
        FileSizeLimit limit(10);
        // The write succeeds even with a limit of 10 bytes, as nothing has reached the disk yet.
        // The error therefore comes from close, and a caller that ignores close would miss the
        // loss.
        output->writeBytes(bytes.data(), 500);  // still in the buffer
        const std::string expected =
            "File IO Write error: " + folder.file("buffered") + ": File too large";
        VORNIX_EXPECT_ERROR(output->close(), ErrorIo, expected.c_str());
        releaseRef(output);
    }
    {
        IndexOutput* output = directory->createOutput(u"direct");
        FileSizeLimit limit(10);
        // Larger than the buffer: written at once, and refused at once.
        const std::string expected =
            "File IO Write error: " + folder.file("direct") + ": File too large";
        VORNIX_EXPECT_ERROR(output->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size())),
                            ErrorIo, expected.c_str());
        releaseRef(output);  // the destructor swallows the second failure
    }
    give(directory);
}

// A writer stopped at any step of "write segments.new, rename it over segments" leaves
// "segments" with its old or its new content, never a mixture or nothing.
TEST_F(FSDirectoryTest, AKilledReplaceLeavesTheOldOrTheNewFile) {
    Bytes oldContent(1500, 1);
    // The new content is longer than two buffers and differs in every byte from the old, so it
    // reaches the disk in several steps and a partly written file can equal neither vector.
    Bytes newContent(2 * FSDirectory::FileBufferSize + 600, 2);
    for (auto mode :
         {testsupport::FaultyDirectory::Mode::Kill, testsupport::FaultyDirectory::Mode::KillTorn}) {
        bool sawNew = false;
        // Each round moves the fault one step further, until a round ends with the new content in
        // place. The bound of 20 stops the loop if that never happens.
        for (int32_t n = 1; !sawNew; ++n) {
            SCOPED_TRACE(n);
            SCOPED_TRACE(mode == testsupport::FaultyDirectory::Mode::Kill ? "kill" : "torn");
            ASSERT_LT(n, 20);
            // Erasing the index files removes what the previous round left, including a
            // half-written "segments.new", so each round starts from the old content alone.
            FSDirectory* directory = open(true);
            IndexOutput* output = directory->createOutput(u"segments");
            output->writeBytes(oldContent.data(), 1500);
            output->close();
            releaseRef(output);

            auto* faulty = new testsupport::FaultyDirectory(directory);
            faulty->failAt(n, mode);
            try {
                // createOutput stays outside the inner try: if it throws there is no new output to
                // release. Once it has returned, the inner handler drops the output and rethrows,
                // so the error number is still checked below.
                output = faulty->createOutput(u"segments.new");
                try {
                    output->writeBytes(newContent.data(), 1000);
                    output->writeBytes(newContent.data() + 1000,
                                       static_cast<int32_t>(newContent.size()) - 1000);
                    output->close();
                } catch (...) {
                    releaseRef(output);
                    throw;
                }
                releaseRef(output);
                faulty->renameFile(u"segments.new", u"segments");
            } catch (const KavrelError& e) {
                EXPECT_EQ(e.number(), ErrorIo);
            }
            releaseRef(faulty);

            // The result is read through the plain directory, as a new process would find it after
            // the writer was stopped.
            IndexInput* input = directory->open(u"segments");
            Bytes content(static_cast<size_t>(input->length()));
            input->readBytes(content.data(), static_cast<int32_t>(content.size()));
            input->close();
            releaseRef(input);
            EXPECT_TRUE(content == oldContent || content == newContent);
            // Becomes true only when the rename took effect, which ends the loop for this mode.
            sawNew = content == newContent;
            give(directory);
        }
    }
}

}  // namespace
}  // namespace store
}  // namespace vornix
