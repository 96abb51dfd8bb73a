// The MD5 message digest, for short keys such as the names of lock files.
#ifndef VORNIX_UTIL_MD5_H
#define VORNIX_UTIL_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vornix {
namespace util {

// Computes the 16-byte MD5 digest of a byte stream given in pieces. Not a protection
// against a deliberate collision: it names things, it does not authenticate them. One
// object per digest; not thread-safe.
class Md5 {
  public:
    static constexpr size_t DigestBytes = 16;

    Md5();
    // Appends count bytes to the message. Requires: finish() not yet called.
    void update(const void* bytes, size_t count);
    // Pads the message, writes its digest to digest[0..15] and leaves the object spent.
    void finish(uint8_t* digest);

    // The digest of `bytes` as 32 lowercase hexadecimal digits.
    static std::string hex(const std::string& bytes);

  private:
    void transform(const uint8_t* block);

    uint32_t state[4];
    uint64_t messageBytes;
    uint8_t pending[64];
    size_t pendingCount;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_MD5_H
