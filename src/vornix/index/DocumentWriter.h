// Inverts one document into a complete one-document segment.
#ifndef VORNIX_INDEX_DOCUMENTWRITER_H
#define VORNIX_INDEX_DOCUMENTWRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vornix/index/IndexWriter.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {
class Analyzer;
class Token;
class TokenStream;
namespace standard {
class ReusableStandardStream;
}  // namespace standard
}  // namespace analysis
namespace document {
class Document;
class Field;
}  // namespace document
namespace search {
class Similarity;
}  // namespace search
namespace store {
class Directory;
}  // namespace store
namespace util {
class StringReader;
}  // namespace util

namespace index {

class FieldInfos;
class Term;

// Turns one document into a segment of one document (number 0): the field table (".fnm"),
// the stored fields (".fdx", ".fdt"), the term dictionary (".tis", ".tii"), the postings
// (".frq", ".prx"), the term vectors (".tvx", ".tvd", ".tvf") when a field asks for them,
// and one norms file (".fN") per indexed field that keeps norms.
//
// Every indexed field is run through the analyzer; each distinct term of the document gets
// one posting with its positions (and its character offsets when the field stores offsets
// with its term vector). Repeated fields of one name continue the positions (after the
// analyzer's position increment gap) and the offsets (one past the last end offset).
//
// maxFieldLength limits the tokens per field name: once a field has more than that many,
// the rest of its stream is not read (so at most maxFieldLength + 1 are indexed). The value
// WarningMode (-1) never truncates; instead a field that reaches its 10001st token fails
// the whole document with ErrorRuntime.
//
// The analyzer, directory and similarity are borrowed. One thread at a time. A writer may
// invert many documents in turn: it keeps its posting storage between documents, so once
// warm it allocates nothing per token.
class VORNIX_API DocumentWriter : public vornix::debug::VornixBase {
  public:
    // maxFieldLength value that fails a document instead of truncating a field.
    static constexpr int32_t WarningMode = -1;
    // Tokens a field may have in the warning mode.
    static constexpr int32_t WarningModeLimit = 10000;

    // Takes maxFieldLength, similarity and termIndexInterval from the index writer.
    // Defined here so that only the writer's users need the writer's definition.
    DocumentWriter(store::Directory* directory_, analysis::Analyzer* analyzer_, IndexWriter* writer)
        : DocumentWriter(directory_, analyzer_, writer->getSimilarity(),
                         writer->getMaxFieldLength(), writer->getTermIndexInterval()) {}
    // The same settings given directly; a null similarity means the default one.
    DocumentWriter(store::Directory* directory_, analysis::Analyzer* analyzer_,
                   search::Similarity* similarity_, int32_t maxFieldLength_,
                   int32_t termIndexInterval_);
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    ~DocumentWriter() override;

    // Writes the whole segment `segment` for `document`. Throws ErrorIo "field must have
    // either String or Reader value" for an indexed field without text, ErrorRuntime in the
    // warning mode (above), and the errors of the analyzer, the streams and the file
    // writers. On failure the files written so far stay in the directory.
    void addDocument(const std::u16string& segment, document::Document* document);

    // The field table of the last document (null before the first). Borrowed.
    FieldInfos* getFieldInfos() const { return fieldInfos; }

    // The two halves of addDocument that write nothing, for callers that keep documents in
    // memory: prepareFieldInfos makes the document's field table (getFieldInfos), and
    // invertInMemory then inverts the indexed fields into sortedPostings and the norms
    // (normAt). Both stay until the next document. invertInMemory throws what addDocument
    // throws while inverting. With inTermOrder false the postings are left in the order of
    // their terms' first occurrence, for callers that order them otherwise.
    // prepareFieldInfos keeps the last document's table when the document has the same
    // fields (names, order and flags), and returns whether it made a new one.
    bool prepareFieldInfos(document::Document* document);
    // The number in getFieldInfos() of the i-th field of the document (in list order).
    int32_t fieldNumberAt(size_t i) const { return fieldNumbers[i]; }
    // The number in getFieldInfos() of the field named `name`, as the document's fields
    // hold it (interned); found among the document's fields before the table is asked.
    int32_t numberOfField(const TCHAR* name) const;
    void invertInMemory(document::Document* document, bool inTermOrder = true);

    class Posting;
    // The document's postings in term order (unless invertInMemory was told otherwise).
    // Borrowed; valid until the next document.
    const std::vector<Posting*>& sortedPostings() const { return postings; }
    // The norm byte of field `number`; only meaningful for an indexed field.
    uint8_t normAt(int32_t number) const;

    // One distinct term of the document with its occurrences.
    class Posting {
      public:
        Posting() = default;
        Posting(const Posting&) = delete;
        Posting& operator=(const Posting&) = delete;
        ~Posting();

        Term* term = nullptr;  // one reference held
        int32_t freq = 0;
        std::vector<int32_t> positions;
        std::vector<TermVectorOffsetInfo> offsets;  // empty unless the field stores offsets
        bool hasOffsets = false;
        size_t slot = 0;    // where the posting sits in the lookup table
        uint32_t hash = 0;  // the term's hashCode
        // The term's field and text, kept here so that a lookup reads them without the term.
        const TCHAR* field = nullptr;
        const TCHAR* text = nullptr;
    };

    // One term of a one-document segment, as writeDocumentPostings takes it.
    struct TermEntry {
        const TCHAR* field;  // interned
        const TCHAR* text;
        int32_t textLength;
        int32_t freq;
        const int32_t* positions;             // freq positions
        const TermVectorOffsetInfo* offsets;  // freq offsets, or null when none are kept
    };
    // Writes the postings (".frq", ".prx"), the term dictionary and, for the fields of
    // fieldInfos that keep them, the term vectors of a one-document segment from its terms
    // in term order. Every file is closed even when writing fails; the last close failure
    // is raised in place of a writing failure ("Unknown error while closing posting
    // tables" for one that is not a KavrelError).
    static void writeDocumentPostings(store::Directory* directory, const std::u16string& segment,
                                      FieldInfos* fieldInfos, int32_t termIndexInterval,
                                      const std::vector<TermEntry>& entries);

  private:
    void clearPostingTable();
    void invertDocument(document::Document* document);
    void invertTokenized(document::Field* field, uint32_t fieldHash, bool storeOffsets,
                         int32_t& length, int32_t& position, int32_t& offset);
    // The kept chain when the analyzer is exactly the standard one, else null.
    analysis::standard::ReusableStandardStream* reusableStream();
    // fieldHash: the hash of the field's name, so that a term's hash needs only its text.
    void addPosition(const TCHAR* field, uint32_t fieldHash, const TCHAR* text, int32_t textLength,
                     int32_t position, bool storeOffsets, int32_t startOffset, int32_t endOffset);
    Posting* newPosting(const TCHAR* field, const TCHAR* text, int32_t textLength);
    void growTable();
    void sortPostings();
    void writePostings(const std::u16string& segment);
    void writeNorms(const std::u16string& segment);

    analysis::Analyzer* analyzer;
    store::Directory* directory;
    FieldInfos* fieldInfos;  // one reference held
    // The fields fieldInfos was made from (name, flags), and the next document's.
    std::vector<std::pair<const TCHAR*, uint32_t>> fieldSignature;
    std::vector<std::pair<const TCHAR*, uint32_t>> nextSignature;
    // Per field of fieldSignature, its number in fieldInfos, so that a document of the same
    // fields looks none up.
    std::vector<int32_t> fieldNumbers;
    int32_t maxFieldLength;
    search::Similarity* similarity;
    int32_t termIndexInterval;

    // The posting table: open addressing over postings, keyed by term, sized to a power of
    // two and at most half full; each slot holds its posting's hash and text length, so that
    // most probes settle without reading the posting. `postings` lists the document's
    // postings in order of first occurrence; `spare` keeps postings of earlier documents for
    // reuse.
    struct Slot {
        uint32_t hash;
        int32_t textLength;
        Posting* posting;
    };
    std::vector<Slot> table;
    std::vector<Posting*> postings;
    std::vector<Posting*> spare;
    std::vector<TermEntry> termEntries;  // reused by writePostings

    std::vector<int32_t> fieldLengths;
    std::vector<int32_t> fieldPositions;
    std::vector<int32_t> fieldOffsets;
    std::vector<double> fieldBoosts;
    analysis::Token* token;  // reused for every token
    // For the standard analyzer (not a subclass, which may analyse otherwise): its chain,
    // made at the first tokenized field and pointed at each text in turn, and the reader
    // over a field's text; so that a field costs no allocation.
    analysis::standard::ReusableStandardStream* standardStream;
    util::StringReader* textReader;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_DOCUMENTWRITER_H
