// The decoder from a byte stream to TCHAR code units: ASCII, UTF-8 or UCS-2LE.
#ifndef VORNIX_UTIL_SIMPLEINPUTSTREAMREADER_H
#define VORNIX_UTIL_SIMPLEINPUTSTREAMREADER_H

#include <cstdint>

#include "vornix/util/BufferedStream.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace util {

// Decodes the bytes of `input` (not owned; it must outlive the decoder) through a 262-byte
// window. UTF-8 code points above U+FFFF become surrogate pairs. Failures are reported
// through the stream status: "Invalid multibyte sequence." for a byte that cannot start a
// UTF-8 sequence, "stream ends on incomplete character" for a truncated last character.
// One thread at a time.
class VORNIX_API SimpleInputStreamReader : public jstreams::BufferedInputStream<TCHAR> {
  public:
    enum Encoding : int32_t { Ascii = 1, Utf8 = 2, Ucs2Le = 3 };

    // `encodingName` is "ASCII", "UTF-8" or "UCS-2LE" (exact); anything else throws
    // KavrelError 4 "Unsupported encoding, use jstreams iconv based instead". Decodes the
    // start of the input at once.
    SimpleInputStreamReader(jstreams::StreamBase<char>* input_, const char* encodingName);

  protected:
    // Throws KavrelError 3 "Unexpected encoding" when the encoding value is none of the three.
    int32_t fillBuffer(TCHAR* dest, int32_t space) override;

  private:
    // Decodes from the byte buffer into dest; returns the units written or -1 on a bad
    // UTF-8 lead byte.
    int32_t decode(TCHAR* dest, int32_t space);

    int32_t encoding;
    jstreams::StreamBase<char>* input;
    jstreams::ReadBuffer<char> byteBuffer;
    bool finishedDecoding;
    // The low half of a surrogate pair that did not fit into the last fill (0: none).
    TCHAR pendingLow;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_SIMPLEINPUTSTREAMREADER_H
