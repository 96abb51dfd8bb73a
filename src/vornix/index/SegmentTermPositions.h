// The positions iterator of one segment: documents of a term with their positions.
#ifndef VORNIX_INDEX_SEGMENTTERMPOSITIONS_H
#define VORNIX_INDEX_SEGMENTTERMPOSITIONS_H

#include <cstdint>

#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentTermDocs.h"

namespace vornix {
namespace index {

// A SegmentTermDocs that also reads the term's positions from the segment's ".prx" file,
// keeping that stream in step across deleted documents and positions the caller did not read.
// Made by SegmentReader::termPositions(); the caller owns it. One thread at a time.
class SegmentTermPositions : public SegmentTermDocs, public TermPositions {
  public:
    explicit SegmentTermPositions(SegmentReader* reader);
    ~SegmentTermPositions() override;

    using SegmentTermDocs::seek;
    void seek(const TermInfo* info) override;
    bool next() override;
    bool skipTo(int32_t target) override;
    // Throws: ErrorInvalidState (8): positions are read one document at a time.
    int32_t read(int32_t* docs, int32_t* freqs, int32_t length) override;
    void close() override;
    TermPositions* asTermPositions() override { return this; }

    int32_t nextPosition() override;
    TermDocs* asTermDocs() override { return this; }

  protected:
    void onSkippedDocument() override;
    void seekPositions(int64_t prxPointer) override;

  private:
    // Reads past the positions of the documents left behind (skippedPositions of them), so
    // that positions are read only for documents whose positions are asked for.
    void skipPositions();

    vornix::store::IndexInput* prxStream;            // owned clone
    vornix::store::BufferedIndexInput* prxBuffered;  // prxStream when buffered, else null
    int32_t pendingPositions;
    int64_t skippedPositions = 0;
    int32_t position;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTTERMPOSITIONS_H
