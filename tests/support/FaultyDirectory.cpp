// The fault-injecting directory wrapper.
#include "support/FaultyDirectory.h"

#include "support/TestText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace testsupport {

namespace {

// Hands each flushed block to the inner output and flushes it there at once, so that what
// a fault leaves behind is exactly the blocks written before it.
class FaultyIndexOutput : public vornix::store::BufferedIndexOutput {
  public:
    // Takes over the caller's reference on inner_ and adds one on the directory, which keeps the
    // directory alive as long as its outputs. The addRef comes last: if narrow throws, no count
    // has changed and createOutput still owns inner_.
    FaultyIndexOutput(FaultyDirectory* directory_, vornix::store::IndexOutput* inner_,
                      const std::u16string& name_)
        : directory(directory_), inner(inner_), name(narrow(name_)) {
        directory->addRef();
    }

    // The close has to happen here and not in a base destructor, where writeRaw would no longer
    // resolve to this class and inner would be gone.
    ~FaultyIndexOutput() override {
        if (!directory->killed()) {
            try {
                close();
            } catch (...) {
                // A destructor reports nothing.
            }
        }
        // A stopped process closes nothing: the inner stream goes without its close.
        releaseRef(inner);
        // Goes after inner, because this may be the last reference, and destroying the wrapper
        // drops its hold on the inner directory.
        releaseRef(directory);
    }

    // Returns early when the output is no longer open, even if the directory has stopped.
    void close() override {
        if (!isOpen()) {
            return;
        }
        directory->checkAlive();
        // Comes before the inner close, so that bytes still flushed through writeRaw find inner
        // open.
        BufferedIndexOutput::close();
        inner->close();
    }

    // inner keeps its own position and writeRaw writes wherever that stands, so both must move.
    // The base goes first, while inner still stands where the buffered bytes belong.
    void seek(int64_t position) override {
        directory->checkAlive();
        BufferedIndexOutput::seek(position);
        inner->seek(position);
    }

    int64_t length() const override {
        directory->checkAlive();
        return inner->length();
    }

    void sync() override {
        flush();
        directory->checkAlive();
        inner->sync();
    }

  protected:
    void writeRaw(const uint8_t* source, int32_t count) override {
        // The armed fault is tried before the space limit, so a write that step throws on uses no
        // space and does not enter bytesWritten.
        directory->step(FaultyDirectory::Write, "write " + name + " " + std::to_string(count));
        directory->consumeSpace(name, count);
        inner->writeBytes(source, count);
        inner->flush();
    }

  private:
    FaultyDirectory* directory;
    vornix::store::IndexOutput* inner;
    std::string name;
};

// Forwards to the inner lock while the directory lives; a stopped process releases nothing.
class FaultyLock : public vornix::store::VornixLock {
  public:
    FaultyLock(FaultyDirectory* directory_, vornix::store::VornixLock* inner_)
        : directory(directory_), inner(inner_) {
        directory->addRef();
    }
    ~FaultyLock() override {
        releaseRef(inner);
        releaseRef(directory);
    }

    bool tryObtain() override {
        directory->checkAlive();
        return inner->tryObtain();
    }
    // Does nothing after a stop, where tryObtain and isLocked throw instead.
    void release() override {
        if (!directory->killed()) {
            inner->release();
        }
    }
    bool isLocked() override {
        directory->checkAlive();
        return inner->isLocked();
    }
    std::u16string toString() const override { return inner->toString(); }

  private:
    FaultyDirectory* directory;
    vornix::store::VornixLock* inner;
};

}  // namespace

FaultyDirectory::FaultyDirectory(vornix::store::Directory* inner_) : inner(inner_) {
    inner->addRef();
}

FaultyDirectory::~FaultyDirectory() {
    releaseRef(inner);
}

// Clears the count, the journal and the faulted flag together, so that all three describe the same
// run. isKilled is left alone: rearming does not revive a stopped directory.
void FaultyDirectory::failAt(int32_t n, Mode mode, uint32_t operations) {
    vornix::util::MutexGuard guard(faultMutex);
    armedAt = n;
    armedMode = mode;
    armedOperations = operations;
    counted = 0;
    hasFaulted = false;
    steps.clear();
}

int32_t FaultyDirectory::operationCount() const {
    vornix::util::MutexGuard guard(faultMutex);
    return counted;
}

bool FaultyDirectory::faulted() const {
    vornix::util::MutexGuard guard(faultMutex);
    return hasFaulted;
}

bool FaultyDirectory::killed() const {
    vornix::util::MutexGuard guard(faultMutex);
    return isKilled;
}

void FaultyDirectory::fillAfter(int64_t bytes) {
    vornix::util::MutexGuard guard(faultMutex);
    spaceLeft = bytes;
    written = 0;
    isFull = false;
}

int64_t FaultyDirectory::bytesWritten() const {
    vornix::util::MutexGuard guard(faultMutex);
    return written;
}

bool FaultyDirectory::filledUp() const {
    vornix::util::MutexGuard guard(faultMutex);
    return isFull;
}

// A write is refused whole and leaves spaceLeft as it was, so a smaller one may still fit. After
// fillAfter(100), 60 bytes leave 40, 50 are refused, and 30 then fit, leaving 10 with written at
// 90.
void FaultyDirectory::consumeSpace(const std::string& name, int32_t count) {
    vornix::util::MutexGuard guard(faultMutex);
    if (spaceLeft >= 0 && count > spaceLeft) {
        isFull = true;
        throw KavrelError(ErrorIo,
                          ("File IO Write error: " + name + ": No space left on device").c_str());
    }
    if (spaceLeft >= 0) {
        spaceLeft -= count;
    }
    written += count;
}

std::vector<std::string> FaultyDirectory::journal() const {
    vornix::util::MutexGuard guard(faultMutex);
    return steps;
}

void FaultyDirectory::checkAlive() const {
    vornix::util::MutexGuard guard(faultMutex);
    if (isKilled) {
        throwStopped();
    }
}

void FaultyDirectory::throwStopped() {
    throw KavrelError(ErrorIo, "FaultyDirectory: stopped");
}

// A stopped directory throws for every kind of step, armed or not; otherwise kinds that are not
// armed pass uncounted and unrecorded. With failAt(2, Mode::Fail, Create | Write), a create counts
// 1, a rename is passed over, and the next write counts 2 and fails.
bool FaultyDirectory::step(Operation operation, const std::string& what) {
    vornix::util::MutexGuard guard(faultMutex);
    if (isKilled) {
        throwStopped();
    }
    if ((armedOperations & operation) == 0) {
        return false;
    }
    ++counted;
    // Recorded before the fault fires, so the journal includes the step that failed.
    steps.push_back(what);
    // counted only grows until the next failAt, so the equality holds for one step and later ones
    // pass in Mode::Fail. With armedAt at 0, steps are counted and recorded but none fails.
    if (armedAt > 0 && counted == armedAt) {
        hasFaulted = true;
        if (armedMode == Mode::Fail) {
            throw KavrelError(ErrorIo, "FaultyDirectory: injected failure");
        }
        isKilled = true;
        if (armedMode == Mode::KillTorn && operation == Write) {
            return true;
        }
        throwStopped();
    }
    return false;
}

// The step comes before the inner call, here as in the other counted operations below, so a step
// that throws leaves the inner directory unchanged.
bool FaultyDirectory::doDeleteFile(const std::u16string& name) {
    step(Delete, "delete " + narrow(name));
    return inner->doDeleteFile(name);
}

std::vector<std::u16string> FaultyDirectory::fileNames() {
    checkAlive();
    return inner->fileNames();
}

bool FaultyDirectory::fileExists(const std::u16string& name) {
    checkAlive();
    return inner->fileExists(name);
}

int64_t FaultyDirectory::modifiedTime(const std::u16string& name) {
    checkAlive();
    return inner->modifiedTime(name);
}

int64_t FaultyDirectory::fileLength(const std::u16string& name) {
    checkAlive();
    return inner->fileLength(name);
}

// Returns the inner directory's own input unwrapped, so reads through it are neither counted nor
// stopped.
vornix::store::IndexInput* FaultyDirectory::open(const std::u16string& name,
                                                 int32_t bufferCapacity) {
    checkAlive();
    return inner->open(name, bufferCapacity);
}

vornix::store::IndexInput* FaultyDirectory::open(const std::u16string& name) {
    checkAlive();
    return inner->open(name);
}

void FaultyDirectory::touchFile(const std::u16string& name) {
    checkAlive();
    inner->touchFile(name);
}

void FaultyDirectory::renameFile(const std::u16string& from, const std::u16string& to) {
    step(Rename, "rename " + narrow(from) + " " + narrow(to));
    inner->renameFile(from, to);
}

vornix::store::IndexOutput* FaultyDirectory::createOutput(const std::u16string& name) {
    step(Create, "create " + narrow(name));
    vornix::store::IndexOutput* output = inner->createOutput(name);
    try {
        return new FaultyIndexOutput(this, output, name);
    } catch (...) {
        // The wrapper was not built, so its destructor will not release output; this reference is
        // still ours to drop.
        releaseRef(output);
        throw;
    }
}

vornix::store::VornixLock* FaultyDirectory::makeLock(const std::u16string& name) {
    checkAlive();
    vornix::store::VornixLock* lock = inner->makeLock(name);
    try {
        return new FaultyLock(this, lock);
    } catch (...) {
        releaseRef(lock);
        throw;
    }
}

void FaultyDirectory::close() {
    // The wrapper holds the inner directory only; its owner closes that.
}

std::u16string FaultyDirectory::toString() const {
    return u"FaultyDirectory@" + inner->toString();
}

std::u16string FaultyDirectory::directoryKind() const {
    return inner->directoryKind();
}

void FaultyDirectory::syncFile(const std::u16string& name) {
    step(Sync, "sync " + narrow(name));
    inner->syncFile(name);
}

void FaultyDirectory::syncDirectory() {
    step(Sync, "sync directory");
    inner->syncDirectory();
}

}  // namespace testsupport
}  // namespace vornix
