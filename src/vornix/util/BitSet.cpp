// The bit set, its count and its ".del" file form.
#include "vornix/util/BitSet.h"

#include <cstring>
#include <string>

#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace util {

BitSet::BitSet(int32_t size) : bitCount(size) {
    if (size < 0) {
        throw KavrelError(ErrorIllegalArgument, "BitSet size must not be negative");
    }
    bits = new uint8_t[byteCount()]();
}

BitSet::BitSet(const BitSet& other) : VornixBase(), bitCount(other.bitCount) {
    bits = new uint8_t[byteCount()];
    std::memcpy(bits, other.bits, static_cast<size_t>(byteCount()));
}

// Layout of the ".del" file:
//   size   Int32  number of bits
//   count  Int32  number of set bits
//   bits   (size >> 3) + 1 bytes
BitSet::BitSet(vornix::store::Directory* directory, const std::u16string& name) : bits(nullptr) {
    vornix::store::IndexInput* input = directory->open(name);
    StreamGuard<vornix::store::IndexInput> closer(input);
    bitCount = input->readInt32();
    if (bitCount < 0) {
        throw KavrelError(
            ErrorRuntime,
            ("Invalid deletions file: negative size " + std::to_string(bitCount)).c_str());
    }
    int32_t storedCount = input->readInt32();
    // The count is kept as read; one outside 0..size would make a reader's live document
    // count negative or larger than the segment.
    if (storedCount < 0 || storedCount > bitCount) {
        throw KavrelError(ErrorRuntime, ("Invalid deletions file: count " +
                                         std::to_string(storedCount) + " out of range")
                                            .c_str());
    }
    if (byteCount() > input->length() - input->position()) {
        input->throwReadPastEof(input->position());
    }
    bits = new uint8_t[byteCount()];
    try {
        input->readBytes(bits, byteCount());
        closer.close();
    } catch (...) {
        delete[] bits;
        throw;
    }
    // A count that the bits do not bear out, or a bit past the size, is damage: readers
    // and merges that trusted either would number live documents wrongly.
    cachedCount = -1;
    const uint8_t padding = static_cast<uint8_t>(0xFFu << (bitCount & 7));
    std::string damage;
    if ((bits[byteCount() - 1] & padding) != 0) {
        damage = "a bit set past its size " + std::to_string(bitCount);
    } else if (count() != storedCount) {
        damage = "count " + std::to_string(storedCount) + " but " + std::to_string(count()) +
                 " bits set";
    }
    if (!damage.empty()) {
        delete[] bits;
        bits = nullptr;
        throw KavrelError(
            ErrorRuntime,
            ("Invalid deletions file " + vornix::store::toUtf8(name) + ": " + damage).c_str());
    }
}

BitSet::~BitSet() {
    delete[] bits;
}

void BitSet::throwOutOfBounds(int32_t bit) {
    throw KavrelError(ErrorOutOfBounds,
                      ("BitSet index out of range: " + std::to_string(bit)).c_str());
}

void BitSet::set(int32_t bit, bool value) {
    if (static_cast<uint32_t>(bit) >= static_cast<uint32_t>(bitCount)) {
        throwOutOfBounds(bit);
    }
    uint8_t& byte = bits[bit >> 3];
    uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
    bool wasSet = (byte & mask) != 0;
    if (value) {
        byte |= mask;
    } else {
        byte &= static_cast<uint8_t>(~mask);
    }
    // A counted total follows each change, so a run of deletions stays linear; a count
    // taken from a file is dropped on the first change and counted afresh when asked.
    if (countIsExact && cachedCount >= 0) {
        cachedCount += (value ? 1 : 0) - (wasSet ? 1 : 0);
    } else {
        cachedCount = -1;
    }
}

int32_t BitSet::count() const {
    // A count read from a file stands until the first change.
    if (cachedCount == -1) {
        int32_t total = 0;
        int32_t n = byteCount();
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, bits + i, sizeof(word));
            total += __builtin_popcountll(word);
        }
        for (; i < n; ++i) {
            total += __builtin_popcount(bits[i]);
        }
        cachedCount = total;
        countIsExact = true;
    }
    return cachedCount;
}

BitSet* BitSet::clone() const {
    return new BitSet(*this);
}

void BitSet::write(vornix::store::Directory* directory, const std::u16string& name) const {
    vornix::store::IndexOutput* output = directory->createOutput(name);
    StreamGuard<vornix::store::IndexOutput> closer(output);
    output->writeInt32(bitCount);
    output->writeInt32(count());
    output->writeBytes(bits, byteCount());
    closer.close();
}

}  // namespace util
}  // namespace vornix
