// The postings iterator of one segment: documents of a term with their frequencies.
#ifndef VORNIX_INDEX_SEGMENTTERMDOCS_H
#define VORNIX_INDEX_SEGMENTTERMDOCS_H

#include <cstdint>
#include <memory>

#include "vornix/index/IndexReader.h"

namespace vornix {
namespace store {
class BufferedIndexInput;
class IndexInput;
}  // namespace store
namespace util {
class BitSet;
}  // namespace util
namespace index {

class SegmentReader;
class TermInfo;
struct SkipTable;

// Walks one term's entries in the segment's ".frq" file, leaving out deleted documents, and
// jumps forward over the term's skip data in skipTo: long skip data is decoded whole at the
// first skip into a table the segment reader keeps for later iterators (SkipTableCache) and
// searched by bisection; short skip data is read as it is walked. Made by
// SegmentReader::termDocs(); the caller owns it. It holds its own clone of the ".frq" stream and a
// reference to the deletion set it was made with; the reader must outlive it. One thread at a time.
class SegmentTermDocs : public virtual TermDocs {
  public:
    explicit SegmentTermDocs(SegmentReader* reader);
    ~SegmentTermDocs() override;

    void seek(TermEnum* termEnum) override;
    void seek(Term* term) override;
    int32_t doc() const override { return currentDoc; }
    int32_t freq() const override { return currentFreq; }
    bool next() override;
    int32_t read(int32_t* docs, int32_t* freqs, int32_t length) override;
    bool skipTo(int32_t target) override;
    void close() override;
    TermPositions* asTermPositions() override { return nullptr; }

    // Positions on the term described by info; null makes the iterator empty.
    virtual void seek(const TermInfo* info);

  protected:
    // Called for every deleted document that next() passes over.
    virtual void onSkippedDocument() {}
    // Called when skipTo jumps, with the ".prx" position of the entry jumped to.
    virtual void seekPositions(int64_t prxPointer) { (void)prxPointer; }
    // Decodes the next entry into currentDoc/currentFreq. Requires: entriesRead < docFreq.
    void readEntry();
    // The frequencies of the entries skipTo read past (deleted ones included) since the
    // last call or the last jump, whose positions a positions iterator must step over.
    int64_t takePassedFreqs() {
        const int64_t passed = passedFreqs;
        passedFreqs = 0;
        return passed;
    }

    int32_t currentDoc;
    int32_t skipInterval;
    int32_t skipEntryCount;
    int32_t skipEntriesRead;
    vornix::store::IndexInput* skipStream;  // owned; made at the first skip
    int32_t skipDoc;
    int64_t frqPointer;
    int64_t prxPointer;
    int64_t skipPointer;
    bool skipStreamPlaced;
    bool hasSkipData;
    SegmentReader* reader;                 // not owned
    vornix::store::IndexInput* frqStream;  // owned clone
    int32_t entriesRead;
    int32_t docFreq;
    int32_t currentFreq;
    vornix::util::BitSet* deletions;  // one reference held; null without deletions
    int32_t maxDoc;

  private:
    // The decoding loops, over the concrete buffered input when the streams are one (read
    // inline, without a virtual call per number) or over any input.
    template <typename Input>
    void readEntryFrom(Input& in);
    template <typename Input>
    int32_t readFrom(Input& in, int32_t* docs, int32_t* freqs, int32_t length);
    template <typename Input>
    void readSkipEntries(Input& in, int32_t target, int32_t& lastSkipDoc, int64_t& lastFrqPointer,
                         int64_t& lastPrxPointer, int32_t& skipped);
    template <typename Input>
    bool scanTo(Input& in, int32_t target);
    // The term's skip data decoded whole, from the segment's cache or read now; null for
    // short skip data (read as it is walked) and for skip data that does not decode.
    std::shared_ptr<const SkipTable> findSkipTable();
    std::shared_ptr<const SkipTable> decodeSkipTable();
    // Appends the term's skipEntryCount entries; false when they are out of order or name
    // documents outside the segment.
    template <typename Input>
    bool decodeSkipEntries(Input& in, SkipTable& table);
    // Jumps over the table to the last entry before target, when that is ahead.
    void jumpWithTable(int32_t target);

    vornix::store::BufferedIndexInput* frqBuffered;   // frqStream when buffered, else null
    vornix::store::BufferedIndexInput* skipBuffered;  // skipStream when buffered, else null
    int64_t passedFreqs;
    std::shared_ptr<const SkipTable> skipTable;  // the term's, once sought; may stay null
    bool skipTableSought;
    int32_t skipTableIndex;  // no entry before it is jumped to again
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTTERMDOCS_H
