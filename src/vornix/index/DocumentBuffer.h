// The index writer's buffer of added documents, kept inverted in memory until they are merged.
#ifndef VORNIX_INDEX_DOCUMENTBUFFER_H
#define VORNIX_INDEX_DOCUMENTBUFFER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/index/TermFreqVector.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace document {
class Document;
}  // namespace document
namespace search {
class Similarity;
}  // namespace search
namespace store {
class Directory;
}  // namespace store

namespace index {

class DocumentWriter;
class FieldInfos;

// Documents the index writer has taken but not yet merged into the index directory, each
// held as what its one-document segment would contain: the field table, the stored fields,
// the postings in term order with positions and offsets, and the norms.
//
// The writer still names one segment per document and lists it in its catalogue; only the
// files stay unwritten. When the merge policy merges the buffered documents, writeSegment
// writes the merged segment directly, with exactly the bytes the segment merger would write
// from the one-document segments: field numbers in order of first appearance over the
// documents (term-vector fields first within each document, then the other indexed fields,
// then the stored-only ones), stored fields in the order a merge gives them, the term
// dictionary with postings and skip data, norms (with the substitute norm where a document
// keeps none for a field) and term vectors. When a merge also takes segments that are not
// buffered, writeDocumentSegment writes a buffered document as its one-document segment,
// so that the ordinary merge can read it.
//
// Used by one thread at a time (the writer serialises its use). Owned by the writer.
class DocumentBuffer : public vornix::debug::VornixBase {
  public:
    DocumentBuffer();
    ~DocumentBuffer() override;
    DocumentBuffer(const DocumentBuffer&) = delete;
    DocumentBuffer& operator=(const DocumentBuffer&) = delete;

    // One document in its buffered form.
    struct BufferedDocument;

    // Inverts `document` as the one-document segment `name` would be inverted, with the
    // given analyzer, similarity and token limit; the result goes to append() or discard().
    // The document stays the caller's. Throws what the document inverter and the
    // stored-fields writer throw for the document. Calls must not overlap, but they may
    // overlap the other operations: only the inverter is touched here.
    BufferedDocument* invertDocument(const std::u16string& name, document::Document* document,
                                     analysis::Analyzer* analyzer, search::Similarity* similarity,
                                     int32_t maxFieldLength, int32_t termIndexInterval);
    // Appends an inverted document, taking it over.
    void append(BufferedDocument* document);
    // Frees an inverted document that is not appended.
    static void discard(BufferedDocument* document);
    // The bytes of memory an inverted document holds: its buffers' capacities and the fixed
    // size of its records, so that a writer can weigh it before appending it.
    static int64_t bytesOf(const BufferedDocument* document);
    // The bytes of memory the buffered documents hold (the sum of bytesOf over them).
    int64_t ramBytesUsed() const { return bufferedBytes; }

    int32_t size() const { return static_cast<int32_t>(documents.size()); }
    // The segment name document i was added under.
    const std::u16string& nameAt(int32_t i) const;

    // Writes documents [from, size()) as the new segment `segment` in directory and returns
    // their count. The files are those a merge of the documents' one-document segments
    // writes; the buffer keeps the documents. Throws the directory's errors; partial files
    // may remain.
    int32_t writeSegment(int32_t from, store::Directory* directory, const std::u16string& segment,
                         int32_t termIndexInterval);
    // The field table of the last segment writeSegment wrote (null before). Borrowed.
    FieldInfos* writtenFieldInfos() const { return mergedInfos; }

    // Writes document i as its one-document segment (under its own name) into directory.
    void writeDocumentSegment(int32_t i, store::Directory* directory);

    // Drops documents [from, size()).
    void removeFrom(int32_t from);
    // Drops the first n documents.
    void removeFirst(int32_t n);

  private:
    struct StoredField;
    struct BufferedPosting;
    struct Cursor;

    static int64_t measure(const BufferedDocument& document);
    // Every position of a document, its postings' after one another (starts[p] is where
    // posting p's begin).
    static void decodePositions(const BufferedDocument& document, std::vector<int32_t>& positions,
                                std::vector<int32_t>& starts);
    int32_t buildMergedInfos(int32_t from);
    void writeStoredFields(int32_t from, store::Directory* directory,
                           const std::u16string& segment);
    void writePostings(int32_t from, store::Directory* directory, const std::u16string& segment,
                       int32_t termIndexInterval);
    void writeNorms(int32_t from, store::Directory* directory, const std::u16string& segment);
    void writeVectors(int32_t from, store::Directory* directory, const std::u16string& segment);

    std::vector<BufferedDocument*> documents;  // owned
    int64_t bufferedBytes;
    FieldInfos* mergedInfos;  // one reference held
    // Per document of the last writeSegment: local field number -> merged field number.
    // The distinct maps, and per document the number of its map.
    std::vector<std::vector<int32_t>> fieldMaps;
    std::vector<int32_t> mapOf;
    // The inverter, kept so that its posting storage is reused from document to document.
    DocumentWriter* inverter;
    analysis::Analyzer* inverterAnalyzer;
    search::Similarity* inverterSimilarity;
    int32_t inverterMaxFieldLength;
    // Used by invertDocument only: a document's encoded positions before they are copied,
    // and the length of each posting's.
    std::vector<uint8_t> proxScratch;
    std::vector<int32_t> proxLengths;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_DOCUMENTBUFFER_H
