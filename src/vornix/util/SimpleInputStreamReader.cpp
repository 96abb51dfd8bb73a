// Decoding bytes into TCHAR code units.
#include "vornix/util/SimpleInputStreamReader.h"

#include <cstring>

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace util {

namespace {

// Turns a byte stream in one of three encodings, chosen by name, into TCHAR units. A fillBuffer
// call tops up the byte window from the input when needed, has decode translate what fits into
// dest, and keeps a character cut off at the window's end for the next call. Both methods share
// the window's readPos and avail and the pending low surrogate. A null input means that no more
// bytes will be read.
const int32_t ByteWindow = 262;

}  // namespace

SimpleInputStreamReader::SimpleInputStreamReader(jstreams::StreamBase<char>* input_,
                                                 const char* encodingName)
    : encoding(0), input(input_), finishedDecoding(false), pendingLow(0) {
    if (std::strcmp(encodingName, "ASCII") == 0) {
        encoding = Ascii;
    } else if (std::strcmp(encodingName, "UTF-8") == 0) {
        encoding = Utf8;
    } else if (std::strcmp(encodingName, "UCS-2LE") == 0) {
        encoding = Ucs2Le;
    } else {
        throw KavrelError(ErrorIllegalArgument,
                          "Unsupported encoding, use jstreams iconv based instead");
    }
    byteBuffer.setSize(ByteWindow);
    // Reading ahead needs decoded units, so the encoding and the byte window have to be set before
    // this call.
    mark(ByteWindow);
}

int32_t SimpleInputStreamReader::fillBuffer(TCHAR* dest, int32_t space) {
    if (finishedDecoding) {
        return -1;
    }
    // When readPos is past the start, the last call ran out of room in dest, and those bytes are
    // decoded before more are read.
    if (input != nullptr && byteBuffer.readPos == byteBuffer.start) {
        const char* bytes = nullptr;
        // Asks for at least one byte and at most the room behind the bytes kept: with 2 kept in a
        // capacity of 262, up to 260.
        int32_t got = input->read(bytes, 1, byteBuffer.capacity - byteBuffer.avail);
        if (got < -1) {
            error = input->getError();
            status = jstreams::Error;
            input = nullptr;
            return got;
        }
        if (got <= 0) {
            input = nullptr;
            // Bytes still kept at the end of the input belong to a character that can no longer be
            // completed, such as half a UCS-2LE unit.
            if (byteBuffer.avail > 0) {
                error = "stream ends on incomplete character";
                status = jstreams::Error;
            }
            return -1;
        }
        std::memcpy(byteBuffer.fillPos(), bytes, static_cast<size_t>(got));
        byteBuffer.avail += got;
    }
    if (input == nullptr && byteBuffer.avail == 0 && pendingLow == 0) {
        finishedDecoding = true;
        return -1;
    }
    int32_t written = decode(dest, space);
    if (written < 0) {
        return written;
    }
    // Moving readPos back to the start lets the next call read input again.
    if (byteBuffer.avail == 0) {
        byteBuffer.readPos = byteBuffer.start;
        if (input == nullptr && pendingLow == 0) {
            finishedDecoding = true;
        }
    } else if (written < space && byteBuffer.readPos != byteBuffer.start) {
        // What is left is the start of a character: keep it at the front for the next read.
        std::memmove(byteBuffer.start, byteBuffer.readPos, static_cast<size_t>(byteBuffer.avail));
        byteBuffer.readPos = byteBuffer.start;
    }
    return written;
}

int32_t SimpleInputStreamReader::decode(TCHAR* dest, int32_t space) {
    int32_t written = 0;
    // The low half left from the last call belongs before anything decoded now.
    if (pendingLow != 0 && written < space) {
        dest[written++] = pendingLow;
        pendingLow = 0;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(byteBuffer.readPos);
    int32_t left = byteBuffer.avail;
    switch (encoding) {
        case Ascii:
            while (left > 0 && written < space) {
                // The byte is sign-extended, so 0x41 gives 0x0041 but 0xE9 gives 0xFFE9.
                dest[written++] =
                    static_cast<TCHAR>(static_cast<int16_t>(static_cast<signed char>(*bytes)));
                ++bytes;
                --left;
            }
            break;
        case Ucs2Le:
            while (left >= 2 && written < space) {
                // Low byte first: 0x34 0x12 gives 0x1234. A single byte left over stays in the
                // window for the next read.
                dest[written++] = static_cast<TCHAR>(bytes[0] | (bytes[1] << 8));
                bytes += 2;
                left -= 2;
            }
            break;
        case Utf8:
            while (left > 0 && written < space) {
                if (bytes[0] < 0x80) {
                    dest[written++] = bytes[0];
                    ++bytes;
                    --left;
                    continue;
                }
                int32_t length = utf8SequenceLength(bytes[0]);
                if (length < 0) {
                    error = "Invalid multibyte sequence.";
                    status = jstreams::Error;
                    // Returns before readPos and avail are written back, so the window stays as it
                    // was before this call.
                    return -1;
                }
                // Leaves only the loop: with E2 82 read and AC still to come, both bytes wait in
                // the window.
                if (length > left) {
                    break;
                }
                TCHAR units[2];
                int32_t count = 0;
                utf8DecodeOne(units, &count, bytes);
                dest[written++] = units[0];
                if (count == 2) {
                    if (written < space) {
                        dest[written++] = units[1];
                    } else {
                        // U+1F600 becomes D83D DE00; with one unit of room, D83D is written and
                        // DE00 waits here.
                        pendingLow = units[1];
                    }
                }
                bytes += length;
                left -= length;
            }
            break;
        default:
            throw KavrelError(ErrorRuntime, "Unexpected encoding");
    }
    byteBuffer.readPos = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    byteBuffer.avail = left;
    return written;
}

}  // namespace util
}  // namespace vornix
