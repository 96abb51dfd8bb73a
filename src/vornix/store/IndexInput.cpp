// Primitive decodings and the buffered input.
#include "vornix/store/IndexInput.h"

#include <cstring>
#include <string>

#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

namespace {

// The checks that use this message reject only values below zero, so 0 passes them.
const char* const NegativeValue = "IO Argument Error. Value must be a positive value.";

// Accumulates one 7-bit group; groups that fall above the width are dropped, so an
// over-long encoding is defined and harmless.
template <typename U>
inline void addGroup(U& value, uint8_t b, uint32_t shift) {
    // Shifting by the full width or more is undefined in C++. For 32 bits, the group at shift 28
    // keeps only its low four bits, and the one at shift 35 is skipped.
    if (shift < sizeof(U) * 8) {
        value |= static_cast<U>(static_cast<U>(b & 0x7F) << shift);
    }
}

// Decodes one code unit from up to three bytes; `more` reads the continuation bytes.
template <typename Next>
inline TCHAR decodeChar(uint8_t b, Next next) {
    if ((b & 0x80) == 0) {
        return static_cast<TCHAR>(b & 0x7F);
    }
    // Any lead byte with the high bit set but not all of the top three is taken as the start of a
    // two-byte form: 0xC3 0xA9 gives 0xE9. skipChars relies on the same test to stay in step with
    // this decoder.
    if ((b & 0xE0) != 0xE0) {
        uint8_t b2 = next();
        return static_cast<TCHAR>(((b & 0x1F) << 6) | (b2 & 0x3F));
    }
    // The bytes are read in separate statements because the order of two calls inside one
    // expression is not fixed. 0xE2 0x82 0xAC gives 0x20AC.
    uint8_t b2 = next();
    uint8_t b3 = next();
    return static_cast<TCHAR>(((b & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F));
}

}  // namespace

void IndexInput::checkCount(int64_t count) const {
    if (count < 0) {
        throw KavrelError(ErrorIo, NegativeValue);
    }
    // Comparing with what is left avoids adding count to the position. After a seek past the end
    // the difference is negative, so even a count of 0 is refused.
    if (count > length() - position()) {
        throwReadPastEof(position());
    }
}

void IndexInput::throwReadPastEof(int64_t offset) const {
    std::string message = "IndexInput read past EOF";
    if (!openedName.empty()) {
        message += ": " + toUtf8(openedName);
    }
    message += " (offset " + std::to_string(offset) + ", length " + std::to_string(length()) + ")";
    throw KavrelError(ErrorIo, message.c_str());
}

int32_t IndexInput::readVarInt32() {
    uint8_t b = readByte();
    uint32_t value = b & 0x7F;
    // The loop ends at the first byte with a clear high bit, however many bytes that takes, so the
    // position lands on the next value. 0xAC 0x02 gives 44 + (2 << 7) = 300.
    for (uint32_t shift = 7; (b & 0x80) != 0; shift += 7) {
        b = readByte();
        addGroup(value, b, shift);
    }
    return static_cast<int32_t>(value);
}

int32_t IndexInput::readInt32() {
    // One statement per byte keeps the reads in file order, and widening to unsigned first keeps
    // the shift by 24 out of the sign bit of an int.
    uint32_t value = static_cast<uint32_t>(readByte()) << 24;
    value |= static_cast<uint32_t>(readByte()) << 16;
    value |= static_cast<uint32_t>(readByte()) << 8;
    value |= readByte();
    return static_cast<int32_t>(value);
}

int64_t IndexInput::readInt64() {
    // The casts to uint32_t stop sign extension: a low half of 0xFFFFFFFF would otherwise set all
    // the bits of the high half too.
    uint64_t high = static_cast<uint32_t>(readInt32());
    uint64_t low = static_cast<uint32_t>(readInt32());
    return static_cast<int64_t>((high << 32) | low);
}

int64_t IndexInput::readVarInt64() {
    uint8_t b = readByte();
    uint64_t value = b & 0x7F;
    // The tenth byte arrives at shift 63, where addGroup keeps just its lowest bit.
    for (uint32_t shift = 7; (b & 0x80) != 0; shift += 7) {
        b = readByte();
        addGroup(value, b, shift);
    }
    return static_cast<int64_t>(value);
}

void IndexInput::readChars(TCHAR* buffer, int32_t start, int32_t count) {
    if (start < 0) {
        throw KavrelError(ErrorIo, NegativeValue);
    }
    // This counts one byte per code unit, the least it can take. Longer forms that run out of
    // bytes meet the end of the file in readByte.
    checkCount(count);
    for (int32_t i = 0; i < count; ++i) {
        buffer[start + i] = decodeChar(readByte(), [this] { return readByte(); });
    }
}

void IndexInput::skipChars(int32_t count) {
    checkCount(count);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b = readByte();
        // Follows the branches of decodeChar without building the value: one more byte for a set
        // high bit, a second one when the top three bits are set.
        if ((b & 0x80) != 0) {
            readByte();
            if ((b & 0xE0) == 0xE0) {
                readByte();
            }
        }
    }
}

int32_t IndexInput::readString(TCHAR* buffer, int32_t capacity) {
    if (capacity < 1) {
        throw KavrelError(ErrorIllegalArgument, "readString needs a buffer of at least 1");
    }
    int32_t count = readVarInt32();
    checkCount(count);
    if (count < capacity - 1) {
        readChars(buffer, 0, count);
        buffer[count] = 0;
        return count;
    }
    // The text fills or exceeds the buffer. With capacity 4 and count 5, three units are stored,
    // the terminator goes to index 3, two units are skipped and 3 is returned. The skip leaves the
    // position at whatever follows the String.
    readChars(buffer, 0, capacity - 1);
    buffer[capacity - 1] = 0;
    if (count - (capacity - 1) > 0) {
        skipChars(count - (capacity - 1));
    }
    return capacity - 1;
}

TCHAR* IndexInput::readString() {
    int32_t count = readVarInt32();
    checkCount(count);
    // Widening before the + 1 keeps the largest int32_t count from overflowing.
    TCHAR* text = new TCHAR[static_cast<size_t>(count) + 1];
    // Decoding can still fail after the count check, and the caller has no pointer to free at that
    // point.
    try {
        readChars(text, 0, count);
    } catch (...) {
        delete[] text;
        throw;
    }
    text[count] = 0;
    return text;
}

// ---------------------------------------------------------------------------------------

BufferedIndexInput::BufferedIndexInput(int32_t bufferCapacity_) : bufferCapacity(bufferCapacity_) {
    // With a capacity of 0 refill would fetch nothing and readByte would then read outside the
    // buffer.
    if (bufferCapacity < 1) {
        throw KavrelError(ErrorIllegalArgument, "buffer capacity must be at least 1");
    }
}

BufferedIndexInput::BufferedIndexInput(const BufferedIndexInput& other)
    : IndexInput(),
      bufferCapacity(other.bufferCapacity),
      bufferOrigin(other.bufferOrigin),
      bufferFill(other.bufferFill),
      bufferCursor(other.bufferCursor) {
    if (other.isClosed) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    // The base is default-constructed because IndexInput cannot be copied, so the name is carried
    // over by hand.
    openedName = other.openedName;
    if (other.buffer != nullptr && other.bufferFill > 0) {
        buffer = new uint8_t[bufferCapacity];
        std::memcpy(buffer, other.buffer, static_cast<size_t>(bufferFill));
    } else {
        // With no buffered bytes to copy, the clone folds the logical position into bufferOrigin,
        // and its first read refills from there.
        bufferFill = 0;
        bufferCursor = 0;
        bufferOrigin = other.position();
    }
}

BufferedIndexInput::~BufferedIndexInput() {
    // The buffer is freed with delete[], so a subclass that points it at memory of another kind
    // has to clear it before this runs.
    delete[] buffer;
}

void BufferedIndexInput::refill() {
    if (isClosed) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    // The window starts at the logical position, so bytes before the cursor are given up. With
    // capacity 1024 and length 2500, a refill at 2048 fetches the last 452 bytes.
    int64_t start = bufferOrigin + bufferCursor;
    int64_t fileLength = length();
    if (start >= fileLength) {
        throwReadPastEof(start);
    }
    // Compared as what is left, so a seek far past the end (a damaged file pointer) cannot
    // overflow start + capacity.
    int64_t end = fileLength - start > bufferCapacity ? start + bufferCapacity : fileLength;
    if (buffer == nullptr) {
        buffer = new uint8_t[bufferCapacity];
    }
    int32_t fill = static_cast<int32_t>(end - start);
    // The raw position stands at `start` unless a failed read left it elsewhere; setting
    // it costs an assignment in every concrete stream.
    seekRaw(start);
    // The window is emptied before the raw read and bufferFill is set only after it. If readRaw
    // throws, position() is still start and no stale or half-read bytes can be served.
    bufferFill = 0;
    bufferCursor = 0;
    bufferOrigin = start;
    readRaw(buffer, fill);
    bufferFill = fill;
}

void BufferedIndexInput::readBytes(uint8_t* destination, int32_t count) {
    if (isClosed) {
        throw KavrelError(ErrorIllegalState, "IndexInput is closed");
    }
    int32_t available = bufferFill - bufferCursor;
    if (count == 0) {
        return;
    }
    // Buffered bytes are known to lie inside the file, so this path needs no length check. The
    // test for count > 0 sends a negative count on to checkCount.
    if (count > 0 && count <= available) {
        std::memcpy(destination, buffer + bufferCursor, static_cast<size_t>(count));
        bufferCursor += count;
        return;
    }
    checkCount(count);
    if (count < bufferCapacity) {
        // Through the buffer: what it holds, then one refill holds the rest, since the
        // bytes are known to be there.
        if (available > 0) {
            std::memcpy(destination, buffer + bufferCursor, static_cast<size_t>(available));
            bufferCursor += available;
        }
        // The new window holds the rest because that is both below the capacity and within the
        // file. With 100 bytes available and a count of 300, 100 are copied first, then 200 from
        // the new buffer, and the cursor ends at 200.
        refill();
        std::memcpy(destination + available, buffer, static_cast<size_t>(count - available));
        bufferCursor = count - available;
        return;
    }
    // A read of at least a full buffer goes straight to the destination, starting again at the
    // logical position even if some bytes were buffered. The window is emptied first so that
    // position() stays at start when readRaw throws.
    int64_t start = position();
    bufferOrigin = start;
    bufferFill = 0;
    bufferCursor = 0;
    seekRaw(start);
    readRaw(destination, count);
    bufferOrigin = start + count;
}

int32_t BufferedIndexInput::readLongerVarInt32() {
    // Five bytes are the longest regular encoding, so with that many buffered the unrolled steps
    // need no bounds test. Otherwise the base version reads byte by byte and refills where needed;
    // the qualified call matters, since a plain one would come back here without end.
    if (bufferFill - bufferCursor < 5) {
        return IndexInput::readVarInt32();
    }
    const uint8_t* p = buffer + bufferCursor;
    uint8_t b = *p++;
    uint32_t value = b & 0x7F;
    if (b & 0x80) {
        b = *p++;
        value |= static_cast<uint32_t>(b & 0x7F) << 7;
        if (b & 0x80) {
            b = *p++;
            value |= static_cast<uint32_t>(b & 0x7F) << 14;
            if (b & 0x80) {
                b = *p++;
                value |= static_cast<uint32_t>(b & 0x7F) << 21;
                if (b & 0x80) {
                    b = *p++;
                    value |= static_cast<uint32_t>(b & 0x7F) << 28;
                }
            }
        }
    }
    // The cursor has to be stored before readByte runs, because a refill replaces the buffer
    // contents that p points into.
    bufferCursor = static_cast<int32_t>(p - buffer);
    // An over-long encoding goes on past the fifth byte; its groups are dropped.
    while (b & 0x80) {
        b = readByte();
    }
    return static_cast<int32_t>(value);
}

int64_t BufferedIndexInput::readLongerVarInt64() {
    if (bufferFill - bufferCursor < 10) {
        return IndexInput::readVarInt64();
    }
    const uint8_t* p = buffer + bufferCursor;
    uint8_t b = *p++;
    uint64_t value = b & 0x7F;
    // The limit of 70 stops after ten bytes (shifts 0 to 63), the number checked for above.
    // Whatever an over-long encoding has beyond them is consumed by the loop below.
    for (uint32_t shift = 7; (b & 0x80) != 0 && shift < 70; shift += 7) {
        b = *p++;
        addGroup(value, b, shift);
    }
    bufferCursor = static_cast<int32_t>(p - buffer);
    while (b & 0x80) {
        b = readByte();
    }
    return static_cast<int64_t>(value);
}

int32_t BufferedIndexInput::readInt32() {
    // A value that straddles the end of the window goes through the base version, whose readByte
    // calls refill in the middle of it.
    if (bufferFill - bufferCursor < 4) {
        return IndexInput::readInt32();
    }
    const uint8_t* p = buffer + bufferCursor;
    uint32_t value = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                     (static_cast<uint32_t>(p[2]) << 8) | p[3];
    bufferCursor += 4;
    return static_cast<int32_t>(value);
}

int64_t BufferedIndexInput::readInt64() {
    // Each half picks its own path in readInt32, so a window that ends between the two halves
    // needs no special care here.
    uint64_t high = static_cast<uint32_t>(readInt32());
    uint64_t low = static_cast<uint32_t>(readInt32());
    return static_cast<int64_t>((high << 32) | low);
}

void BufferedIndexInput::readCharsSlowly(TCHAR* text, int32_t start, int32_t count) {
    if (start < 0) {
        throw KavrelError(ErrorIo, NegativeValue);
    }
    checkCount(count);
    // Decoding starts again at the first unit. The inline readChars may have stored an ASCII
    // prefix already, but it did not move the cursor, so the same values are written once more.
    TCHAR* out = text + start;
    for (int32_t i = 0; i < count; ++i) {
        // No unit takes more than three bytes, so with three buffered the decoder can advance p
        // without leaving the window. Nearer the end, readByte refills as needed.
        if (bufferFill - bufferCursor >= 3) {
            const uint8_t* p = buffer + bufferCursor;
            out[i] = decodeChar(*p++, [&p] { return *p++; });
            bufferCursor = static_cast<int32_t>(p - buffer);
        } else {
            out[i] = decodeChar(readByte(), [this] { return readByte(); });
        }
    }
}

void BufferedIndexInput::skipChars(int32_t count) {
    IndexInput::skipChars(count);
}

void BufferedIndexInput::close() {
    delete[] buffer;
    // Clearing the pointer makes a second close harmless. The zero bufferFill sends the next
    // readByte into refill, which sees isClosed and throws.
    buffer = nullptr;
    bufferOrigin = 0;
    bufferFill = 0;
    bufferCursor = 0;
    isClosed = true;
}

void BufferedIndexInput::seek(int64_t target) {
    if (target < 0) {
        throw KavrelError(ErrorIo, NegativeValue);
    }
    // Inside the window only the cursor moves. With origin 1024 and 1024 bytes buffered, a seek to
    // 1500 sets it to 476, while 2048 is just outside and drops the buffer.
    if (target >= bufferOrigin && target < bufferOrigin + bufferFill) {
        bufferCursor = static_cast<int32_t>(target - bufferOrigin);
        return;
    }
    // The target is not compared with the length. The emptied window makes the next read refill,
    // and that reports a position past the end.
    bufferOrigin = target;
    bufferCursor = 0;
    bufferFill = 0;
    seekRaw(target);
}

}  // namespace store
}  // namespace vornix
