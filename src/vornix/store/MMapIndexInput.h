// An input that reads a file mapped into memory.
#ifndef VORNIX_STORE_MMAPINDEXINPUT_H
#define VORNIX_STORE_MMAPINDEXINPUT_H

#include <cstdint>
#include <string>

#include "vornix/store/IndexInput.h"

namespace vornix {
namespace store {

// Reads a slice of a read-only file mapping (the whole file, or a part of it such as one
// file of a compound file) with no copying: the buffered input's buffer is a window onto
// the mapping, at most 1 GiB, moved by a refill. Every read is checked against the slice's
// length, so a read past the end is ErrorIo "IndexInput read past EOF", never a fault (as
// long as nothing shortens the file while it is mapped: index files are never rewritten).
// Clones and slices share the mapping, which is unmapped when the last of them goes.
class MMapIndexInput : public BufferedIndexInput {
  public:
    // Maps length bytes of the file open on fd (which may be closed afterwards); null when
    // the file is empty or cannot be mapped, so the caller reads it otherwise.
    static MMapIndexInput* map(int fd, int64_t length);
    ~MMapIndexInput() override;

    IndexInput* clone() const override;
    void close() override;
    int64_t length() const override { return sliceLength; }
    // "FS", or the kind its slice was given.
    std::u16string directoryKind() const override { return kind; }
    // An input over `count` bytes at `offset` of this one, on the same mapping, reporting
    // kind_ (a string that lives as long as the program) as its directory kind. Throws
    // ErrorIo "IndexInput read past EOF" for a range outside this input, ErrorIllegalState
    // once closed.
    MMapIndexInput* slice(int64_t offset, int64_t count, const char16_t* kind_) const;

  protected:
    void refill() override;
    void readRaw(uint8_t* destination, int32_t count) override;
    void seekRaw(int64_t position) override { rawPosition = position; }

  private:
    class Mapping;
    static constexpr int64_t WindowBytes = int64_t(1) << 30;

    MMapIndexInput(Mapping* mapping_, int64_t sliceStart_, int64_t sliceLength_);

    Mapping* mapping;  // one reference; null once closed
    int64_t sliceStart;
    int64_t sliceLength;
    int64_t rawPosition = 0;
    const char16_t* kind = u"FS";
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_MMAPINDEXINPUT_H
