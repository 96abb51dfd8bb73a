// The MD5 message digest.
#include "vornix/util/Md5.h"

#include <cstring>

namespace vornix {
namespace util {

namespace {

// Per-step additive constants: the integer part of 2^32 * |sin(i + 1)|.
constexpr uint32_t StepConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left rotations: four per round, repeated over the round's sixteen steps.
constexpr uint32_t Shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Requires n from 1 to 31, as a shift by 32 is undefined; the table's shifts run from 4 to 23.
// Rotating 0x80000001 by 4 gives 0x00000018.
uint32_t rotateLeft(uint32_t x, uint32_t n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

Md5::Md5()
    : state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476},
      messageBytes(0),
      pending(),
      pendingCount(0) {}

// Mixes exactly 64 bytes into `state`, which carries the result from block to block, so blocks
// must come in message order.
void Md5::transform(const uint8_t* block) {
    // The block as sixteen little-endian words.
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // Widened before the shift, so that a high byte does not shift into the sign of an int.
        // Bytes 01 02 03 04 give 0x04030201.
        words[i] = static_cast<uint32_t>(block[4 * i]) |
                   static_cast<uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(block[4 * i + 2]) << 16 |
                   static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int word;
        switch (round) {
            case 0:
                // Each bit of b picks the bit of c (1) or of d (0).
                f = (b & c) | (~b & d);
                word = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                // Each round reads all sixteen words once in its own order: here 1, 6, 11 and so
                // on, from i = 16.
                word = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                word = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                word = (7 * i) % 16;
                break;
        }
        // The sums wrap modulo 2^32, as the digest requires. This is computed before the four
        // variables move on, since it needs their old values.
        const uint32_t rotated =
            rotateLeft(a + f + StepConstants[i] + words[word], Shifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5::update(const void* bytes, size_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    messageBytes += count;
    if (pendingCount > 0) {
        // With 60 bytes pending and 10 arriving, 4 complete the block, which is transformed, and
        // the other 6 are kept below.
        const size_t take = count < 64 - pendingCount ? count : 64 - pendingCount;
        std::memcpy(pending + pendingCount, in, take);
        pendingCount += take;
        in += take;
        count -= take;
        if (pendingCount < 64) {
            return;
        }
        transform(pending);
        pendingCount = 0;
    }
    // Whole blocks are read straight from the caller's bytes without a copy.
    for (; count >= 64; in += 64, count -= 64) {
        transform(in);
    }
    // `pendingCount` is 0 here and fewer than 64 bytes remain, so the tail starts at the front of
    // `pending`.
    if (count > 0) {
        std::memcpy(pending, in, count);
        pendingCount = count;
    }
}

// `digest` needs room for 16 bytes. The padding goes through update and changes the running state,
// so another message needs a new Md5. The bit count is taken first because update also adds the
// padding to `messageBytes`.
void Md5::finish(uint8_t* digest) {
    // A one bit, zeros up to 56 bytes modulo 64, then the message length in bits, low byte
    // first.
    const uint64_t bits = messageBytes * 8;
    static const uint8_t padding[64] = {0x80};
    // From 1 to 64 bytes: 55 pending need 1, while 56 need 64, since the marker byte leaves no
    // room for the length in that block.
    const size_t padCount = pendingCount < 56 ? 56 - pendingCount : 120 - pendingCount;
    update(padding, padCount);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // These 8 bytes fill the block from 56 to 64, so update transforms it and nothing stays
    // pending.
    update(length, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Low byte first, as the words were read: 0x67452301 is written as 01 23 45 67.
            digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (8 * j));
        }
    }
}

std::string Md5::hex(const std::string& bytes) {
    Md5 md5;
    md5.update(bytes.data(), bytes.size());
    uint8_t digest[DigestBytes];
    md5.finish(digest);
    static const char digits[] = "0123456789abcdef";
    std::string out(2 * DigestBytes, '0');
    for (size_t i = 0; i < DigestBytes; ++i) {
        // The high half comes first, so byte 0x9e becomes "9e" and the text has 32 digits.
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace util
}  // namespace vornix
