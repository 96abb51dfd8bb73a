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
