// The reader of several readers as one: an index of several segments.
#ifndef VORNIX_INDEX_MULTIREADER_H
#define VORNIX_INDEX_MULTIREADER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vornix/index/IndexReader.h"
#include "vornix/index/TermInfo.h"

namespace vornix {
namespace index {

// Presents several readers (usually the segment readers of one index) as one IndexReader:
// the documents of sub-reader i are numbered from starts[i], the sum of the maxDoc() of the
// readers before it; terms and postings are merged on the fly. Owns its sub-readers: closing
// it closes them, destroying it releases them. Threads may share it as they share its
// sub-readers; the numDocs and norms caches are guarded by readerMutex.
class SegmentReader;
class SegmentTermDocs;

class MultiReader : public IndexReader {
  public:
    // A reader over subReaders (null-terminated; may be empty), taking over one reference to
    // each. Not a top-level reader; its directory is the first sub-reader's (none when empty).
    explicit MultiReader(IndexReader** subReaders);
    // The top-level reader of an index of several segments; takes over the reference to infos
    // and one reference to each sub-reader.
    MultiReader(vornix::store::Directory* directory, SegmentInfos* infos, IndexReader** subReaders);
    ~MultiReader() override;

    using IndexReader::document;
    using IndexReader::fieldNames;
    using IndexReader::termDocs;
    using IndexReader::termPositions;

    void fieldNames(int32_t options, std::vector<std::u16string>& result) override;
    void norms(const TCHAR* field, uint8_t* bytes) override;
    uint8_t* norms(const TCHAR* field) override;
    bool termFreqVectors(int32_t doc, Array<TermFreqVector*>& result) override;
    TermFreqVector* termFreqVector(int32_t doc, const TCHAR* field) override;
    int32_t numDocs() override;
    int32_t maxDoc() const override { return maxDocCount; }
    bool document(int32_t n, vornix::document::Document& doc) override;
    bool isDeleted(int32_t n) override;
    bool hasDeletions() override { return anyDeletions; }
    bool hasNorms(const TCHAR* field) override;
    TermEnum* terms(Term* t) override;
    TermEnum* terms() override;
    int32_t docFreq(Term* t) override;
    TermPositions* termPositions() override;
    TermDocs* termDocs() override;

    // The number of sub-readers.
    int32_t getSubReaderCount() const { return subReaderCount; }
    // Sub-reader i (borrowed), or null outside 0..count-1.
    IndexReader* getSubReader(int32_t i) const;
    // The index of the sub-reader holding document n. Requires: at least one sub-reader.
    int32_t readerIndex(int32_t n) const;
    // The same search over any ascending table of `count` starts (count >= 1): the last
    // entry whose start is at most n, empty entries sharing a start giving way to the last.
    static int32_t readerIndex(int32_t n, const int32_t* starts, int32_t count);

  protected:
    void commitChanges() override;
    void closeFiles() override;
    void applySetNorm(int32_t doc, const TCHAR* field, uint8_t value) override;
    void applyUndeleteAll() override;
    void applyDelete(int32_t doc) override;

  private:
    void initialize(IndexReader** subReaders);
    uint8_t* substitute();

    // Read without a lock by isDeleted and hasDeletions; changed under readerMutex.
    std::atomic<bool> anyDeletions{false};
    IndexReader** subReaders;  // null-terminated; one reference held to each
    int32_t subReaderCount;
    int32_t* starts;  // subReaderCount + 1 entries
    // Per sub-reader the segment reader it is, else null.
    std::unique_ptr<SegmentReader*[]> segments;
    // A number no other multi-reader of this process has: it keys the per-thread record of
    // the last terms' lookups that docFreq() leaves for the postings of the same terms.
    uint64_t lookupId;
    // Norms of the whole reader per field; readerMutex. An array replaced by a norm change
    // moves to retiredNorms, since scorers may still read it, and is freed at destruction.
    std::unordered_map<std::u16string, std::unique_ptr<uint8_t[]>> normsCache;
    std::vector<std::unique_ptr<uint8_t[]>> retiredNorms;
    int32_t maxDocCount;
    int32_t numDocsCache;  // -1 when it must be recomputed; readerMutex
    std::unique_ptr<uint8_t[]> substituteNorms;
};

// The postings of one term over several sub-readers, in combined document numbers. Made by
// MultiReader::termDocs(); the caller owns it. One sub-iterator per sub-reader, made on first
// use and reused for later terms. seek(term) looks the term up in every segment reader at
// once: scorers are made in their terms' order, which the dictionaries follow cheaply, and
// then reach the segments in the order of their documents, when the kept entries position
// the sub-iterators with no lookup; a segment without the term gets no sub-iterator.

class MultiTermDocs : public virtual TermDocs {
  public:
    // subReaders is null-terminated; neither it nor starts is owned and both must outlive
    // the iterator. With segments (per sub-reader the segment reader it is, else null;
    // outliving the iterator too) and the multi-reader's lookupId, seek() takes the
    // outcome of the multi-reader's last docFreq() of the term on this thread.
    MultiTermDocs(IndexReader** subReaders, const int32_t* starts,
                  SegmentReader* const* segments = nullptr, uint64_t lookupId = 0);
    ~MultiTermDocs() override;

    void seek(TermEnum* termEnum) override;
    void seek(Term* term) override;
    int32_t doc() const override;
    int32_t freq() const override;
    bool next() override;
    int32_t read(int32_t* docs, int32_t* freqs, int32_t length) override;
    bool skipTo(int32_t target) override;
    void close() override;
    TermPositions* asTermPositions() override { return nullptr; }

  protected:
    // Makes the sub-iterator of one reader; caller owns it.
    virtual TermDocs* subTermDocs(IndexReader* reader);
    // Sub-iterator i positioned on the current term, or null without a term.
    TermDocs* termDocsAt(int32_t i);

    // The current term in sub-reader i, when that is a segment reader (looked up by seek).
    struct Entry {
        SegmentReader* segment = nullptr;  // null for another kind of reader
        SegmentTermDocs* docs = nullptr;   // subTermDocsArray[i] as a segment's, once made
        bool present = false;
        TermInfo info;
    };

    TermDocs** subTermDocsArray;       // owned; entries made on first use
    std::unique_ptr<Entry[]> entries;  // one per sub-reader
    IndexReader** subReaders;          // not owned
    int32_t subReaderCount;
    const int32_t* starts;  // not owned
    Term* term;             // one reference held; null until the first seek
    int32_t base;
    int32_t nextSubReader;
    TermDocs* current;  // not owned
    uint64_t lookupId;  // 0 for none
};

// The positions of one term over several sub-readers.
class MultiTermPositions : public MultiTermDocs, public TermPositions {
  public:
    // As MultiTermDocs's.
    MultiTermPositions(IndexReader** subReaders, const int32_t* starts,
                       SegmentReader* const* segments = nullptr, uint64_t lookupId = 0);
    ~MultiTermPositions() override = default;

    int32_t nextPosition() override;
    TermPositions* asTermPositions() override { return this; }
    TermDocs* asTermDocs() override { return this; }

  protected:
    TermDocs* subTermDocs(IndexReader* reader) override;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_MULTIREADER_H
