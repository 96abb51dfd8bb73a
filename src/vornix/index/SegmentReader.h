// The reader of one segment: stored documents, terms, postings, norms, deletions and vectors.
#ifndef VORNIX_INDEX_SEGMENTREADER_H
#define VORNIX_INDEX_SEGMENTREADER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vornix/index/IndexReader.h"
#include "vornix/index/SkipTableCache.h"

namespace vornix {
namespace store {
class IndexInput;
}  // namespace store
namespace util {
class BitSet;
}  // namespace util
namespace index {

class CompoundFileReader;
class FieldInfos;
class FieldsReader;
class SegmentInfo;
class TermInfo;
class TermInfosReader;
class TermVectorsReader;

// The IndexReader of one segment. It opens every file of the segment (through the segment's
// compound file when there is one) and carries the segment's pending changes: deletions,
// undelete-all and changed norms, written back by commit. The top-level reader of a
// one-segment index, one sub-reader of a multi-reader, and the input of a merge.
//
// Threads may share it: stored documents, deletions and norms are read under readerMutex;
// postings iterators clone the two postings streams; each thread reads term vectors through
// its own clone of the term-vector reader.
class SegmentReader : public IndexReader {
  public:
    // A reader of one segment that is not an index's top-level reader: no catalogue, no
    // locks. Throws: the errors of the directory and the streams when a file is missing or
    // damaged (ErrorIo, or ErrorRuntime for an unknown format); nothing is left open.
    explicit SegmentReader(SegmentInfo* info);
    // The top-level reader of a one-segment index; takes over the reference to infos.
    // Throws: as above; infos is released on failure.
    SegmentReader(SegmentInfos* infos, SegmentInfo* info);
    ~SegmentReader() override;

    // Whether the segment's directory holds segment + ".del".
    static bool hasDeletions(SegmentInfo* info);
    // Whether the segment's directory holds segment + ".cfs".
    static bool usesCompoundFile(SegmentInfo* info);
    // Whether the segment's directory holds a separate norms file segment + ".s" + digit...
    static bool hasSeparateNorms(SegmentInfo* info);

    // The names of the segment's files that exist in its directory, for deletion.
    std::vector<std::u16string> files();
    // The segment name.
    const std::u16string& getSegmentName() const { return segment; }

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
    int32_t maxDoc() const override;
    bool document(int32_t n, vornix::document::Document& doc) override;
    bool isDeleted(int32_t n) override;
    bool hasDeletions() override;
    // Always true: a field without norms reads as substitute norms.
    bool hasNorms(const TCHAR* field) override;
    TermEnum* terms(Term* t) override;
    TermEnum* terms() override;
    int32_t docFreq(Term* t) override;
    // The dictionary entry of t, which positions its postings; false when the segment
    // lacks t. Throws KavrelError 1 for a damaged dictionary.
    bool termInfo(const Term* t, TermInfo* info);
    // The terms of the dictionary's in-memory index (TermInfosReader::forEachIndexTerm).
    void forEachIndexTerm(const std::function<void(const TCHAR* field, const TCHAR* text,
                                                   int32_t length, const TermInfo& info)>& visit);
    TermPositions* termPositions() override;
    TermDocs* termDocs() override;
    // New clones of the inputs of the postings files, ".frq" into frq and ".prx" into prx,
    // for a merge that copies their bytes; the caller closes and releases both. Requires:
    // the reader's files are open.
    void clonePostingsInputs(vornix::store::IndexInput*& frq, vornix::store::IndexInput*& prx);

    class Norm;

  protected:
    void commitChanges() override;
    void closeFiles() override;
    void applySetNorm(int32_t doc, const TCHAR* field, uint8_t value) override;
    void applyUndeleteAll() override;
    void applyDelete(int32_t doc) override;

  private:
    // Opens every file; on failure closes what was opened and passes the error on.
    void initialize(SegmentInfo* info);
    void openNorms(vornix::store::Directory* segmentDirectory);
    void closeNorms();
    void releaseFiles();
    uint8_t* substitute();
    // The Norm of the interned field name `field` by its address, without a lock; null when
    // `field` is no interned name of a field with norms (norms() then looks it up by text).
    Norm* normAt(const TCHAR* field) const;
    // The calling thread's clone of the term-vector reader, or null without vectors.
    TermVectorsReader* threadTermVectors();
    // The current deletion set with one reference added for the caller, or null.
    vornix::util::BitSet* retainDeletions();

    std::u16string segment;
    bool deletionsDirty = false;
    bool normsDirty = false;
    bool undeleteAllPending = false;
    std::unordered_map<std::u16string, Norm*> normsTable;  // normsMutex, readerMutex
    vornix::util::Mutex normsMutex;
    // The Norms of normsTable again, open-addressed by their interned names' addresses
    // (normSlotMask + 1 slots, null for empty ones); filled while the reader opens and
    // read without a lock afterwards.
    std::unique_ptr<Norm*[]> normSlots;
    size_t normSlotMask = 0;
    std::unique_ptr<uint8_t[]> substituteNorms;  // readerMutex
    CompoundFileReader* compoundReader = nullptr;
    FieldsReader* fieldsReader = nullptr;
    TermVectorsReader* termVectorsPrototype = nullptr;
    // Each thread's clone of termVectorsPrototype, owned here; termVectorsMutex.
    std::unordered_map<std::thread::id, TermVectorsReader*> termVectorsPerThread;
    std::mutex termVectorsMutex;
    // Read without a lock while null; changed under readerMutex. One reference held; iterators
    // hold their own.
    std::atomic<vornix::util::BitSet*> deletions{nullptr};
    vornix::store::IndexInput* frqStream = nullptr;
    // Whether frqStream is a buffered input, for its clones of the same class.
    bool frqStreamBuffered = false;
    FieldInfos* fieldInfos = nullptr;
    TermInfosReader* termDictionary = nullptr;
    vornix::store::IndexInput* prxStream = nullptr;
    int32_t maxDocCount = 0;
    // Distinguishes this reader from any later one at the same address in per-thread caches.
    uint64_t readerId;
    SkipTableCache skipTables;  // decoded skip data of long postings, for SegmentTermDocs

    friend class SegmentTermDocs;
    friend class SegmentTermPositions;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTREADER_H
