// A directory wrapper that fails, or stops as if its process were killed, at its Nth step.
#ifndef VORNIX_TESTS_SUPPORT_FAULTYDIRECTORY_H
#define VORNIX_TESTS_SUPPORT_FAULTYDIRECTORY_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vornix/store/Directory.h"
#include "vornix/util/Mutex.h"

namespace vornix {
namespace testsupport {

// Forwards every operation to an inner directory and counts the steps that change it:
// creating an output, each raw write of an output's bytes (a buffer flush, or a large
// block), renaming, deleting and syncing (an output's sync, syncFile, syncDirectory).
// Armed with failAt(n), the nth counted step from then on either fails with ErrorIo
// "FaultyDirectory: injected failure" (Mode::Fail; the step does nothing, and later steps
// succeed), or stops the directory (Mode::Kill): the step and everything after it throw
// ErrorIo "FaultyDirectory: stopped" and change nothing, as if the process had died there.
// Mode::KillTorn stops the same way, except that a write step it stops at still writes the
// first half of its bytes, like a crash in the middle of a block. Bytes an output had not
// yet flushed are lost; lock files stay where they are. A test raises n until the operation under
// test succeeds, reopening the inner directory after every fault. Safe for concurrent use.
class FaultyDirectory : public vornix::store::Directory {
  public:
    enum Operation : uint32_t {
        Create = 1,
        Write = 2,
        Rename = 4,
        Delete = 8,
        Sync = 16,
        AnyOperation = 31,
    };
    enum class Mode { Fail, Kill, KillTorn };

    // Adds a reference on `inner`.
    explicit FaultyDirectory(vornix::store::Directory* inner_);
    ~FaultyDirectory() override;

    // Arms the fault at the nth counted step (1 is the next one) among `operations`, and
    // restarts the count. n = 0 disarms.
    void failAt(int32_t n, Mode mode = Mode::Fail, uint32_t operations = AnyOperation);
    // Counted steps among the armed kinds since the last failAt (or construction).
    int32_t operationCount() const;
    // Whether the armed fault has fired.
    bool faulted() const;
    // Whether the directory has stopped.
    bool killed() const;
    // Lets `bytes` more bytes be written, then fills up like a full file system: from then
    // on every write step that does not fit writes nothing and throws ErrorIo "File IO
    // Write error: <name>: No space left on device", as the file-system directory words
    // it; other steps go on. A negative count lifts the limit. Restarts the byte count.
    void fillAfter(int64_t bytes);
    // The bytes written since the last fillAfter (or construction), refused ones excluded.
    int64_t bytesWritten() const;
    // Whether a write was refused since the last fillAfter.
    bool filledUp() const;
    // Counts a write of `count` bytes to `name` against the limit of fillAfter; throws as
    // said there when it does not fit. Used by the wrapped outputs.
    void consumeSpace(const std::string& name, int32_t count);
    // The steps counted so far, one text each ("create _1.fnm", "write _1.fnm 1024",
    // "rename segments.new segments", "delete _1.fnm"), for a failing test to print.
    std::vector<std::string> journal() const;
    vornix::store::Directory* getInner() const { return inner; }

    using Directory::open;
    bool doDeleteFile(const std::u16string& name) override;
    std::vector<std::u16string> fileNames() override;
    bool fileExists(const std::u16string& name) override;
    int64_t modifiedTime(const std::u16string& name) override;
    int64_t fileLength(const std::u16string& name) override;
    vornix::store::IndexInput* open(const std::u16string& name, int32_t bufferCapacity) override;
    vornix::store::IndexInput* open(const std::u16string& name) override;
    void touchFile(const std::u16string& name) override;
    void renameFile(const std::u16string& from, const std::u16string& to) override;
    vornix::store::IndexOutput* createOutput(const std::u16string& name) override;
    vornix::store::VornixLock* makeLock(const std::u16string& name) override;
    void close() override;
    std::u16string toString() const override;
    std::u16string directoryKind() const override;
    void syncFile(const std::u16string& name) override;
    void syncDirectory() override;

    // Counts one step of kind `operation` described by `what`; throws when it is the armed
    // one or the directory has stopped. Returns true when the step is a torn write that
    // should write half its bytes before it throws. Used by the wrapped outputs.
    bool step(Operation operation, const std::string& what);
    // Throws the failure of a step that returned true.
    [[noreturn]] static void throwStopped();
    // Throws when the directory has stopped.
    void checkAlive() const;

  private:
    vornix::store::Directory* inner;
    mutable vornix::util::Mutex faultMutex;
    // Guarded by faultMutex.
    int32_t armedAt = 0;
    Mode armedMode = Mode::Fail;
    uint32_t armedOperations = AnyOperation;
    int32_t counted = 0;
    bool hasFaulted = false;
    bool isKilled = false;
    std::vector<std::string> steps;
    // Guarded by faultMutex: the bytes that may still be written (negative: no limit), the
    // bytes written, and whether a write was refused.
    int64_t spaceLeft = -1;
    int64_t written = 0;
    bool isFull = false;
};

// gtest prints a mode by its name.
inline void PrintTo(FaultyDirectory::Mode mode, std::ostream* out) {
    *out << (mode == FaultyDirectory::Mode::Fail   ? "Fail"
             : mode == FaultyDirectory::Mode::Kill ? "Kill"
                                                   : "KillTorn");
}

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_FAULTYDIRECTORY_H
