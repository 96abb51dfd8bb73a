// Primitive encodings and the buffered output.
#include "vornix/store/IndexOutput.h"

#include <cstring>

#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

namespace {

const char* const NegativeValue = "IO Argument Error. Value must be a positive value.";

// Encodes one code unit into out (room for 3 bytes); returns the bytes used.
inline int32_t encodeChar(TCHAR unit, uint8_t* out) {
    uint32_t u = unit;
    if (u >= 0x0001 && u <= 0x007F) {
        out[0] = static_cast<uint8_t>(u);
        return 1;
    }
    if (u <= 0x07FF) {
        out[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    return 3;
}

template <typename U>
inline int32_t encodeVarInt(U value, uint8_t* out) {
    int32_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<uint8_t>(value);
    return n;
}

// Highest byte first, whatever the byte order of the machine: 258 becomes 00 00 01 02.
inline void encodeInt32(uint32_t value, uint8_t* out) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

}  // namespace

void IndexOutput::sync() {
    flush();
}

void IndexOutput::startSync() {
    flush();
}

void IndexOutput::writeInt32(int32_t value) {
    uint8_t bytes[4];
    encodeInt32(static_cast<uint32_t>(value), bytes);
    for (uint8_t b : bytes) {
        writeByte(b);
    }
}

void IndexOutput::writeVarInt32(int32_t value) {
    uint8_t bytes[5];
    int32_t n = encodeVarInt(static_cast<uint32_t>(value), bytes);
    for (int32_t i = 0; i < n; ++i) {
        writeByte(bytes[i]);
    }
}

void IndexOutput::writeInt64(int64_t value) {
    // The high half goes first, so the eight bytes together are in the same highest-first order as
    // a single int32.
    writeInt32(static_cast<int32_t>(static_cast<uint64_t>(value) >> 32));
    writeInt32(static_cast<int32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
}

void IndexOutput::writeVarInt64(int64_t value) {
    uint8_t bytes[10];
    int32_t n = encodeVarInt(static_cast<uint64_t>(value), bytes);
    for (int32_t i = 0; i < n; ++i) {
        writeByte(bytes[i]);
    }
}

void IndexOutput::writeChars(const TCHAR* text, int32_t start, int32_t count) {
    if (count < 0 || start < 0) {
        throw KavrelError(ErrorIllegalArgument, NegativeValue);
    }
    uint8_t bytes[3];
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = encodeChar(text[start + i], bytes);
        for (int32_t k = 0; k < n; ++k) {
            writeByte(bytes[k]);
        }
    }
}

void IndexOutput::writeString(const TCHAR* text, int32_t count) {
    // The prefix counts code units, not encoded bytes: the single unit 0xE9 is stored as 01 C3 A9.
    writeVarInt32(count);
    writeChars(text, 0, count);
}

// ---------------------------------------------------------------------------------------

BufferedIndexOutput::BufferedIndexOutput(int32_t bufferCapacity_)
    : buffer(nullptr), bufferCapacity(bufferCapacity_), bufferLimit(bufferCapacity_) {
    // Checked before the allocation, so a bad capacity throws with nothing to free.
    if (bufferCapacity < 1) {
        throw KavrelError(ErrorIllegalArgument, "buffer capacity must be at least 1");
    }
    buffer = new uint8_t[bufferCapacity];
}

BufferedIndexOutput::~BufferedIndexOutput() {
    // Nothing is flushed here, because the concrete stream behind writeRaw is already destroyed;
    // bytes still buffered are lost unless close or flush ran before. After close the pointer is
    // null and the delete does nothing.
    delete[] buffer;
}

void BufferedIndexOutput::makeRoom() {
    // writeByte arrives here both when the buffer is full and when the output is closed, since
    // close sets bufferLimit to 0; this test tells the two apart.
    if (!isOpen()) {
        throw KavrelError(ErrorIllegalState, "IndexOutput is closed");
    }
    flush();
}

void BufferedIndexOutput::flush() {
    if (bufferCursor == 0) {
        return;
    }
    // The origin and cursor change only after writeRaw returns. If it throws, the bytes stay
    // buffered and position() is unchanged, so a later flush hands over the same bytes again.
    writeRaw(buffer, bufferCursor);
    bufferOrigin += bufferCursor;
    bufferCursor = 0;
}

void BufferedIndexOutput::writeBytes(const uint8_t* source, int32_t count) {
    if (count < 0) {
        throw KavrelError(ErrorIllegalArgument, NegativeValue);
    }
    if (!isOpen()) {
        throw KavrelError(ErrorIllegalState, "IndexOutput is closed");
    }
    if (count == 0) {
        return;
    }
    int32_t space = bufferCapacity - bufferCursor;
    if (space >= count) {
        std::memcpy(buffer + bufferCursor, source, static_cast<size_t>(count));
        bufferCursor += count;
        // A block that exactly fills the buffer is flushed at once. The encoders below may instead
        // leave it full, and the next write then makes the room.
        if (bufferCursor == bufferCapacity) {
            flush();
        }
        return;
    }
    if (count > bufferCapacity) {
        // Buffered bytes must reach the concrete stream before the block that bypasses them, or
        // the file order would be wrong.
        flush();
        writeRaw(source, count);
        bufferOrigin += count;
        return;
    }
    // Here the block is larger than the free space but no larger than the buffer. With capacity 8,
    // cursor 5 and count 6, three bytes fill the buffer, it is flushed, and the other three start
    // the next one. If the buffer was already full, the first round copies nothing and only
    // flushes.
    int32_t done = 0;
    while (done < count) {
        int32_t piece = count - done < space ? count - done : space;
        std::memcpy(buffer + bufferCursor, source + done, static_cast<size_t>(piece));
        bufferCursor += piece;
        done += piece;
        if (bufferCursor == bufferCapacity) {
            flush();
        }
        space = bufferCapacity - bufferCursor;
    }
}

void BufferedIndexOutput::close() {
    if (!isOpen()) {
        return;
    }
    // The buffer goes whether or not the final flush succeeds; its failure is reported.
    struct Release {
        BufferedIndexOutput* out;
        ~Release() {
            delete[] out->buffer;
            out->buffer = nullptr;
            out->bufferLimit = 0;
            out->bufferOrigin = 0;
            out->bufferCursor = 0;
        }
    } release{this};
    // The guard's destructor runs after this call, on return or during unwinding, so writeRaw can
    // still read the buffer while it flushes.
    flush();
}

void BufferedIndexOutput::seek(int64_t target) {
    if (!isOpen()) {
        throw KavrelError(ErrorIllegalState, "IndexOutput is closed");
    }
    // The flush must come first, as the buffered bytes belong at the old origin. Only bufferOrigin
    // moves here; the concrete stream has to bring its raw position to the same target.
    flush();
    bufferOrigin = target;
}

void BufferedIndexOutput::writeInt32(int32_t value) {
    // With fewer than 4 bytes free, the base version sends each byte through writeByte, which can
    // flush in the middle of the value. A closed output also takes this path, as its limit is 0,
    // and writeByte then throws. The qualified name keeps the call from coming back here.
    if (bufferLimit - bufferCursor < 4) {
        IndexOutput::writeInt32(value);
        return;
    }
    encodeInt32(static_cast<uint32_t>(value), buffer + bufferCursor);
    bufferCursor += 4;
}

void BufferedIndexOutput::writeVarInt32(int32_t value) {
    // Tests for the longest encoding, 5 bytes, because the real length is known only after
    // encoding; a short value near the end of the buffer just takes the slower path.
    if (bufferLimit - bufferCursor < 5) {
        IndexOutput::writeVarInt32(value);
        return;
    }
    bufferCursor += encodeVarInt(static_cast<uint32_t>(value), buffer + bufferCursor);
}

void BufferedIndexOutput::writeInt64(int64_t value) {
    // Each half checks for room by itself, so a flush may fall between them.
    writeInt32(static_cast<int32_t>(static_cast<uint64_t>(value) >> 32));
    writeInt32(static_cast<int32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
}

void BufferedIndexOutput::writeVarInt64(int64_t value) {
    if (bufferLimit - bufferCursor < 10) {
        IndexOutput::writeVarInt64(value);
        return;
    }
    bufferCursor += encodeVarInt(static_cast<uint64_t>(value), buffer + bufferCursor);
}

void BufferedIndexOutput::writeChars(const TCHAR* text, int32_t start, int32_t count) {
    if (count < 0 || start < 0) {
        throw KavrelError(ErrorIllegalArgument, NegativeValue);
    }
    const TCHAR* in = text + start;
    for (int32_t i = 0; i < count; ++i) {
        // Three bytes is the longest encoding of a unit, and the room is tested again for each
        // unit because the cursor moves by one to three.
        if (bufferLimit - bufferCursor >= 3) {
            bufferCursor += encodeChar(in[i], buffer + bufferCursor);
        } else {
            uint8_t bytes[3];
            int32_t n = encodeChar(in[i], bytes);
            for (int32_t k = 0; k < n; ++k) {
                writeByte(bytes[k]);
            }
        }
    }
}

}  // namespace store
}  // namespace vornix
