// An input that reads a file mapped into memory.
#include "vornix/store/MMapIndexInput.h"

#include <cstring>
#include <sys/mman.h>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

namespace {

// Reads come straight out of mapped memory: map() makes the mapping and the first input, refill()
// points the buffer at the next window, and readRaw() copies bytes out. Each input owns one
// reference on the shared mapping and counts positions from the start of its slice, so sliceStart
// is added whenever an address is formed. The buffer pointer has to be cleared before the base
// class closes or is destroyed, since that memory is not the base's to free.
int32_t windowFor(int64_t length, int64_t window) {
    return static_cast<int32_t>(length < 1 ? 1 : length < window ? length : window);
}

}  // namespace

class MMapIndexInput::Mapping : public debug::VornixBase {
  public:
    Mapping(uint8_t* bytes_, int64_t length_) : bytes(bytes_), length(length_) {}
    ~Mapping() override { ::munmap(bytes, static_cast<size_t>(length)); }

    uint8_t* const bytes;
    const int64_t length;
};

MMapIndexInput* MMapIndexInput::map(int fd, int64_t length) {
    // Where size_t has 32 bits, a longer file would be cut short by the casts below, so it is
    // refused here.
    if (length <= 0 || static_cast<uint64_t>(length) > SIZE_MAX) {
        return nullptr;
    }
    void* bytes = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (bytes == MAP_FAILED) {
        return nullptr;
    }
    Mapping* mapping = nullptr;
    try {
        mapping = new Mapping(static_cast<uint8_t*>(bytes), length);
    } catch (...) {
        ::munmap(bytes, static_cast<size_t>(length));
        throw;
    }
    try {
        // The input takes over the reference the mapping was created with. If construction throws,
        // no destructor runs for it, so the handler drops that reference.
        return new MMapIndexInput(mapping, 0, length);
    } catch (...) {
        releaseRef(mapping);
        throw;
    }
}

MMapIndexInput::MMapIndexInput(Mapping* mapping_, int64_t sliceStart_, int64_t sliceLength_)
    : BufferedIndexInput(windowFor(sliceLength_, WindowBytes)),
      mapping(mapping_),
      sliceStart(sliceStart_),
      sliceLength(sliceLength_) {}

MMapIndexInput::~MMapIndexInput() {
    // The window belongs to the mapping, not to the buffered input.
    buffer = nullptr;
    releaseRef(mapping);
}

IndexInput* MMapIndexInput::clone() const {
    if (mapping == nullptr) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    Mapping* shared = mapping;
    shared->addRef();
    MMapIndexInput* copy = nullptr;
    try {
        copy = new MMapIndexInput(shared, sliceStart, sliceLength);
    } catch (...) {
        releaseRef(shared);
        throw;
    }
    // The copy can use the same window at once, because its own reference keeps the mapped bytes
    // in place.
    copy->buffer = buffer;
    copy->bufferOrigin = bufferOrigin;
    copy->bufferFill = bufferFill;
    copy->bufferCursor = bufferCursor;
    copy->rawPosition = rawPosition;
    copy->kind = kind;
    copy->openedName = openedName;
    return copy;
}

MMapIndexInput* MMapIndexInput::slice(int64_t offset, int64_t count, const char16_t* kind_) const {
    if (mapping == nullptr) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    // Comparing with sliceLength - offset avoids a sum that could overflow. With a length of 100,
    // offset 60 takes a count of 40 but not 41, and offset 100 with count 0 gives an empty slice.
    if (offset < 0 || count < 0 || offset > sliceLength || count > sliceLength - offset) {
        throwReadPastEof(offset);
    }
    Mapping* shared = mapping;
    shared->addRef();
    try {
        MMapIndexInput* part = new MMapIndexInput(shared, sliceStart + offset, count);
        part->kind = kind_;
        return part;
    } catch (...) {
        releaseRef(shared);
        throw;
    }
}

void MMapIndexInput::close() {
    buffer = nullptr;
    BufferedIndexInput::close();
    releaseRef(mapping);
}

void MMapIndexInput::refill() {
    if (isClosed) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    const int64_t start = bufferOrigin + bufferCursor;
    if (start >= sliceLength) {
        throwReadPastEof(start);
    }
    // Near the end the window shrinks: with a length and capacity of 100 and a start of 40,
    // bufferFill becomes 60.
    const int64_t left = sliceLength - start;
    buffer = mapping->bytes + sliceStart + start;
    bufferOrigin = start;
    bufferCursor = 0;
    bufferFill = static_cast<int32_t>(left < bufferCapacity ? left : bufferCapacity);
}

void MMapIndexInput::readRaw(uint8_t* destination, int32_t count) {
    if (mapping == nullptr) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    if (rawPosition < 0 || rawPosition > sliceLength || count > sliceLength - rawPosition) {
        throwReadPastEof(rawPosition);
    }
    std::memcpy(destination, mapping->bytes + sliceStart + rawPosition, static_cast<size_t>(count));
    rawPosition += count;
}

}  // namespace store
}  // namespace vornix
