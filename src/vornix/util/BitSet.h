// A fixed-size set of bits: a segment's deleted documents, or a filter's result.
#ifndef VORNIX_UTIL_BITSET_H
#define VORNIX_UTIL_BITSET_H

#include <cstdint>
#include <string>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
}

namespace util {

// One bit per document, indexed from 0. Bit i lives in byte i >> 3 under the mask
// 1 << (i & 7); the array holds (size >> 3) + 1 bytes and its spare bits stay 0. The set
// keeps a count of its set bits. Reference counted; it has no lock of its own, so its
// owner serialises changes.
//
// The ".del" file form:
//   size   Int32   number of bits
//   count  Int32   number of set bits
//   bits   (size >> 3) + 1 bytes, exactly as held in memory
class VORNIX_API BitSet : public vornix::debug::VornixBase {
  public:
    // All bits clear. Throws ErrorIllegalArgument for a negative size.
    explicit BitSet(int32_t size);
    // Same size and bits; the count is recomputed on demand.
    BitSet(const BitSet& other);
    // Reads the ".del" file `name` of `directory`. Throws ErrorRuntime for a negative size,
    // a stored count that differs from the bits set, or a bit set past the size; ErrorIo
    // for a file shorter than its size needs, and what the directory throws.
    BitSet(vornix::store::Directory* directory, const std::u16string& name);
    BitSet& operator=(const BitSet&) = delete;
    ~BitSet() override;

    // Whether the bit is set. Throws ErrorOutOfBounds unless 0 <= bit < size().
    bool get(int32_t bit) const {
        if (static_cast<uint32_t>(bit) >= static_cast<uint32_t>(bitCount)) {
            throwOutOfBounds(bit);
        }
        return (bits[bit >> 3] & (1u << (bit & 7))) != 0;
    }
    // Sets (value true) or clears the bit. Throws ErrorOutOfBounds unless
    // 0 <= bit < size().
    void set(int32_t bit, bool value = true);
    int32_t size() const { return bitCount; }
    // The number of set bits; computed once, then kept up to date by set.
    int32_t count() const;
    // A copy. Caller owns one reference.
    BitSet* clone() const;
    // Writes the set as the ".del" file `name` of `directory`. Throws what the directory
    // and its output throw.
    void write(vornix::store::Directory* directory, const std::u16string& name) const;

    // The byte array, (size >> 3) + 1 bytes.
    const uint8_t* data() const { return bits; }

  private:
    [[noreturn]] static void throwOutOfBounds(int32_t bit);
    int32_t byteCount() const { return (bitCount >> 3) + 1; }

    int32_t bitCount;
    // The cached count, or -1 when it must be recomputed.
    mutable int32_t cachedCount = -1;
    // Whether cachedCount was counted from the bits (and so may be kept up to date by
    // set), rather than taken from a file.
    mutable bool countIsExact = false;
    uint8_t* bits;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_BITSET_H
