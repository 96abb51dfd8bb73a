// The postings layout of a segment, written term after term in dictionary order.
//
// ".frq", per term (at the term's frequency pointer):
//   per document, in increasing number:
//     DocCode      VarInt32   the document's distance from the term's previous document
//                             (the first from 0), shifted left by one; the low bit is set
//                             when the term occurs once in the document
//     Freq         VarInt32   only when the low bit of DocCode is clear: the occurrences
//   skip data (at frequency pointer + skipOffset), docFreq / skipInterval entries, the k-th
//   taken just before document k * skipInterval (counting from 1) is written:
//     DocSkip      VarInt32   the last document written, less the previous entry's (from 0)
//     FreqSkip     VarInt32   the ".frq" position, less the previous entry's (from the
//                             frequency pointer)
//     ProxSkip     VarInt32   the ".prx" position, less the previous entry's (from the
//                             proximity pointer)
// ".prx", per term and document: each position as a VarInt32 distance from the previous
//   one of the same document (the first from 0).
#include "vornix/index/PostingsWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vornix/index/FileHelpers.h"
#include "vornix/index/TermInfo.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

PostingsWriter::PostingsWriter(store::Directory* directory, const std::u16string& segment,
                               int32_t skipInterval_)
    : frq(nullptr),
      prx(nullptr),
      skipBuffer(nullptr),
      skipInterval(skipInterval_),
      freqPointer(0),
      proxPointer(0),
      df(0),
      lastDoc(0),
      lastPosition(0),
      lastSkipDoc(0),
      lastSkipFrqPointer(0),
      lastSkipPrxPointer(0) {
    try {
        frq = directory->createOutput(segment + u".frq");
        prx = directory->createOutput(segment + u".prx");
    } catch (...) {
        discardStream(frq);
        throw;
    }
    skipBuffer = new store::RAMIndexOutput();
}

PostingsWriter::~PostingsWriter() {
    discardStream(frq);
    discardStream(prx);
    discardStream(skipBuffer);
}

void PostingsWriter::startTerm() {
    freqPointer = frq->position();
    proxPointer = prx->position();
    df = 0;
    lastDoc = 0;
    skipBuffer->reset();
    lastSkipDoc = 0;
    lastSkipFrqPointer = freqPointer;
    lastSkipPrxPointer = proxPointer;
}

void PostingsWriter::addDocument(int32_t doc, int32_t freq) {
    if (doc < lastDoc || (df > 0 && doc == lastDoc)) {
        throw KavrelError(ErrorRuntime, "docs out of order");
    }
    ++df;
    if (df % skipInterval == 0) {
        bufferSkip();
    }
    const int32_t docCode = static_cast<int32_t>(static_cast<uint32_t>(doc - lastDoc) << 1);
    lastDoc = doc;
    if (freq == 1) {
        frq->writeVarInt32(docCode | 1);
    } else {
        frq->writeVarInt32(docCode);
        frq->writeVarInt32(freq);
    }
    lastPosition = 0;
}

void PostingsWriter::addDocument(int32_t doc, int32_t freq, const int32_t* positions) {
    addDocument(doc, freq);
    for (int32_t i = 0; i < freq; ++i) {
        addPosition(positions[i]);
    }
}

void PostingsWriter::encodePositions(const int32_t* positions, int32_t freq,
                                     std::vector<uint8_t>& out) {
    uint32_t last = 0;
    for (int32_t i = 0; i < freq; ++i) {
        const uint32_t position = static_cast<uint32_t>(positions[i]);
        uint32_t value = position - last;
        last = position;
        while (value >= 0x80) {
            out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<uint8_t>(value));
    }
}

int32_t PostingsWriter::decodePositions(const uint8_t* bytes, int32_t freq, int32_t* positions) {
    const uint8_t* at = bytes;
    uint32_t last = 0;
    for (int32_t i = 0; i < freq; ++i) {
        uint32_t value = 0;
        int32_t shift = 0;
        uint8_t byte;
        do {
            byte = *at++;
            value |= static_cast<uint32_t>(byte & 0x7F) << shift;
            shift += 7;
        } while ((byte & 0x80) != 0);
        last += value;
        positions[i] = static_cast<int32_t>(last);
    }
    return static_cast<int32_t>(at - bytes);
}

void PostingsWriter::bufferSkip() {
    // Taken before the document is written: it points past the previous document.
    const int64_t frqPosition = frq->position();
    const int64_t prxPosition = prx->position();
    skipBuffer->writeVarInt32(lastDoc - lastSkipDoc);
    skipBuffer->writeVarInt32(static_cast<int32_t>(frqPosition - lastSkipFrqPointer));
    skipBuffer->writeVarInt32(static_cast<int32_t>(prxPosition - lastSkipPrxPointer));
    lastSkipDoc = lastDoc;
    lastSkipFrqPointer = frqPosition;
    lastSkipPrxPointer = prxPosition;
}

namespace {

// The most bytes appendCopied takes from an input for one term's entries or positions.
constexpr int64_t MostCopied = int64_t(1) << 30;

// `want` bytes of input from `at` on (fewer at the end of the file, none outside it; their
// number in got): in place when the input's buffer holds them, which a mapped file's always
// does, else copied into scratch.
const uint8_t* viewBytes(store::IndexInput* input, store::BufferedIndexInput* buffered, int64_t at,
                         int64_t want, std::vector<uint8_t>& scratch, int64_t& got) {
    const int64_t length = input->length();
    got = at < 0 || at >= length ? 0 : std::min(std::min(want, length - at), MostCopied);
    if (got == 0) {
        return nullptr;
    }
    input->seek(at);
    if (buffered != nullptr) {
        int32_t available = 0;
        const uint8_t* bytes = buffered->bufferedBytes(&available);
        if (available == 0) {
            // Nothing is buffered right after a seek out of the buffer: one read fills it.
            buffered->readByte();
            buffered->seek(at);
            bytes = buffered->bufferedBytes(&available);
        }
        if (available >= got) {
            return bytes;
        }
    }
    scratch.resize(static_cast<size_t>(got));
    input->readBytes(scratch.data(), static_cast<int32_t>(got));
    return scratch.data();
}

// Reads a VarInt32 from [at, end) that is in the form writeVarInt32 gives it (no longer
// than needed); false when it is not or runs past end.
inline bool readShortest(const uint8_t*& at, const uint8_t* end, uint32_t& value) {
    if (at < end && *at < 0x80) {
        value = *at++;
        return true;
    }
    uint32_t result = 0;
    for (int32_t i = 0; i < 5 && at < end; ++i) {
        const uint8_t byte = *at++;
        result |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
        if (byte < 0x80) {
            // A last byte of 0 adds nothing; a fifth above 0x0F holds bits past the 32nd.
            if (byte == 0 || (i == 4 && byte > 0x0F)) {
                return false;
            }
            value = result;
            return true;
        }
    }
    return false;
}

// Reads a VarInt32 known to be whole.
inline uint32_t readKnown(const uint8_t*& at) {
    uint32_t result = 0;
    for (int32_t shift = 0;; shift += 7) {
        const uint8_t byte = *at++;
        result |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return result;
        }
    }
}

// The length of the first `count` VarInt32s at [at, end): the bytes up to the count-th one
// below 0x80, each of which ends a number; -1 when there are fewer. The numbers are only
// counted, eight bytes at a time where the machine's order allows.
int64_t lengthOfNumbers(const uint8_t* at, const uint8_t* end, int64_t count) {
    const uint8_t* const start = at;
    if (count <= 0) {
        return 0;
    }
    // The positions of a document or two, most often, end within a few bytes.
    if (count <= 2) {
        while (at < end) {
            if (*at++ < 0x80 && --count == 0) {
                return at - start;
            }
        }
        return -1;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        uint64_t ends = ~word & 0x8080808080808080ull;
        // One bit per ending byte, summed by the multiplication into the top byte.
        const int64_t here = static_cast<int64_t>(((ends >> 7) * 0x0101010101010101ull) >> 56);
        if (here >= count) {
            for (int64_t k = 1; k < count; ++k) {
                ends &= ends - 1;
            }
            return (at - start) + (__builtin_ctzll(ends) >> 3) + 1;
        }
        count -= here;
        at += 8;
    }
#endif
    while (at < end) {
        if (*at++ < 0x80 && --count == 0) {
            return at - start;
        }
    }
    return -1;
}

}  // namespace

void PostingsWriter::prefetchCopied(const PostingsSource& source, const TermInfo& info) {
    for (auto [input, pointer] : {std::make_pair(source.frqBuffered, info.freqPointer),
                                  std::make_pair(source.prxBuffered, info.proxPointer)}) {
        if (input == nullptr) {
            continue;
        }
        int32_t available = 0;
        const uint8_t* bytes = input->bufferedBytes(&available);
        const int64_t ahead = pointer - input->position();
        if (ahead >= 0 && ahead < available) {
            __builtin_prefetch(bytes + ahead);
        }
    }
}

void PostingsWriter::writeAll(store::IndexOutput* output, const uint8_t* bytes, int64_t count) {
    while (count > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, MostCopied));
        output->writeBytes(bytes, n);
        bytes += n;
        count -= n;
    }
}

bool PostingsWriter::appendCopied(const PostingsSource& source, const TermInfo& info,
                                  int32_t base) {
    const int32_t count = info.docFreq;
    if (count <= 0) {
        return count == 0;
    }
    // A document entry takes at most two numbers of five bytes.
    int64_t frqLength = 0;
    const uint8_t* const entries = viewBytes(source.frq, source.frqBuffered, info.freqPointer,
                                             int64_t(count) * 10, frqScratch, frqLength);
    // The walk that checks the entries: the first document's, its end, the last document
    // and the positions they count.
    const uint8_t* at = entries;
    const uint8_t* const entriesEnd = entries + frqLength;
    uint32_t firstCode = 0;
    if (!readShortest(at, entriesEnd, firstCode)) {
        return false;
    }
    const uint8_t* const firstCodeEnd = at;
    int64_t doc = firstCode >> 1;
    int64_t positions = 0;
    for (int32_t i = 0, code = firstCode;;) {
        if (doc >= source.maxDoc) {
            return false;
        }
        uint32_t freq = 1;
        if ((code & 1) == 0 && (!readShortest(at, entriesEnd, freq) || freq < 2 ||
                                freq > static_cast<uint32_t>(INT32_MAX))) {
            return false;
        }
        positions += freq;
        if (++i == count) {
            break;
        }
        uint32_t next = 0;
        if (!readShortest(at, entriesEnd, next) || (next >> 1) == 0) {
            return false;
        }
        code = static_cast<int32_t>(next);
        doc += next >> 1;
    }
    const int64_t firstHere = int64_t(firstCode >> 1) + base;
    const int64_t lastHere = doc + base;
    if (lastHere > INT32_MAX || firstHere < lastDoc || (df > 0 && firstHere == lastDoc) ||
        int64_t(df) + count > INT32_MAX) {
        return false;
    }
    const uint8_t* const entriesStop = at;
    // A position takes at most five bytes.
    int64_t prxLength = 0;
    const uint8_t* const prxBytes = viewBytes(source.prx, source.prxBuffered, info.proxPointer,
                                              positions * 5, prxScratch, prxLength);
    const int64_t positionsLength = lengthOfNumbers(prxBytes, prxBytes + prxLength, positions);
    if (positionsLength < 0) {
        return false;
    }
    const uint8_t* const prxStop = prxBytes + positionsLength;

    // The first document against the term's last one here, then the bytes as they are, cut
    // where a skip entry is taken: before the term's documents k * skipInterval.
    const int32_t dfEnd = df + count;
    const int32_t lastSkipped = dfEnd / skipInterval * skipInterval;
    ++df;
    if (df % skipInterval == 0) {
        bufferSkip();
    }
    frq->writeVarInt32(
        static_cast<int32_t>((static_cast<uint32_t>(firstHere - lastDoc) << 1) | (firstCode & 1)));
    lastDoc = static_cast<int32_t>(firstHere);
    const uint8_t* frqCopied = firstCodeEnd;
    const uint8_t* prxCopied = prxBytes;
    if (lastSkipped > df) {
        at = firstCodeEnd;
        int64_t pending = (firstCode & 1) != 0 ? 1 : readKnown(at);
        int32_t current = lastDoc;
        while (df < lastSkipped) {
            const uint8_t* const entry = at;
            const uint32_t code = readKnown(at);
            if (++df % skipInterval == 0) {
                writeAll(frq, frqCopied, entry - frqCopied);
                frqCopied = entry;
                const uint8_t* const prxAt =
                    prxCopied + lengthOfNumbers(prxCopied, prxStop, pending);
                writeAll(prx, prxCopied, prxAt - prxCopied);
                prxCopied = prxAt;
                pending = 0;
                lastDoc = current;
                bufferSkip();
            }
            current += static_cast<int32_t>(code >> 1);
            pending += (code & 1) != 0 ? 1 : readKnown(at);
        }
    }
    df = dfEnd;
    writeAll(frq, frqCopied, entriesStop - frqCopied);
    writeAll(prx, prxCopied, prxStop - prxCopied);
    lastDoc = static_cast<int32_t>(lastHere);
    lastPosition = 0;
    return true;
}

bool PostingsWriter::finishTerm(TermInfo& info) {
    if (df == 0) {
        return false;
    }
    const int64_t skipPointer = frq->position();
    skipBuffer->writeTo(frq);
    info.set(df, freqPointer, proxPointer, static_cast<int32_t>(skipPointer - freqPointer));
    return true;
}

namespace {

// Copies the whole file `name` of directory to the end of output.
void appendFile(store::Directory* directory, const std::u16string& name,
                store::IndexOutput* output) {
    StreamGuard<store::IndexInput> input(directory->open(name));
    uint8_t chunk[16384];
    for (int64_t left = input->length(); left > 0;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, sizeof chunk));
        input->readBytes(chunk, n);
        output->writeBytes(chunk, n);
        left -= n;
    }
    input.close();
}

}  // namespace

void PostingsWriter::appendWritten(store::Directory* directory, const std::u16string& segment,
                                   int64_t& frqStart, int64_t& prxStart) {
    frqStart = frq->position();
    prxStart = prx->position();
    appendFile(directory, segment + u".frq", frq);
    appendFile(directory, segment + u".prx", prx);
}

void PostingsWriter::close(StreamCloser& closer) {
    closer.close(frq);
    closer.close(prx);
    discardStream(skipBuffer);
}

}  // namespace index
}  // namespace vornix
