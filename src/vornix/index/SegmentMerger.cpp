// Writes one new segment from several readers: fields, stored documents, the term
// dictionary with postings and skip data, norms, term vectors and the compound file.
//
// ".frq", ".prx": the postings of every merged term, deleted documents dropped and the
// others renumbered (laid out by PostingsWriter).
// Norms: segment + ".f" + n, one byte per surviving document, in document order.
#include "vornix/index/SegmentMerger.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vornix/document/Document.h"
#include "vornix/index/CompoundFileWriter.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsWriter.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/PostingsWriter.h"
#include "vornix/index/SegmentMergeInfo.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosWriter.h"
#include "vornix/index/TermVectorsReader.h"
#include "vornix/index/TermVectorsWriter.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

using store::Directory;
using store::IndexOutput;

namespace {

// Calls visit(reader, doc) for every document of the inputs that is not deleted, input
// after input, in document order.
template <typename Visit>
void forEachLiveDocument(const std::vector<IndexReader*>& readers, Visit visit) {
    for (IndexReader* reader : readers) {
        const int32_t maxDoc = reader->maxDoc();
        for (int32_t doc = 0; doc < maxDoc; ++doc) {
            if (!reader->isDeleted(doc)) {
                visit(reader, doc);
            }
        }
    }
}

// Term ranges per merging thread: enough that a range of heavy terms does not keep the
// other threads waiting at the end.
constexpr int32_t PartsPerThread = 8;

// The bounds of the term ranges of a merge in parts, released when it ends.
struct TermBounds {
    std::vector<Term*> terms;
    ~TermBounds() {
        for (Term*& term : terms) {
            releaseRef(term);
        }
    }
};

// The cursors of a merge in a tournament: the winner has the smallest term, the first
// cursor among equal ones. When it moves, the next winner is found with one comparison per
// level (a queue takes two per level to pop it and more to put it back). Owns the cursors.
struct CursorTree {
    // In input order; null once exhausted.
    std::vector<SegmentMergeInfo*> cursors;

    CursorTree() = default;
    CursorTree(const CursorTree&) = delete;
    CursorTree& operator=(const CursorTree&) = delete;
    ~CursorTree() {
        for (SegmentMergeInfo*& cursor : cursors) {
            releaseRef(cursor);
        }
    }
    // Closes and releases the i-th cursor.
    void drop(size_t i) { releaseRef(cursors[i]); }
    // Plays every match, once the cursors are in.
    void start() {
        const size_t n = cursors.size();
        losers.assign(n == 0 ? 1 : n, 0);
        if (n == 0) {
            return;
        }
        // Leaf i sits at node n + i; node k plays the winners of nodes 2k and 2k + 1.
        std::vector<size_t> winners(2 * n);
        for (size_t i = 0; i < n; ++i) {
            winners[n + i] = i;
        }
        for (size_t node = n - 1; node >= 1; --node) {
            const size_t a = winners[2 * node];
            const size_t b = winners[2 * node + 1];
            const bool aWins = before(a, b);
            winners[node] = aWins ? a : b;
            losers[node] = aWins ? b : a;
        }
        losers[0] = n == 1 ? 0 : winners[1];
    }
    size_t winner() const { return losers[0]; }
    // The winner's cursor, or null when every cursor is exhausted.
    SegmentMergeInfo* top() const { return cursors.empty() ? nullptr : cursors[losers[0]]; }
    // Plays the winner's matches again after it moved or was dropped.
    void replay() {
        const size_t n = cursors.size();
        size_t current = losers[0];
        for (size_t node = (n + current) / 2; node >= 1; node /= 2) {
            if (before(losers[node], current)) {
                std::swap(losers[node], current);
            }
        }
        losers[0] = current;
    }

  private:
    // Whether cursor a comes out before cursor b: its term is smaller, or equal and a's
    // input first; exhausted cursors last.
    bool before(size_t a, size_t b) const {
        const SegmentMergeInfo* x = cursors[a];
        const SegmentMergeInfo* y = cursors[b];
        if (x == nullptr || y == nullptr) {
            return y == nullptr && (x != nullptr || a < b);
        }
        const int32_t order = x->compareTerms(y);
        return order < 0 || (order == 0 && a < b);
    }

    // Node k > 0 holds the cursor that lost its match there; node 0 the winner.
    std::vector<size_t> losers;
};

}  // namespace

SegmentMerger::SegmentMerger(Directory* directory_, const std::u16string& name,
                             int32_t termIndexInterval_, bool useCompoundFile_)
    : useCompoundFile(useCompoundFile_),
      directory(directory_),
      segment(name),
      fieldInfos(nullptr),
      postingsWriter(nullptr),
      termInfosWriter(nullptr),
      termIndexInterval(termIndexInterval_) {
    directory->addRef();
}

SegmentMerger::SegmentMerger(IndexWriter* writer, const std::u16string& name)
    : SegmentMerger(writer->getDirectory(), name, writer->getTermIndexInterval(),
                    writer->getUseCompoundFile()) {}

SegmentMerger::~SegmentMerger() {
    releaseRef(postingsWriter);
    releaseRef(termInfosWriter);
    for (IndexReader*& reader : readers) {
        releaseRef(reader);
    }
    releaseRef(fieldInfos);
    releaseRef(directory);
}

void SegmentMerger::add(IndexReader* reader) {
    readers.push_back(reader);
}

IndexReader* SegmentMerger::segmentReader(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(readers.size()) ? readers[i] : nullptr;
}

int32_t SegmentMerger::merge() {
    mergeFieldInfos();
    TermBounds bounds;
    ranges = 1;
    if (threads > 1 && cutTerms(threads * PartsPerThread, bounds.terms)) {
        ranges = static_cast<int32_t>(bounds.terms.size()) + 1;
        return mergeInParts(bounds.terms);
    }
    const int32_t count = mergeStoredFields();
    writeTerms([this] {
        mergeTermRange(nullptr, nullptr, postingsWriter, [this](Term* term, const TermInfo& info) {
            termInfosWriter->add(term, &info);
        });
    });
    mergeNorms();
    if (fieldInfos->hasTermVectors()) {
        mergeVectors();
    }
    return count;
}

void SegmentMerger::closeReaders() {
    std::exception_ptr failure;
    for (IndexReader* reader : readers) {
        try {
            reader->close();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void SegmentMerger::createCompoundFile(const std::u16string& fileName,
                                       std::vector<std::u16string>& files) {
    packCompoundFile(directory, segment, fieldInfos, fileName, files);
}

void SegmentMerger::packCompoundFile(Directory* directory, const std::u16string& segment,
                                     FieldInfos* fieldInfos, const std::u16string& fileName,
                                     std::vector<std::u16string>& files) {
    static const char16_t* const always[] = {u".fnm", u".frq", u".prx", u".fdx",
                                             u".fdt", u".tii", u".tis"};
    static const char16_t* const vectors[] = {u".tvx", u".tvd", u".tvf"};
    const size_t first = files.size();
    for (const char16_t* extension : always) {
        files.push_back(segment + extension);
    }
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        FieldInfo* fi = fieldInfos->infoAt(i);
        if (fi->isIndexed && !fi->omitNorms) {
            files.push_back(util::segmentFileName(segment, u".f", i));
        }
    }
    if (fieldInfos->hasTermVectors()) {
        for (const char16_t* extension : vectors) {
            files.push_back(segment + extension);
        }
    }
    CompoundFileWriter* writer = new CompoundFileWriter(directory, fileName);
    try {
        for (size_t i = first; i < files.size(); ++i) {
            writer->addFile(files[i]);
        }
        writer->close();
    } catch (...) {
        releaseRef(writer);
        throw;
    }
    releaseRef(writer);
}

void SegmentMerger::addMergedFields(FieldInfos* merged, const FieldNameLister& names,
                                    const std::function<bool(const TCHAR*)>& omitsNorms) {
    struct Group {
        int32_t option;
        bool storeTermVector;
        bool withPositions;
        bool withOffsets;
    };
    static const Group groups[] = {
        {IndexReader::PositionOffsetVectorFieldNames, true, true, true},
        {IndexReader::PositionVectorFieldNames, true, true, false},
        {IndexReader::OffsetVectorFieldNames, true, false, true},
        {IndexReader::PlainVectorFieldNames, true, false, false},
        {IndexReader::IndexedFieldNames, false, false, false},
    };
    std::vector<std::u16string> list;
    for (const Group& group : groups) {
        list.clear();
        names(group.option, list);
        for (const std::u16string& name : list) {
            merged->add(name.c_str(), true, group.storeTermVector, group.withPositions,
                        group.withOffsets, omitsNorms(name.c_str()));
        }
    }
    list.clear();
    names(IndexReader::UnindexedFieldNames, list);
    for (const std::u16string& name : list) {
        merged->add(name.c_str(), false, false, false, false, false);
    }
}

void SegmentMerger::mergeFieldInfos() {
    fieldInfos = new FieldInfos();
    for (IndexReader* reader : readers) {
        addMergedFields(
            fieldInfos,
            [reader](int32_t option, std::vector<std::u16string>& names) {
                reader->fieldNames(option, names);
            },
            [reader](const TCHAR* name) { return !reader->hasNorms(name); });
    }
    fieldInfos->write(directory, segment + u".fnm");
}

int32_t SegmentMerger::mergeStoredFields() {
    int32_t docCount = 0;
    StreamGuard<FieldsWriter> fieldsWriter(new FieldsWriter(directory, segment, fieldInfos));
    forEachLiveDocument(readers, [&](IndexReader* reader, int32_t doc) {
        vornix::document::Document document;
        if (reader->document(doc, document)) {
            fieldsWriter->addDocument(&document);
            ++docCount;
        }
    });
    fieldsWriter.close();
    return docCount;
}

void SegmentMerger::writeTerms(const std::function<void()>& write) {
    std::exception_ptr failure;
    try {
        postingsWriter = new PostingsWriter(directory, segment);
        termInfosWriter = new TermInfosWriter(directory, segment, fieldInfos, termIndexInterval);
        write();
    } catch (...) {
        failure = std::current_exception();
    }
    // The first failure is passed on: the writing failure, else the first close failure.
    StreamCloser closer;
    if (failure) {
        closer.keep(failure);
    }
    if (postingsWriter != nullptr) {
        postingsWriter->close(closer);
        releaseRef(postingsWriter);
    }
    closer.close(termInfosWriter);
    closer.finish();
}

void SegmentMerger::mergeTermRange(Term* low, Term* high, PostingsWriter* postings,
                                   const std::function<void(Term*, const TermInfo&)>& add) {
    const uint64_t highKey = high != nullptr ? SegmentMergeInfo::keyOf(high) : 0;
    auto inRange = [high, highKey](const SegmentMergeInfo* cursor) {
        return cursor->term != nullptr &&
               (high == nullptr || cursor->compareTerm(high, highKey) < 0);
    };
    CursorTree tree;
    // Room first, so that a cursor once made is always in the tree that closes it.
    tree.cursors.reserve(readers.size());
    int32_t base = 0;
    for (IndexReader* reader : readers) {
        SegmentMergeInfo* cursor = new SegmentMergeInfo(
            base, low != nullptr ? reader->terms(low) : reader->terms(), reader);
        tree.cursors.push_back(cursor);
        base += reader->numDocs();
        // An enumerator from terms(low) stands on its first term already.
        if (!(low != nullptr || cursor->next()) || !inRange(cursor)) {
            tree.drop(tree.cursors.size() - 1);
        }
    }
    tree.start();
    // The merged term, a copy of its first cursor's, which moves on before the term ends.
    RefGuard<Term> term(new Term());
    while (SegmentMergeInfo* top = tree.top()) {
        term->set(top->term->field(), top->term->text(), top->term->textLength(), false);
        const uint64_t key = SegmentMergeInfo::keyOf(term.get());
        postings->startTerm();
        // The cursors on the term come out in base order.
        do {
            appendPostings(top, postings);
            if (!top->next() || !inRange(top)) {
                tree.drop(tree.winner());
            } else if (const PostingsSource* source =
                           copyPostings ? top->postingsSource() : nullptr) {
                // The cursor's next term is merged after the others' terms before it.
                TermInfo next;
                top->termInfo(next);
                PostingsWriter::prefetchCopied(*source, next);
            }
            tree.replay();
            top = tree.top();
        } while (top != nullptr && top->compareTerm(term.get(), key) == 0);
        TermInfo info;
        if (postings->finishTerm(info)) {
            add(term.get(), info);
        }
    }
}

void SegmentMerger::appendPostings(SegmentMergeInfo* cursor, PostingsWriter* postingsWriter) const {
    // Documents only shifted by the base: their bytes are copied, unless they are not in
    // the form a postings writer gives them.
    const PostingsSource* source = copyPostings ? cursor->postingsSource() : nullptr;
    if (source != nullptr) {
        TermInfo info;
        cursor->termInfo(info);
        if (postingsWriter->appendCopied(*source, info, cursor->base)) {
            return;
        }
    }
    TermPositions* postings = cursor->positions();
    const int32_t base = cursor->base;
    const int32_t* docMap = cursor->docMap();
    postings->seek(cursor->termEnum);
    TermDocs* docs = postings->asTermDocs();
    while (docs->next()) {
        int32_t doc = docs->doc();
        if (docMap != nullptr) {
            doc = docMap[doc];
        }
        const int32_t freq = docs->freq();
        postingsWriter->addDocument(doc + base, freq);
        for (int32_t j = 0; j < freq; ++j) {
            postingsWriter->addPosition(postings->nextPosition());
        }
    }
}

void SegmentMerger::writeNormsFile(Directory* directory, const std::u16string& segment,
                                   int32_t number, const uint8_t* norms, int32_t count) {
    IndexOutput* output = directory->createOutput(util::segmentFileName(segment, u".f", number));
    try {
        output->writeBytes(norms, count);
        output->close();
    } catch (...) {
        discardStream(output);
        throw;
    }
    releaseRef(output);
}

void SegmentMerger::mergeNorms() {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t bufferSize = 0;
    std::vector<uint8_t> kept;
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        FieldInfo* fi = fieldInfos->infoAt(i);
        if (!fi->isIndexed || fi->omitNorms) {
            continue;
        }
        kept.clear();
        for (IndexReader* reader : readers) {
            const int32_t maxDoc = reader->maxDoc();
            if (maxDoc <= 0) {
                continue;
            }
            if (maxDoc > bufferSize) {
                buffer.reset(new uint8_t[maxDoc]);
                bufferSize = maxDoc;
            }
            std::fill(buffer.get(), buffer.get() + maxDoc, 0);
            reader->norms(fi->name, buffer.get());
            for (int32_t k = 0; k < maxDoc; ++k) {
                if (!reader->isDeleted(k)) {
                    kept.push_back(buffer[k]);
                }
            }
        }
        writeNormsFile(directory, segment, i, kept.data(), static_cast<int32_t>(kept.size()));
    }
}

void SegmentMerger::mergeVectors() {
    RefGuard<TermVectorsWriter> writer(new TermVectorsWriter(directory, segment, fieldInfos));
    forEachLiveDocument(readers, [&](IndexReader* reader, int32_t doc) {
        Array<TermFreqVector*> vectors;
        reader->termFreqVectors(doc, vectors);
        std::exception_ptr failure;
        try {
            writer->addDocumentVectors(vectors);
        } catch (...) {
            failure = std::current_exception();
        }
        for (int32_t k = 0; k < vectors.length; ++k) {
            delete vectors.values[k];
        }
        vectors.deleteValues();
        if (failure) {
            std::rethrow_exception(failure);
        }
    });
    writer.close();
}

}  // namespace index
}  // namespace vornix
