// Reading a compound file's table and its packed files.
//
// Compound file layout:
//   entryCount   VarInt32
//   entryCount times:
//     dataOffset Int64
//     fileName   String (read into 260 code units, so at most 259 are kept)
//   data         Bytes
#include "vornix/index/CompoundFileReader.h"

#include <string>

#include "vornix/index/FileHelpers.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/MMapIndexInput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Mutex.h"

namespace vornix {
namespace index {

namespace {

// Reads the table at the head of a compound file and serves the packed files as inputs over slices
// of it. The constructor opens the stream and turns the table into offsets and lengths, which
// open() uses to build either a view of a mapped file or a CSIndexInput on the shared stream. Such
// inputs each keep their own position and lock the shared stream for every raw read. Closing
// empties the table and drops the reader's reference on the stream, after which open() refuses.
constexpr int32_t NameBufferSize = 260;
// A sub-file read through the compound file's shared stream takes the stream's lock and a
// seek per refill: 8 KB windows make that one per 8 KB instead of per 1 KB.
constexpr int32_t SubFileBufferSize = 8192;
// The smallest table entry: an Int64 and an empty String.
constexpr int64_t SmallestEntry = 8 + 1;

[[noreturn]] void throwDamaged(const std::u16string& fileName, const char* what) {
    std::u16string message(u"Compound file ");
    message.append(fileName, 0, MessageNameLimit);
    message.append(u" is damaged: ");
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // code unit.
    for (const char* p = what; *p != 0; ++p) {
        message.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    throw KavrelError(ErrorIo, message.c_str());
}

[[noreturn]] void throwUnsupported(const char* message) {
    throw KavrelError(ErrorUnsupportedOperation, message);
}

}  // namespace

CompoundFileReader::CompoundFileReader(store::Directory* directory_, const std::u16string& name)
    : directory(directory_), fileName(name), stream(nullptr) {
    stream = directory->open(name);
    try {
        readTable();
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the stream has to be closed
        // and released here.
        entries.clear();
        names.clear();
        try {
            stream->close();
        } catch (const KavrelError& e) {
            // An I/O failure while closing is dropped, so that the error that began this cleanup
            // is the one reported; a KavrelError with another number replaces it.
            if (e.number() != ErrorIo) {
                releaseRef(stream);
                throw;
            }
        }
        releaseRef(stream);
        throw;
    }
}

void CompoundFileReader::readTable() {
    const int64_t streamLength = stream->length();
    int32_t count = stream->readVarInt32();
    if (count < 0) {
        throwDamaged(fileName, "negative entry count");
    }
    // Checked before the loop so that a huge count is refused early: 100 entries need at least 900
    // bytes after the count. The 64-bit product cannot overflow.
    if (static_cast<int64_t>(count) * SmallestEntry > streamLength - stream->position()) {
        throwDamaged(fileName, "entry count larger than the file");
    }
    TCHAR id[NameBufferSize];
    FileEntry* previous = nullptr;
    int64_t previousOffset = 0;
    for (int32_t i = 0; i < count; ++i) {
        int64_t offset = stream->readInt64();
        int32_t idLength = stream->readString(id, NameBufferSize);
        // previousOffset starts at 0, so a negative first offset is refused too. Equal offsets
        // pass and describe an empty packed file.
        if (offset < previousOffset || offset > streamLength) {
            throwDamaged(fileName, "data offset out of order or past the end");
        }
        std::u16string key(id, static_cast<size_t>(idLength));
        auto inserted = entries.emplace(key, FileEntry{offset, 0});
        if (!inserted.second) {
            throwDamaged(fileName, "a name given twice");
        }
        names.push_back(key);
        if (previous != nullptr) {
            // An entry's length is known only once the next offset is read. Offsets 50, 80 and 80
            // in a file of 100 bytes give lengths 30, 0 and, after the loop, 20.
            previous->length = offset - previousOffset;
        }
        // Pointers to unordered_map elements survive rehashing, so this one stays valid through
        // the next insertion.
        previous = &inserted.first->second;
        previousOffset = offset;
    }
    // Offsets never decrease, so testing the first against the end of the table covers the rest.
    if (previous != nullptr) {
        // The data follows the table; an earlier offset would overlap it.
        if (entries.at(names.front()).offset < stream->position()) {
            throwDamaged(fileName, "data offset inside the table");
        }
        previous->length = streamLength - previousOffset;
    }
}

CompoundFileReader::~CompoundFileReader() {
    // An exception leaving a destructor would end the program. close() has already released the
    // stream when it rethrows.
    try {
        close();
    } catch (const KavrelError&) {
    }
}

bool CompoundFileReader::doDeleteFile(const std::u16string& /*name*/) {
    throwUnsupported("UnsupportedOperationException: CompoundFileReader::doDeleteFile");
}

std::vector<std::u16string> CompoundFileReader::fileNames() {
    util::MutexGuard guard(directoryMutex);
    return names;
}

bool CompoundFileReader::fileExists(const std::u16string& name) {
    util::MutexGuard guard(directoryMutex);
    return entries.count(name) != 0;
}

int64_t CompoundFileReader::modifiedTime(const std::u16string& /*name*/) {
    return directory->modifiedTime(fileName);
}

int64_t CompoundFileReader::fileLength(const std::u16string& name) {
    util::MutexGuard guard(directoryMutex);
    auto found = entries.find(name);
    if (found == entries.end()) {
        throwWithName(ErrorIo, u"File ", name, u" does not exist");
    }
    return found->second.length;
}

store::IndexInput* CompoundFileReader::open(const std::u16string& name) {
    util::MutexGuard guard(directoryMutex);
    // Tested before the lookup because close() empties the table, and a closed reader would
    // otherwise report a missing name.
    if (stream == nullptr) {
        throw KavrelError(ErrorIo, "Stream closed");
    }
    auto found = entries.find(name);
    if (found == entries.end()) {
        throwWithName(ErrorIo, u"No sub-file with id ", name, u" found");
    }
    store::IndexInput* part = nullptr;
    if (auto* mapped = dynamic_cast<store::MMapIndexInput*>(stream)) {
        // A mapped compound file hands out views of its mapping: no copy, no shared seek.
        part = mapped->slice(found->second.offset, found->second.length, u"CFS");
    } else {
        part = new CSIndexInput(stream, found->second.offset, found->second.length);
    }
    part->setFileName(name + u" in " + fileName);
    return part;
}

void CompoundFileReader::touchFile(const std::u16string& /*name*/) {
    directory->touchFile(fileName);
}

void CompoundFileReader::renameFile(const std::u16string& /*from*/, const std::u16string& /*to*/) {
    throwUnsupported("UnsupportedOperationException: CompoundFileReader::renameFile");
}

store::IndexOutput* CompoundFileReader::createOutput(const std::u16string& /*name*/) {
    throwUnsupported("UnsupportedOperationException: CompoundFileReader::createOutput");
}

store::VornixLock* CompoundFileReader::makeLock(const std::u16string& /*name*/) {
    throwUnsupported("UnsupportedOperationException: CompoundFileReader::makeLock");
}

void CompoundFileReader::close() {
    util::MutexGuard guard(directoryMutex);
    if (stream == nullptr) {
        return;
    }
    entries.clear();
    names.clear();
    try {
        stream->close();
    } catch (...) {
        // The reference is dropped even when closing fails, so a failed close is not retried by
        // the destructor.
        releaseRef(stream);
        throw;
    }
    // Nothing here assigns null to `stream`, so releaseRef must clear it: the early return above
    // and the check in open() depend on that.
    releaseRef(stream);
}

std::u16string CompoundFileReader::toString() const {
    return u"CompoundFileReader@" + fileName;
}

std::u16string CompoundFileReader::directoryKind() const {
    return u"CFS";
}

CompoundFileReader::CSIndexInput::CSIndexInput(store::IndexInput* base_, int64_t fileOffset_,
                                               int64_t length_)
    : BufferedIndexInput(SubFileBufferSize),
      base(base_),
      fileOffset(fileOffset_),
      fileLength(length_),
      rawPosition(0) {
    base->addRef();
}

CompoundFileReader::CSIndexInput::~CSIndexInput() {
    releaseRef(base);
}

// A clone shares the base stream under its own reference but starts with a copy of rawPosition, so
// the two then move independently.
CompoundFileReader::CSIndexInput::CSIndexInput(const CSIndexInput& other)
    : BufferedIndexInput(other),
      base(other.base),
      fileOffset(other.fileOffset),
      fileLength(other.fileLength),
      rawPosition(other.rawPosition) {
    base->addRef();
}

store::IndexInput* CompoundFileReader::CSIndexInput::clone() const {
    if (isClosed) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    return new CSIndexInput(*this);
}

std::u16string CompoundFileReader::CSIndexInput::directoryKind() const {
    return u"CFS";
}

void CompoundFileReader::CSIndexInput::readRaw(uint8_t* destination, int32_t count) {
    // The base stream knows nothing of packed file limits and would read on into the next file's
    // bytes. With length 100 and rawPosition 90, a count of 10 passes and 11 throws.
    if (count < 0 || rawPosition + count > fileLength) {
        throwReadPastEof(rawPosition);
    }
    // The lock must span both the seek and the read, or another sub-input could move the base in
    // between. With fileOffset 500 and rawPosition 20 the base is sent to 520.
    util::MutexGuard guard(base->streamMutex);
    base->seek(fileOffset + rawPosition);
    base->readBytes(destination, count);
    // Advanced only after the read succeeds, so a failed read leaves the position where it was.
    rawPosition += count;
}

void CompoundFileReader::CSIndexInput::seekRaw(int64_t position) {
    // The base is not moved here; the next readRaw seeks it, and refuses a position past the end.
    rawPosition = position;
}

}  // namespace index
}  // namespace vornix
