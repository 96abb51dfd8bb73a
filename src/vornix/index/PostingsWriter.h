// Writes a segment's postings: the ".frq" and ".prx" files with the skip data.
#ifndef VORNIX_INDEX_POSTINGSWRITER_H
#define VORNIX_INDEX_POSTINGSWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/index/TermInfosWriter.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
class StreamCloser;
namespace store {
class BufferedIndexInput;
class Directory;
class IndexInput;
class RAMIndexOutput;
}  // namespace store

namespace index {

class TermInfo;

// The postings files of another segment, whose terms PostingsWriter::appendCopied copies:
// inputs the caller owns (their positions are moved), and the segment's document count.
struct PostingsSource {
    store::IndexInput* frq = nullptr;
    store::IndexInput* prx = nullptr;
    int32_t maxDoc = 0;
    // frq and prx again when they are buffered inputs, whose bytes are read in place (all
    // of a mapped file's at once); null otherwise.
    store::BufferedIndexInput* frqBuffered = nullptr;
    store::BufferedIndexInput* prxBuffered = nullptr;
};

// The one writer of the postings layout, used by every writer of a segment (document
// inversion, the segment merger and the document buffer). A term's postings are written in
// three steps: startTerm, then addDocument for each of its documents in increasing number
// (each followed by addPosition for each of its positions, in increasing order, unless the
// positions are given with the document), then finishTerm, which appends the skip data and
// gives the term's dictionary entry.
//
// Creates segment + ".frq" and segment + ".prx" when constructed and holds them until
// close() (or, quietly, until destroyed). Used by one thread.
class PostingsWriter : public vornix::debug::VornixBase {
  public:
    // Creates the two files. Throws the directory's errors (a file created already is then
    // closed and released again).
    PostingsWriter(store::Directory* directory, const std::u16string& segment,
                   int32_t skipInterval = TermInfosWriter::DefaultSkipInterval);
    ~PostingsWriter() override;
    PostingsWriter(const PostingsWriter&) = delete;
    PostingsWriter& operator=(const PostingsWriter&) = delete;

    // Begins the postings of the next term.
    void startTerm();
    // Adds document `doc` with `freq` occurrences of the term; `freq` calls of addPosition
    // follow. Throws ErrorRuntime "docs out of order" when doc is not above the term's last
    // document.
    void addDocument(int32_t doc, int32_t freq);
    // The next position of the last document added.
    void addPosition(int32_t position) {
        const uint32_t value = static_cast<uint32_t>(position);
        prx->writeVarInt32(static_cast<int32_t>(value - lastPosition));
        lastPosition = value;
    }
    // addDocument followed by addPosition for each of the `freq` positions.
    void addDocument(int32_t doc, int32_t freq, const int32_t* positions);
    // The same with the positions given as the bytes encodePositions made of them; returns
    // the length of those bytes.
    int32_t addDocument(int32_t doc, int32_t freq, const uint8_t* encodedPositions) {
        addDocument(doc, freq);
        const int32_t length = encodedLength(encodedPositions, freq);
        prx->writeBytes(encodedPositions, length);
        return length;
    }

    // Appends to `out` the ".prx" bytes of one document's `freq` positions (increasing), as
    // addPosition writes them, so that a caller holding many documents in memory keeps
    // them in their written form.
    static void encodePositions(const int32_t* positions, int32_t freq, std::vector<uint8_t>& out);
    // Reads `freq` positions from bytes encodePositions made into `positions`; returns the
    // bytes read. The bytes are trusted (made in memory by encodePositions).
    static int32_t decodePositions(const uint8_t* bytes, int32_t freq, int32_t* positions);
    // The length of the bytes encodePositions made of `freq` positions.
    static int32_t encodedLength(const uint8_t* bytes, int32_t freq) {
        int32_t length = 0;
        for (int32_t ends = 0; ends < freq; ++length) {
            ends += bytes[length] < 0x80 ? 1 : 0;
        }
        return length;
    }
    // Adds the documents of one term of another segment, numbered doc + base here, by
    // copying the bytes a postings writer wrote for them there (info places them in
    // source): only the first document's code is written anew, against the term's last
    // document here; the skip entries are made from a walk over the document codes and
    // the lengths of the positions, whose values are not read. The bytes are the ones
    // addDocument and addPosition write for the same documents, unless the positions in
    // source are written in a longer form than needed. Returns false, writing nothing,
    // when the entries are not in the form addDocument writes (a document out of order, at
    // or past source.maxDoc, or not above the term's last document here; a frequency of 1
    // given as a number; a number longer than needed) or the files end before them: the
    // caller then adds these documents one by one, and reports damage as its reading does.
    // Throws the errors of the inputs and of the output.
    bool appendCopied(const PostingsSource& source, const TermInfo& info, int32_t base);
    // Asks the processor to fetch the first bytes appendCopied will read for info, when
    // source holds them in place, so that they are at hand when the term's turn comes.
    static void prefetchCopied(const PostingsSource& source, const TermInfo& info);
    // Ends the term: writes its skip data and fills `info` with its document frequency and
    // pointers. Returns false, writing nothing, when the term has no documents.
    bool finishTerm(TermInfo& info);
    // Appends the terms another writer wrote for `segment` in `directory` (closed) after
    // the terms written here, and gives where its two files begin here: a term's postings
    // and skip data are laid out relative to its own pointers, so that writer's term
    // pointers plus these point at the same postings here. Requires: no term begun and not
    // finished. Throws the directories' errors.
    void appendWritten(store::Directory* directory, const std::u16string& segment,
                       int64_t& frqStart, int64_t& prxStart);

    // Closes both files (each even when the other fails), handing any failure to closer.
    void close(StreamCloser& closer);

  private:
    void bufferSkip();
    // Writes count bytes (any number) to output.
    static void writeAll(store::IndexOutput* output, const uint8_t* bytes, int64_t count);

    store::IndexOutput* frq;  // one reference held until closed
    store::IndexOutput* prx;  // one reference held until closed
    store::RAMIndexOutput* skipBuffer;
    int32_t skipInterval;
    // The current term: where its postings begin, its documents so far, its last document
    // and the last position of that document.
    int64_t freqPointer;
    int64_t proxPointer;
    int32_t df;
    int32_t lastDoc;
    uint32_t lastPosition;
    // The last skip entry of the current term (the term's start before the first).
    int32_t lastSkipDoc;
    int64_t lastSkipFrqPointer;
    int64_t lastSkipPrxPointer;
    // appendCopied's copies of input bytes that are not held in place.
    std::vector<uint8_t> frqScratch;
    std::vector<uint8_t> prxScratch;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_POSTINGSWRITER_H
