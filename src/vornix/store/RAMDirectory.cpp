// The in-memory directory, its streams and lock, and its transactional form.
#include "vornix/store/RAMDirectory.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

namespace {

// Files are reference-counted block lists held in a name table; outputs append to the blocks and
// inputs copy from them. The table owns one reference per file and each open stream owns another,
// so removing a name never frees content a stream still uses. Table access goes through
// filesMutex, which is taken again by nested calls and therefore has to be reentrant. During a
// transaction, files that are about to be deleted or replaced move with their reference into a
// second table, from which an abort puts them back and a commit releases them.
[[noreturn]] void throwMissing(const std::u16string& name) {
    throw KavrelError(ErrorIo, ("File does not exist: " + toUtf8(name)).c_str());
}

}  // namespace

RAMFile::RAMFile() : modifiedTime(currentTimeMillis()) {}

// ---------------------------------------------------------------------------------------

// A lock that is the existence of a file of the lock's name in the directory.
class RAMDirectory::RAMLock : public VornixLock {
  public:
    RAMLock(RAMDirectory* directory_, const std::u16string& name_)
        : directory(directory_), name(name_) {}

    // The test and the creation happen under one hold of filesMutex, so two threads cannot both
    // find the name free. fileExists and createOutput lock the same mutex again on this thread.
    bool tryObtain() override {
        vornix::util::MutexGuard guard(directory->filesMutex);
        if (directory->fileExists(name)) {
            return false;
        }
        IndexOutput* output = directory->createOutput(name);
        try {
            // The file's existence is the lock, so nothing is written and the output is closed at
            // once.
            output->close();
        } catch (...) {
            releaseRef(output);
            throw;
        }
        releaseRef(output);
        return true;
    }
    void release() override { directory->deleteFile(name, true); }
    bool isLocked() override { return directory->fileExists(name); }
    std::u16string toString() const override { return u"LockFile@RAM"; }

  private:
    RAMDirectory* directory;  // not owned: the lock lives no longer than its directory
    std::u16string name;
};

RAMDirectory::RAMDirectory() = default;

RAMDirectory::~RAMDirectory() {
    for (auto& entry : files) {
        releaseRef(entry.second);
    }
}

RAMFile* RAMDirectory::findFile(const std::u16string& name) {
    auto it = files.find(name);
    if (it == files.end()) {
        return nullptr;
    }
    // The reference is added while the caller holds filesMutex; otherwise a delete on another
    // thread could free the file before the caller has it.
    it->second->addRef();
    return it->second;
}

bool RAMDirectory::doDeleteFile(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    auto it = files.find(name);
    if (it != files.end()) {
        // This drops just the table's reference. The blocks live on until the last stream open on
        // the file lets go.
        releaseRef(it->second);
        files.erase(it);
    }
    return true;
}

std::vector<std::u16string> RAMDirectory::fileNames() {
    vornix::util::MutexGuard guard(filesMutex);
    std::vector<std::u16string> names;
    names.reserve(files.size());
    for (const auto& entry : files) {
        names.push_back(entry.first);
    }
    return names;
}

bool RAMDirectory::fileExists(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    return files.count(name) != 0;
}

int64_t RAMDirectory::modifiedTime(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    auto it = files.find(name);
    if (it == files.end()) {
        throwMissing(name);
    }
    return it->second->modifiedTime;
}

int64_t RAMDirectory::fileLength(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    auto it = files.find(name);
    if (it == files.end()) {
        throwMissing(name);
    }
    return it->second->length;
}

IndexInput* RAMDirectory::open(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    auto it = files.find(name);
    if (it == files.end()) {
        throw KavrelError(
            ErrorIo,
            ("[RAMDirectory::open] The requested file does not exist: " + toUtf8(name)).c_str());
    }
    // The input adds its own reference in its constructor, still under filesMutex, so the file
    // cannot be freed between the lookup and the open.
    RAMIndexInput* input = new RAMIndexInput(it->second);
    input->setFileName(name);
    return input;
}

void RAMDirectory::touchFile(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    auto it = files.find(name);
    if (it == files.end()) {
        it = files.emplace(name, new RAMFile()).first;
    }
    RAMFile* file = it->second;
    int64_t now = currentTimeMillis();
    // A file made just above usually carries the current millisecond, so it waits too. With a
    // stored time of 5000 and a clock at 5000, the loop sleeps until the clock gives another
    // value, such as 5001, and that is stored. The mutex is held meanwhile.
    while (now == file->modifiedTime) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = currentTimeMillis();
    }
    file->modifiedTime = now;
}

void RAMDirectory::renameFile(const std::u16string& from, const std::u16string& to) {
    checkFileName(from);
    checkFileName(to);
    vornix::util::MutexGuard guard(filesMutex);
    auto source = files.find(from);
    if (from == to && source != files.end()) {
        // Renaming a file onto itself must not remove it as the old `to`.
        return;
    }
    // The new name is made first and the entry moves under it without allocating, so
    // running out of memory leaves both files where they were.
    std::u16string newName = to;
    // Erasing the target leaves `source` valid, since a map erase invalidates only iterators to
    // the erased entry, and the two names differ whenever `source` was found.
    auto target = files.find(to);
    if (target != files.end()) {
        releaseRef(target->second);
        files.erase(target);
    }
    if (source == files.end()) {
        throw KavrelError(ErrorIo,
                          ("cannot rename " + toUtf8(from) + ", file does not exist").c_str());
    }
    // The extracted node keeps its file pointer, so the table's reference moves along with no
    // count change. The insert cannot meet a duplicate key, because any old target was erased
    // above.
    auto entry = files.extract(source);
    entry.key() = std::move(newName);
    files.insert(std::move(entry));
}

IndexOutput* RAMDirectory::createOutput(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    // The reference the file is created with becomes the table's; the output adds a second one for
    // itself.
    RAMFile* file = new RAMFile();
    IndexOutput* output = nullptr;
    try {
        // Made before the file is listed: a file listed without its output would stay (a
        // lock file, held for good).
        output = new RAMIndexOutput(file);
        auto it = files.find(name);
        if (it != files.end()) {
            // Inputs open on the replaced file keep reading the old content through their own
            // references.
            releaseRef(it->second);
            it->second = file;
        } else {
            files.emplace(name, file);
        }
    } catch (...) {
        // An exception can only come before the table has taken the file, so both the output's
        // reference and the creation reference are given up here.
        releaseRef(output);
        releaseRef(file);
        throw;
    }
    return output;
}

VornixLock* RAMDirectory::makeLock(const std::u16string& name) {
    checkFileName(name);
    return new RAMLock(this, name);
}

void RAMDirectory::close() {
    vornix::util::MutexGuard guard(filesMutex);
    for (auto& entry : files) {
        releaseRef(entry.second);
    }
    files.clear();
}

std::u16string RAMDirectory::toString() const {
    return u"RAMDirectory";
}

std::u16string RAMDirectory::directoryKind() const {
    return u"RAM";
}

// ---------------------------------------------------------------------------------------

RAMIndexOutput::RAMIndexOutput() : file(new RAMFile()) {}

RAMIndexOutput::RAMIndexOutput(RAMFile* file_) : file(file_) {
    file->addRef();
}

RAMIndexOutput::~RAMIndexOutput() {
    try {
        BufferedIndexOutput::close();
    } catch (...) {
        // A destructor reports nothing; callers close their outputs first.
    }
    // This stands outside the try block so that the file is released even when closing throws.
    releaseRef(file);
}

void RAMIndexOutput::close() {
    BufferedIndexOutput::close();
}

void RAMIndexOutput::seek(int64_t target) {
    BufferedIndexOutput::seek(target);
    // The pointer moves after the base class's seek, so any bytes that call still hands to
    // writeRaw land at the old position.
    writePointer = target;
}

int64_t RAMIndexOutput::length() const {
    return file->length;
}

// Splits the bytes at block boundaries and moves writePointer along. If StreamBufferSize were
// 1024, writing 100 bytes at position 1000 would put 24 bytes at the end of block 0 and 76 at the
// start of block 1.
void RAMIndexOutput::writeRaw(const uint8_t* source, int32_t count) {
    int64_t left = count;
    while (left > 0) {
        size_t block = static_cast<size_t>(writePointer / StreamBufferSize);
        int32_t offset = static_cast<int32_t>(writePointer % StreamBufferSize);
        int32_t piece = StreamBufferSize - offset;
        if (piece > left) {
            piece = static_cast<int32_t>(left);
        }
        // This is a loop because a seek beyond the last block can leave several blocks to add
        // before the one being written.
        while (block >= file->blocks.size()) {
            // Owned before the list grows, which may fail.
            std::unique_ptr<uint8_t[]> fresh(new uint8_t[StreamBufferSize]());
            file->blocks.push_back(std::move(fresh));
        }
        std::memcpy(file->blocks[block].get() + offset, source, static_cast<size_t>(piece));
        source += piece;
        left -= piece;
        writePointer += piece;
    }
    // Overwriting bytes inside the file leaves the length alone; it grows only when the write ends
    // past it.
    if (writePointer > file->length) {
        file->length = writePointer;
    }
    file->modifiedTime = currentTimeMillis();
}

void RAMIndexOutput::writeTo(IndexOutput* output) {
    // The loop below works from the file's length and blocks, which do not include bytes still in
    // this output's buffer.
    flush();
    int64_t end = file->length;
    int64_t done = 0;
    for (size_t block = 0; done < end; ++block) {
        // The last block may be partly filled. With blocks of 1024 bytes and a length of 2500, the
        // pieces are 1024, 1024 and 452; an empty file writes nothing.
        int64_t piece = end - done < StreamBufferSize ? end - done : StreamBufferSize;
        output->writeBytes(file->blocks[block].get(), static_cast<int32_t>(piece));
        done += piece;
    }
}

void RAMIndexOutput::reset() {
    // The seek comes first because bytes it still writes out could raise the length through
    // writeRaw. Setting the length last makes it 0 whatever was buffered.
    seek(0);
    file->length = 0;
}

// ---------------------------------------------------------------------------------------

RAMIndexInput::RAMIndexInput(RAMFile* file_)
    : BufferedIndexInput(StreamBufferSize), file(file_), fileLength(file_->length) {
    file->addRef();
}

// The clone shares the blocks but has its own read position, and it keeps the length the original
// saw rather than asking the file again.
RAMIndexInput::RAMIndexInput(const RAMIndexInput& other)
    : BufferedIndexInput(other),
      file(other.file),
      readPointer(other.readPointer),
      fileLength(other.fileLength) {
    file->addRef();
}

RAMIndexInput::~RAMIndexInput() {
    releaseRef(file);
}

IndexInput* RAMIndexInput::clone() const {
    return new RAMIndexInput(*this);
}

void RAMIndexInput::close() {
    BufferedIndexInput::close();
    // A null `file` is what readRaw takes as closed, so this relies on releaseRef clearing the
    // pointer.
    releaseRef(file);
}

std::u16string RAMIndexInput::directoryKind() const {
    return u"RAM";
}

void RAMIndexInput::readRaw(uint8_t* destination, int32_t count) {
    if (file == nullptr) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    // Subtracting from fileLength avoids overflow in a sum. A position beyond the end makes the
    // difference negative, so even a count of 0 throws there.
    if (readPointer < 0 || count > fileLength - readPointer) {
        throwReadPastEof(readPointer);
    }
    int64_t pointer = readPointer;
    int32_t left = count;
    while (left > 0) {
        size_t block = static_cast<size_t>(pointer / StreamBufferSize);
        int32_t offset = static_cast<int32_t>(pointer % StreamBufferSize);
        int32_t piece = StreamBufferSize - offset;
        if (piece > left) {
            piece = left;
        }
        std::memcpy(destination, file->blocks[block].get() + offset, static_cast<size_t>(piece));
        destination += piece;
        left -= piece;
        pointer += piece;
    }
    // The position is stored once the whole range has been copied; the loop advances a local copy.
    readPointer = pointer;
}

// ---------------------------------------------------------------------------------------

TransactionalRAMDirectory::TransactionalRAMDirectory() = default;

TransactionalRAMDirectory::~TransactionalRAMDirectory() {
    // Archived files are no longer in the main table, so the base destructor would not release
    // them.
    for (auto& entry : archivedFiles) {
        releaseRef(entry.second);
    }
}

void TransactionalRAMDirectory::beginTransaction() {
    vornix::util::MutexGuard guard(filesMutex);
    if (isTransactionOpen) {
        throw KavrelError(ErrorTransaction,
                          "Must resolve previous transaction before starting another.");
    }
    isTransactionOpen = true;
}

void TransactionalRAMDirectory::commitTransaction() {
    vornix::util::MutexGuard guard(filesMutex);
    if (!isTransactionOpen) {
        throw KavrelError(ErrorTransaction, "There is no open transaction.");
    }
    createdInTransaction.clear();
    // Files made during the transaction are already in the table, so committing only has to forget
    // their names and drop the old versions.
    for (auto& entry : archivedFiles) {
        releaseRef(entry.second);
    }
    archivedFiles.clear();
    isTransactionOpen = false;
}

// Removes the created files first and then puts the archived ones back. If "a" existed and was
// replaced, its new file is dropped in the first loop and the old one returns under the same name
// in the second.
void TransactionalRAMDirectory::abortTransaction() {
    vornix::util::MutexGuard guard(filesMutex);
    if (!isTransactionOpen) {
        throw KavrelError(ErrorTransaction, "There is no open transaction.");
    }
    for (const std::u16string& name : createdInTransaction) {
        // The size test keeps size() - 5 from wrapping round on short names. "write.lock" has 10
        // code units and is compared from index 5; ".lock" alone also counts.
        bool isLockFile = name.size() >= 5 && name.compare(name.size() - 5, 5, u".lock") == 0;
        if (isLockFile) {
            // A lock is held for as long as its file exists, so removing the file here would free
            // a lock someone may still hold.
            continue;
        }
        auto it = files.find(name);
        if (it != files.end()) {
            releaseRef(it->second);
            files.erase(it);
        }
    }
    createdInTransaction.clear();
    for (auto& entry : archivedFiles) {
        auto it = files.find(entry.first);
        if (it != files.end()) {
            // A lock file made during the transaction over an archived one: the old one
            // comes back, as for every other file.
            releaseRef(it->second);
            it->second = entry.second;
        } else {
            files.emplace(entry.first, entry.second);
        }
    }
    // The references went back to the main table with the pointers, so the entries are cleared
    // without being released.
    archivedFiles.clear();
    isTransactionOpen = false;
}

bool TransactionalRAMDirectory::archive(const std::u16string& name) {
    // A file made during the transaction has nothing to come back to on abort.
    if (createdInTransaction.count(name) != 0 || archivedFiles.count(name) != 0) {
        return false;
    }
    auto it = files.find(name);
    if (it == files.end()) {
        return false;
    }
    // The pointer is added to the archive before it leaves the table, so a failed allocation
    // leaves the file listed. Its reference moves with it.
    archivedFiles.emplace(name, it->second);
    files.erase(it);
    return true;
}

void TransactionalRAMDirectory::unarchive(const std::u16string& name) {
    auto it = archivedFiles.find(name);
    if (it == archivedFiles.end()) {
        throw KavrelError(ErrorTransaction, "File submitted for unarchival was not archived.");
    }
    // createOutput may already have listed a new file under this name before it failed; that file
    // is released and the old one takes its place.
    auto existing = files.find(name);
    if (existing != files.end()) {
        releaseRef(existing->second);
        existing->second = it->second;
    } else {
        files.emplace(name, it->second);
    }
    archivedFiles.erase(it);
}

bool TransactionalRAMDirectory::doDeleteFile(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    if (isTransactionOpen) {
        // Moving the file aside already takes it out of the table, so there is nothing left to
        // delete.
        if (archive(name)) {
            return true;
        }
        // A file made in this transaction is really deleted, and its name is forgotten. If it had
        // replaced an older file, that one is still archived and returns on abort.
        createdInTransaction.erase(name);
    }
    return RAMDirectory::doDeleteFile(name);
}

void TransactionalRAMDirectory::renameFile(const std::u16string& from, const std::u16string& to) {
    // Held across both the test and the rename, so no transaction can begin between them.
    vornix::util::MutexGuard guard(filesMutex);
    if (isTransactionOpen) {
        throw KavrelError(ErrorTransaction,
                          "TransactionalRAMDirectory disallows renameFile during a transaction.");
    }
    RAMDirectory::renameFile(from, to);
}

IndexOutput* TransactionalRAMDirectory::createOutput(const std::u16string& name) {
    checkFileName(name);
    vornix::util::MutexGuard guard(filesMutex);
    if (!isTransactionOpen) {
        return RAMDirectory::createOutput(name);
    }
    // This has to come before the base class's createOutput, which would release the existing file
    // and leave an abort nothing to restore.
    bool archived = archive(name);
    try {
        IndexOutput* output = RAMDirectory::createOutput(name);
        try {
            createdInTransaction.insert(name);
        } catch (...) {
            releaseRef(output);
            throw;
        }
        return output;
    } catch (...) {
        if (archived) {
            // The old file goes back only if this call moved it; one archived earlier in the
            // transaction stays archived for the abort.
            unarchive(name);
        }
        throw;
    }
}

void TransactionalRAMDirectory::close() {
    vornix::util::MutexGuard guard(filesMutex);
    if (isTransactionOpen) {
        // The abort returns archived files to the main table, so the base class's close releases
        // them with the rest.
        abortTransaction();
    }
    RAMDirectory::close();
}

}  // namespace store
}  // namespace vornix
