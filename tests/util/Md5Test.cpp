// The MD5 digest.
#include "vornix/util/Md5.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using vornix::util::Md5;

namespace {

// Compares MD5 digests, written as lower-case hex, with known values. Messages go in whole through
// Md5::hex, or piece by piece through one Md5 object, where update is called for the pieces in
// order and finish then writes out the raw digest bytes.
struct DigestCase {
    std::string message;
    const char* digest;
};

std::string repeated(char c, size_t count) {
    return std::string(count, c);
}

}  // namespace

// The seven test messages of the digest's definition, and lengths around the padding's
// boundaries (worked out with md5sum).
TEST(Md5Test, DigestsKnownMessages) {
    // MD5 works on blocks of 64 bytes and closes a message with one marker byte and an 8-byte
    // length. So 55 + 1 + 8 = 64 still fits one block, while 56 needs a second.
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {repeated('a', 55), "ef1772b6dff9a122358552954ad0df65"},
        {repeated('a', 56), "3b0c8ac703f828b04c6c197006d17218"},
        {repeated('a', 63), "b06521f39153d618550606be297466d5"},
        {repeated('a', 64), "014842d480b571495a4a0363793f7367"},
        {repeated('a', 65), "c743a45e0d2e6a95cb859adae0248435"},
        {repeated('a', 1000), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(Md5::hex(c.message), c.digest);
    }
}

// A message given in pieces of any size, across block boundaries, has the digest of the
// whole.
TEST(Md5Test, PiecesDigestAsTheWhole) {
    const std::string message = repeated('a', 1000);
    // The sizes lie below, on and above one block; 129 brings two whole blocks and a byte in one
    // call.
    for (size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 129u}) {
        SCOPED_TRACE(piece);
        Md5 md5;
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece is whatever is left: with 129 it is 97 bytes after seven full pieces.
            md5.update(message.data() + at, std::min(piece, message.size() - at));
        }
        uint8_t digest[Md5::DigestBytes];
        md5.finish(digest);
        std::string hex;
        for (uint8_t b : digest) {
            // The high half goes first, so the byte CA is written as c, then a.
            hex += "0123456789abcdef"[b >> 4];
            hex += "0123456789abcdef"[b & 0x0F];
        }
        EXPECT_EQ(hex, "cabe45dcc9ae5b66ba86600cca6b8ba8");
    }
}
