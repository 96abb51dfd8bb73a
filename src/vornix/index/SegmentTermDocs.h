// The postings iterator of one segment: documents of a term with their frequencies.
#ifndef VORNIX_INDEX_SEGMENTTERMDOCS_H
#define VORNIX_INDEX_SEGMENTTERMDOCS_H

#include <cstdint>

#include "vornix/index/IndexReader.h"

namespace vornix {
namespace store {
class IndexInput;
}  // namespace store
namespace util {
class BitSet;
}  // namespace util
namespace index {

class SegmentReader;
class TermInfo;

// Walks one term's entries in the segment's ".frq" file, leaving out deleted documents, and
// jumps forward over the term's skip data in skipTo. Made by SegmentReader::termDocs(); the
// caller owns it. It holds its own clone of the ".frq" stream and a reference to the deletion
// set it was made with; the reader must outlive it. One thread at a time.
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
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTTERMDOCS_H
