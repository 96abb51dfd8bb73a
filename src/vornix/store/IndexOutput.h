// The writing side of every index file: primitive encodings over a buffered byte sink.
#ifndef VORNIX_STORE_INDEXOUTPUT_H
#define VORNIX_STORE_INDEXOUTPUT_H

#include <cstdint>

#include "vornix/store/IndexInput.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {

// An output that appends the primitive encodings (see IndexInput) to one file. Not safe
// for concurrent use. Created by a directory for its caller, who closes it and releases
// the reference; every write that fails (disk full, a closed output) throws, and a close
// whose final flush fails throws too.
class VORNIX_API IndexOutput : public vornix::debug::VornixBase {
  public:
    IndexOutput() = default;
    IndexOutput(const IndexOutput&) = delete;
    IndexOutput& operator=(const IndexOutput&) = delete;
    ~IndexOutput() override = default;

    virtual void writeByte(uint8_t value) = 0;
    // Appends count bytes. Throws ErrorIllegalArgument for a negative count.
    virtual void writeBytes(const uint8_t* source, int32_t count) = 0;
    // Flushes, then releases the buffer and the concrete resources. Throws ErrorIo when
    // the flush or the release fails; the resources are released all the same. Closing
    // twice is harmless.
    virtual void close() = 0;
    // Where the next byte goes, buffered bytes included.
    virtual int64_t position() const = 0;
    // Flushes, then continues writing at the position.
    virtual void seek(int64_t position) = 0;
    // Length of the file as the concrete stream knows it; bytes still buffered here are not
    // counted.
    virtual int64_t length() const = 0;
    // Passes the buffered bytes to the concrete stream.
    virtual void flush() = 0;
    // Flushes, then forces the bytes written so far to stable storage, so they survive a
    // crash of the machine. The default only flushes (in-memory files have nothing more to
    // do); file outputs call fsync. Throws ErrorIo when the system refuses.
    virtual void sync();
    // Flushes, then has the system start writing the bytes written so far to stable storage
    // without waiting for it, so that a sync() to come has less left to wait for. The
    // default only flushes; file outputs ask the system where it can do that (a hint: its
    // refusal is no failure).
    virtual void startSync();

    // The remaining encodings. They are virtual so the buffered output can encode straight
    // into its buffer; the bytes written never depend on the implementation.
    virtual void writeInt32(int32_t value);
    // The value is taken as unsigned: a negative value takes 5 bytes.
    virtual void writeVarInt32(int32_t value);
    virtual void writeInt64(int64_t value);
    // The value is taken as unsigned: a negative value takes 10 bytes.
    virtual void writeVarInt64(int64_t value);
    // Chars of text[start] .. text[start + count - 1]. Throws ErrorIllegalArgument for a
    // negative start or count.
    virtual void writeChars(const TCHAR* text, int32_t start, int32_t count);

    // A String: count as VarInt32, then writeChars(text, 0, count). Callers pass the
    // code-unit length of the text.
    void writeString(const TCHAR* text, int32_t count);
};

// An output that collects bytes in a buffer of bufferCapacity bytes (StreamBufferSize unless
// the concrete stream asks for another) and hands them to its concrete stream in raw block
// writes. The position is bufferOrigin + bufferCursor. Block writes of more than
// bufferCapacity bytes bypass the buffer.
class VORNIX_API BufferedIndexOutput : public IndexOutput {
  public:
    // Throws ErrorIllegalArgument for a capacity below 1.
    explicit BufferedIndexOutput(int32_t bufferCapacity_ = StreamBufferSize);
    ~BufferedIndexOutput() override;

    void writeByte(uint8_t value) final {
        if (bufferCursor >= bufferLimit) {
            makeRoom();
        }
        buffer[bufferCursor++] = value;
    }
    void writeBytes(const uint8_t* source, int32_t count) override;
    // The buffered close: the final flush, then the buffer is released. Concrete streams
    // extend it to release their own resources (also when the flush failed).
    void close() override;
    int64_t position() const final { return bufferOrigin + bufferCursor; }
    void seek(int64_t position) override;
    void flush() override;

    void writeInt32(int32_t value) final;
    void writeVarInt32(int32_t value) final;
    void writeInt64(int64_t value) final;
    void writeVarInt64(int64_t value) final;
    void writeChars(const TCHAR* text, int32_t start, int32_t count) final;

  protected:
    // Writes count bytes (count >= 0) at the concrete stream's raw position, which always
    // equals bufferOrigin here. Throws ErrorIo when not every byte could be written.
    virtual void writeRaw(const uint8_t* source, int32_t count) = 0;

    bool isOpen() const { return buffer != nullptr; }

    uint8_t* buffer;  // bufferCapacity bytes; released by close
    int64_t bufferOrigin = 0;
    int32_t bufferCursor = 0;
    int32_t bufferCapacity;

  private:
    // Flushes a full buffer; throws ErrorIllegalState when the output is closed.
    void makeRoom();

    // bufferCapacity while open, 0 once closed, so the inline writeByte needs one test.
    int32_t bufferLimit;
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_INDEXOUTPUT_H
