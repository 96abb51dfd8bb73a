// The reading side of every index file: primitive decodings over a buffered byte source.
#ifndef VORNIX_STORE_INDEXINPUT_H
#define VORNIX_STORE_INDEXINPUT_H

#include <cstdint>
#include <string>
#include <utility>

#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {

// Buffer size of every stream the directories hand out.
constexpr int32_t StreamBufferSize = 1024;

// An input over the bytes of one file, decoding the primitive encodings:
//   Byte      one unsigned byte
//   Int32     4 bytes, big-endian two's complement
//   Int64     the high Int32, then the low Int32
//   VarInt32  7-bit groups, least significant first, 0x80 set on every byte but the last
//   VarInt64  the same over 64 bits (up to 10 bytes)
//   Chars     each UTF-16 code unit in 1 to 3 bytes (0x0000 takes two bytes, 0xC0 0x80)
//   String    VarInt32 code-unit count, then that many Chars
// An input is not safe for concurrent use: each thread reads through its own clone. Clones
// may share an underlying resource (an open file, a compound file). Created by a directory
// for its caller, who closes it and releases the reference.
//
// Every read that would go past the end of the file throws KavrelError ErrorIo
// ("IndexInput read past EOF: <file> (offset P, length L)", naming the file, the position of
// the read and the file's length) and leaves the position where it was; a count that cannot
// fit in the bytes left is refused before anything is read or allocated.
class VORNIX_API IndexInput : public vornix::debug::VornixBase {
  public:
    IndexInput() = default;
    IndexInput(const IndexInput&) = delete;
    IndexInput& operator=(const IndexInput&) = delete;
    ~IndexInput() override = default;

    // An independent input over the same data at the same position, with its own buffer
    // and position. Caller owns one reference. Throws ErrorIllegalState when closed.
    virtual IndexInput* clone() const = 0;
    // The next byte. Throws ErrorIo at the end of the file.
    virtual uint8_t readByte() = 0;
    // Reads exactly count bytes into destination. Throws ErrorIo for a negative count or
    // when fewer than count bytes are left (the position then stays where it was).
    virtual void readBytes(uint8_t* destination, int32_t count) = 0;
    // A VarInt32. Bits beyond the 32nd of an over-long encoding are dropped.
    virtual int32_t readVarInt32();
    // Releases the buffer and the concrete resources; later reads throw ErrorIllegalState.
    // Closing twice is harmless.
    virtual void close() = 0;
    // The current position in bytes from the start of the file.
    virtual int64_t position() const = 0;
    // Moves the position. Throws ErrorIo for a negative position; seeking past the end is
    // allowed and the next read fails.
    virtual void seek(int64_t position) = 0;
    // Length of the underlying file in bytes.
    virtual int64_t length() const = 0;
    // "FS", "RAM" or "CFS": the kind of directory the input belongs to.
    virtual std::u16string directoryKind() const = 0;
    // The file read, as errors name it: the name the directory opened ("_3.frq in _3.cfs"
    // for a part of a compound file), empty for an input no directory opened. Clones keep it.
    const std::u16string& fileName() const { return openedName; }
    void setFileName(std::u16string name) { openedName = std::move(name); }
    // Throws ErrorIo "IndexInput read past EOF: <file> (offset P, length L)" for a read at
    // `offset` (without the file part when the name is empty).
    [[noreturn]] void throwReadPastEof(int64_t offset) const;

    // The remaining decodings. They are virtual so the buffered input can decode straight
    // out of its buffer; their results never depend on the implementation.
    virtual int32_t readInt32();
    virtual int64_t readInt64();
    // A VarInt64. Bits beyond the 64th of an over-long encoding are dropped.
    virtual int64_t readVarInt64();
    // Decodes count code units of Chars into buffer[start] .. buffer[start + count - 1];
    // writes no terminator. Throws ErrorIo for a negative start or count, or a count larger
    // than the bytes left.
    virtual void readChars(TCHAR* buffer, int32_t start, int32_t count);
    // Reads past count code units of Chars. Throws ErrorIo like readChars.
    virtual void skipChars(int32_t count);

    // A String into a caller's buffer of `capacity` code units (at least 1): stores at most
    // capacity - 1 code units and a terminator, skips the rest of a longer String, and
    // returns the number of code units stored. Throws ErrorIo for a negative or impossible
    // count, ErrorIllegalArgument for a capacity below 1.
    int32_t readString(TCHAR* buffer, int32_t capacity);
    // A String as a new zero-terminated text; a count of 0 gives a new empty text. Caller
    // frees with delete[]. Throws ErrorIo for a negative count or one larger than the bytes
    // left, so a corrupt count never sizes an allocation.
    TCHAR* readString();

    // Held by code that lets several readers share one input around a seek-and-read of it
    // (the compound-file sub-stream). Each clone has its own.
    vornix::util::Mutex streamMutex;

  protected:
    // Throws ErrorIo unless 0 <= count <= bytes left; each code unit takes at least a byte.
    void checkCount(int64_t count) const;

    std::u16string openedName;
};

// An input that keeps a byte buffer and asks its concrete stream only for raw block reads
// and raw seeks. The logical position is bufferOrigin + bufferCursor, and
// 0 <= bufferCursor <= bufferFill <= bufferCapacity. The buffer is allocated on the first
// refill, so an input that is opened and cloned but never read holds none. Block reads of
// at least bufferCapacity bytes bypass the buffer.
class VORNIX_API BufferedIndexInput : public IndexInput {
  public:
    // Throws ErrorIllegalArgument for a capacity below 1.
    explicit BufferedIndexInput(int32_t bufferCapacity_ = StreamBufferSize);
    ~BufferedIndexInput() override;

    uint8_t readByte() final {
        if (bufferCursor >= bufferFill) {
            refill();
        }
        return buffer[bufferCursor++];
    }
    void readBytes(uint8_t* destination, int32_t count) override;
    // One-byte values and ASCII text straight from the buffer, inline; the rest out of line.
    int32_t readVarInt32() final {
        if (bufferCursor < bufferFill && (buffer[bufferCursor] & 0x80) == 0) {
            return buffer[bufferCursor++];
        }
        return readLongerVarInt32();
    }
    void close() override;
    int64_t position() const final { return bufferOrigin + bufferCursor; }
    void seek(int64_t position) override;

    int32_t readInt32() final;
    int64_t readInt64() final;
    int64_t readVarInt64() final {
        if (bufferCursor < bufferFill && (buffer[bufferCursor] & 0x80) == 0) {
            return buffer[bufferCursor++];
        }
        return readLongerVarInt64();
    }
    void readChars(TCHAR* text, int32_t start, int32_t count) final {
        if (start >= 0 && count >= 0 && count <= bufferFill - bufferCursor) {
            const uint8_t* p = buffer + bufferCursor;
            int32_t i = 0;
            while (i < count && p[i] < 0x80) {
                text[start + i] = p[i];
                ++i;
            }
            if (i == count) {
                bufferCursor += count;
                return;
            }
        }
        readCharsSlowly(text, start, count);
    }
    void skipChars(int32_t count) final;

    int32_t getBufferCapacity() const { return bufferCapacity; }

    // The bytes buffered from the position on, for a decoder that reads them in place:
    // *available of them at the returned address (none before the first read after a
    // seek). Valid until the next read, seek or close.
    const uint8_t* bufferedBytes(int32_t* available) const {
        *available = bufferFill - bufferCursor;
        return buffer + bufferCursor;
    }
    // Moves the position over count of the bytes bufferedBytes() gave.
    // Requires: 0 <= count <= their number.
    void consumeBuffered(int32_t count) { bufferCursor += count; }

  protected:
    int32_t readLongerVarInt32();
    int64_t readLongerVarInt64();
    void readCharsSlowly(TCHAR* text, int32_t start, int32_t count);

    // A copy of the buffered state of `other` (the buffered part of every concrete clone):
    // the valid buffered bytes are copied into a buffer of the clone's own.
    BufferedIndexInput(const BufferedIndexInput& other);

    // Reads exactly count bytes (count >= 1) at the concrete stream's raw position into
    // destination and advances the raw position by count. Throws ErrorIo when fewer bytes
    // can be had; the raw position is then unchanged.
    virtual void readRaw(uint8_t* destination, int32_t count) = 0;
    // Sets the raw position of the next readRaw; called before every raw read, so it must
    // be cheap (no file access).
    virtual void seekRaw(int64_t position) = 0;

    // Reads the next window of at most bufferCapacity bytes at the position (a mapped
    // input moves its window instead). Throws ErrorIo ("IndexInput read past EOF: ...") when
    // nothing is left.
    virtual void refill();

    uint8_t* buffer = nullptr;  // bufferCapacity bytes once allocated
    int32_t bufferCapacity;
    int64_t bufferOrigin = 0;
    int32_t bufferFill = 0;
    int32_t bufferCursor = 0;
    bool isClosed = false;  // set by close; reads then throw ErrorIllegalState
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_INDEXINPUT_H
