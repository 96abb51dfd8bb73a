// Text conversions of the storage layer: file names to UTF-8 and back, the clock.
#ifndef VORNIX_STORE_STORETEXT_H
#define VORNIX_STORE_STORETEXT_H

#include <cstdint>
#include <string>

namespace vornix {
namespace store {

// UTF-8 form of UTF-16 text. An unpaired surrogate is written as its own three-byte
// sequence, so distinct names stay distinct.
std::string toUtf8(const std::u16string& text);
// UTF-16 form of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::u16string fromUtf8(const std::string& text);
// Milliseconds since 1970-01-01 00:00 UTC.
int64_t currentTimeMillis();

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_STORETEXT_H
