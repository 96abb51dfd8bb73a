// The small index of the fuzz targets and the walk that reads all of it.
#include "FuzzIndex.h"

#include <cstdio>
#include <memory>
#include <string>

#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/Array.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace fuzz {

using document::Document;
using document::Field;
using index::IndexReader;
using index::IndexWriter;

namespace {

// Holds one reference and drops it (closing the object first when asked) on scope exit.
template <typename T>
class Held {
  public:
    explicit Held(T* object_) : object(object_) {}
    // Destructors are noexcept by default, so a KavrelError leaving close() here would end the
    // process. Swallowing it also lets releaseRef run after a failed close. A null object skips
    // the close.
    ~Held() {
        if (object != nullptr) {
            try {
                object->close();
            } catch (const KavrelError&) {
            }
        }
        releaseRef(object);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }

  private:
    T* object;
};

// Holds one reference and drops it on scope exit.
template <typename T>
class Ref {
  public:
    explicit Ref(T* object_) : object(object_) {}
    ~Ref() { releaseRef(object); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return object; }

  private:
    T* object;
};

// makeDoc picks from this table with % 10, so the number of entries and that modulus must change
// together.
const char16_t* const Words[] = {u"alpha", u"beta", u"gamma", u"delta", u"eps",
                                 u"zeta",  u"eta",  u"theta", u"iota",  u"kappa"};

// Builds document n the same way each time, and the caller owns the result. The id is a letter
// from n % 26 and a digit from n / 26: 0 gives "da0", 27 gives "db1", 42 gives "dq1". From n = 260
// on, the second character would run past '9'.
Document* makeDoc(int32_t n) {
    std::u16string id = u"d" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)) +
                        std::u16string(1, static_cast<char16_t>(u'0' + n / 26));
    std::u16string body;
    // Three to seven words, by n % 5. For n = 1 the indexes are 7, 0, 3 and 6, giving "theta alpha
    // delta eta". A step of 3 shares no factor with 10, so no word repeats within a body.
    for (int32_t i = 0; i < 3 + n % 5; ++i) {
        body += Words[(n * 7 + i * 3) % 10];
        body += u' ';
    }
    // A term in each document gives one postings list as long as the index.
    body += u"common";
    auto* doc = new Document();
    doc->add(new Field(u"id", id.c_str(), Field::StoreYes | Field::IndexUntokenized));
    doc->add(
        new Field(u"body", body.c_str(),
                  Field::StoreYes | Field::IndexTokenized | Field::TermVectorWithPositionsOffsets));
    // This vector is requested without positions or offsets, unlike the body's, so readVector
    // meets both kinds.
    doc->add(new Field(u"title", Words[n % 10],
                       Field::StoreYes | Field::IndexTokenized | Field::TermVectorYes));
    // Not stored, so its text can be reached only through the postings.
    doc->add(new Field(u"tag", n % 2 == 0 ? u"even" : u"odd",
                       Field::StoreNo | Field::IndexTokenized | Field::IndexNoNorms));
    // Holds for 0, 9, 18, 27 and 36, which all lie in the first segment buildSmallIndex writes.
    // The blob contains a zero byte, so its length of 7 is passed explicitly.
    if (n % 9 == 0) {
        static const char blob[] = {'\x00', '\x01', '\xfe', 'b', 'l', 'o', 'b'};
        doc->add(
            new Field(u"blob", new jstreams::StringReader<char>(blob, 7, true), Field::StoreYes));
    }
    return doc;
}

void addDocs(IndexWriter& writer, int32_t from, int32_t to) {
    for (int32_t n = from; n < to; ++n) {
        std::unique_ptr<Document> doc(makeDoc(n));
        writer.addDocument(doc.get());
    }
}

// Adds up what the vector returns so that the reads have a use. Terms, frequencies, positions and
// offsets are each checked for null, and the frequency index is checked against its own array's
// length, not only against size().
void readVector(index::TermFreqVector* vector) {
    const TCHAR* const* terms = vector->terms();
    const Array<int32_t>* freqs = vector->termFrequencies();
    int32_t sum = 0;
    for (int32_t i = 0; i < vector->size(); ++i) {
        if (terms != nullptr && terms[i] != nullptr) {
            sum += vector->indexOf(terms[i]);
        }
        if (freqs != nullptr && i < freqs->length) {
            sum += freqs->values[i];
        }
        index::TermPositionVector* positions = vector->asPositionVector();
        if (positions != nullptr) {
            const Array<int32_t>* at = positions->positionsAt(i);
            if (at != nullptr) {
                for (int32_t p = 0; p < at->length; ++p) {
                    sum += at->values[p];
                }
            }
            const Array<index::TermVectorOffsetInfo>* offsets = positions->offsetsAt(i);
            if (offsets != nullptr) {
                sum += offsets->length;
            }
        }
    }
    // The volatile store makes the sum observable, so the compiler cannot drop the array reads
    // that feed it.
    volatile int32_t sink = sum;
    (void)sink;
}

}  // namespace

void buildSmallIndex(store::RAMDirectory* directory, bool compound) {
    analysis::WhitespaceAnalyzer analyzer;
    {
        // The block ends the writer's life before the reader below opens the same directory to
        // delete.
        IndexWriter writer(directory, &analyzer, true);
        writer.setUseCompoundFile(compound);
        addDocs(writer, 0, 40);
        writer.optimize();
        // Added after optimize(), so these three documents stay out of the merged segment.
        addDocs(writer, 40, 43);
        writer.close();
    }
    IndexReader* reader = IndexReader::open(directory);
    // One deletion for each segment: 3 lies among documents 0 to 39, 41 among 40 to 42.
    reader->deleteDocument(3);
    reader->deleteDocument(41);
    reader->close();
    releaseRef(reader);
}

std::vector<uint8_t> fileBytes(store::Directory* directory, const std::u16string& name) {
    Held<store::IndexInput> input(directory->open(name));
    std::vector<uint8_t> bytes(static_cast<size_t>(input->length()));
    input->readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

void putFile(store::Directory* directory, const std::u16string& name, const uint8_t* bytes,
             size_t size) {
    Held<store::IndexOutput> output(directory->createOutput(name));
    // The output is closed by Held's destructor as the function returns, so the file should be
    // read back only after that.
    output->writeBytes(bytes, static_cast<int32_t>(size));
}

void readEverything(IndexReader* reader) {
    const int32_t maxDoc = reader->maxDoc();
    std::vector<std::u16string> fields;
    reader->fieldNames(IndexReader::AllFieldNames, fields);
    reader->numDocs();
    reader->hasDeletions();
    for (int32_t d = 0; d < maxDoc; ++d) {
        // Only the stored fields are skipped for a deleted document; its term vectors are still
        // read below.
        if (!reader->isDeleted(d)) {
            std::unique_ptr<Document> doc(reader->document(d));
        }
        Array<index::TermFreqVector*> vectors;
        // Vectors are fetched twice, first all of the document's at once and then by field name,
        // to run both lookups. Each returned vector is a reference to release here, and
        // deleteValues() comes last because the loop still reads the array.
        if (reader->termFreqVectors(d, vectors)) {
            for (int32_t i = 0; i < vectors.length; ++i) {
                if (vectors.values[i] != nullptr) {
                    readVector(vectors.values[i]);
                }
                releaseRef(vectors.values[i]);
            }
            vectors.deleteValues();
        }
        for (const std::u16string& field : fields) {
            index::TermFreqVector* vector = reader->termFreqVector(d, field.c_str());
            if (vector != nullptr) {
                readVector(vector);
            }
            releaseRef(vector);
        }
    }
    // One norm byte per document. The test keeps a negative maxDoc from turning into a huge
    // size_t.
    std::vector<uint8_t> normBytes(static_cast<size_t>(maxDoc > 0 ? maxDoc : 0));
    for (const std::u16string& field : fields) {
        reader->norms(field.c_str());
        reader->norms(field.c_str(), normBytes.data());
    }

    // Separate cursors let each term's postings be walked three ways: with positions, by skipTo
    // and in batches. They seek both by enumerator and by term. Held closes them even when a
    // damaged file makes a read throw.
    Held<index::TermEnum> terms(reader->terms());
    Held<index::TermPositions> positions(reader->termPositions());
    Held<index::TermDocs> docs(reader->termDocs());
    Held<index::TermDocs> batch(reader->termDocs());
    int32_t docNumbers[32];
    int32_t freqs[32];
    while (terms->next()) {
        Ref<index::Term> term(terms->term());
        if (term.get() == nullptr) {
            continue;
        }
        reader->docFreq(term.get());
        positions->seek(terms.get());
        while (positions->next()) {
            const int32_t freq = positions->freq();
            // The frequency comes from the index and may be damaged, so the cap bounds the work
            // for one document. A negative value runs no iterations.
            for (int32_t i = 0; i < freq && i < 100000; ++i) {
                positions->nextPosition();
            }
        }
        docs->seek(term.get());
        // Leaps at least three documents at a time: reaching 0 asks for 3 next, reaching 7 asks
        // for 10. Stopping when the result lies before the target prevents an endless loop, and
        // the upper limit keeps reached + 3 from overflowing.
        for (int32_t target = 0; docs->skipTo(target);) {
            const int32_t reached = docs->doc();
            if (reached < target || reached >= INT32_MAX - 3) {
                break;
            }
            target = reached + 3;
        }
        batch->seek(terms.get());
        // The call does the work, so the body is empty. In the undamaged small index "common" has
        // 41 live documents, more than one batch of 32.
        while (batch->read(docNumbers, freqs, 32) > 0) {
        }
    }
    // A seek by term, then walking on from there.
    index::Term* probe = new index::Term(u"body", u"eta");
    // Takes over the new term's reference before reader->terms(probe) can throw.
    Ref<index::Term> probeHeld(probe);
    Held<index::TermEnum> from(reader->terms(probe));
    for (int32_t i = 0; i < 4 && from->next(); ++i) {
    }
}

namespace {

// Searches that score through the postings, positions and norms of the reader.
void searchEverything(IndexReader* reader) {
    // Covers a term, exact and sloppy phrases, a prefix, a range, required and excluded clauses, a
    // fuzzy term and a boost. Terms without a field go to body. The id range spans the ids makeDoc
    // gives this index.
    static const char16_t* const Queries[] = {
        u"common",          u"\"eta theta\"",    u"\"alpha common\"~3", u"body:alp* zeta",
        u"id:[da0 TO dz9]", u"+common -tag:odd", u"title:beta~",        u"tag:even^2 iota"};
    analysis::WhitespaceAnalyzer analyzer;
    queryParser::QueryParser parser(u"body", &analyzer);
    search::IndexSearcher searcher(reader);
    for (const char16_t* text : Queries) {
        vornix::RefGuard<search::Query> query(parser.parse(text));
        vornix::RefGuard<search::TopDocs> top(searcher.searchTop(query.get(), nullptr, 5));
        // topHits[0] exists only if something matched; damage can leave a query without hits.
        if (top->topHitCount > 0) {
            search::Explanation explanation;
            searcher.explain(query.get(), top->topHits[0].doc, &explanation);
        }
    }
}

// A KavrelError from reading or searching leaves this function before the merge starts, and
// exerciseIndex catches it.
void exerciseReader(store::RAMDirectory* directory) {
    IndexReader* opened = IndexReader::open(directory);
    Held<IndexReader> reader(opened);
    readEverything(opened);
    searchEverything(opened);

    // Merge the damaged index into a fresh one; what the merge writes must read back.
    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory* target = new store::RAMDirectory();
    // Declared before merged, so the directory is closed and released after the reader that uses
    // it.
    Held<store::RAMDirectory> targetHeld(target);
    {
        IndexWriter writer(target, &analyzer, true);
        // addIndexes takes no count; the null entry ends the list.
        IndexReader* readers[] = {opened, nullptr};
        writer.addIndexes(readers);
        writer.close();
    }
    Held<IndexReader> merged(IndexReader::open(target));
    readEverything(merged.get());
}

}  // namespace

// Each step has its own try block, so a failure in one does not stop the next. The steps share the
// directory, so the last one works on whatever the deletion step left there.
void exerciseIndex(store::RAMDirectory* directory) {
    try {
        exerciseReader(directory);
    } catch (const KavrelError&) {
    }
    try {
        // A deletion written back into the damaged index.
        Held<IndexReader> reader(IndexReader::open(directory));
        // Document 1 exists only when maxDoc is at least 2.
        if (reader->maxDoc() > 1) {
            reader->deleteDocument(1);
        }
    } catch (const KavrelError&) {
    }
    try {
        analysis::WhitespaceAnalyzer analyzer;
        // Passing false opens the index already there; the other writers pass true to create one.
        IndexWriter writer(directory, &analyzer, false);
        writer.optimize();
        writer.close();
        Held<IndexReader> reader(IndexReader::open(directory));
        readEverything(reader.get());
    } catch (const KavrelError&) {
    }
}

void writeSeeds(store::Directory* directory, const std::vector<std::u16string>& names,
                uint8_t firstSelector, const std::string& folder) {
    for (size_t i = 0; i < names.size(); ++i) {
        // Read before the seed is opened, so a failed read leaves no partial seed file behind.
        std::vector<uint8_t> bytes = fileBytes(directory, names[i]);
        std::string path = folder + "/seed-" + std::to_string(firstSelector + i);
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            continue;
        }
        // The selector wraps at 256 but the file name does not: a firstSelector of 250 with i = 10
        // writes selector 4 into "seed-260".
        const uint8_t selector = static_cast<uint8_t>(firstSelector + i);
        std::fwrite(&selector, 1, 1, out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

}  // namespace fuzz
}  // namespace vornix
