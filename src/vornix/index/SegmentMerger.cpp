// Writes one new segment from several readers: fields, stored documents, the term
// dictionary with postings and skip data, norms, term vectors and the compound file.
//
// ".frq", ".prx": the postings of every merged term, deleted documents dropped and the
// others renumbered (laid out by PostingsWriter).
// Norms: segment + ".f" + n, one byte per surviving document, in document order.
#include "vornix/index/SegmentMerger.h"

#include <functional>
#include <memory>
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
    RefGuard<SegmentMergeQueue> queue(new SegmentMergeQueue(static_cast<int32_t>(readers.size())));
    auto inRange = [high](const SegmentMergeInfo* cursor) {
        return cursor->term != nullptr && (high == nullptr || cursor->term->compareTo(high) < 0);
    };
    int32_t base = 0;
    for (IndexReader* reader : readers) {
        SegmentMergeInfo* cursor = new SegmentMergeInfo(
            base, low != nullptr ? reader->terms(low) : reader->terms(), reader);
        base += reader->numDocs();
        bool positioned = false;
        try {
            // An enumerator from terms(low) stands on its first term already.
            positioned = low != nullptr || cursor->next();
        } catch (...) {
            // A damaged dictionary: the cursor is in no queue yet, so it is freed here.
            releaseRef(cursor);
            throw;
        }
        if (positioned && inRange(cursor)) {
            queue->put(cursor);
        } else {
            releaseRef(cursor);
        }
    }
    std::unique_ptr<SegmentMergeInfo*[]> match(new SegmentMergeInfo*[readers.size() + 1]);
    while (queue->size() > 0) {
        int32_t matchSize = 0;
        match[matchSize++] = queue->pop();
        Term* term = match[0]->term;
        SegmentMergeInfo* top = queue->top();
        while (top != nullptr && match[0]->compareTerms(top) == 0) {
            match[matchSize++] = queue->pop();
            top = queue->top();
        }
        try {
            postings->startTerm();
            appendPostings(match.get(), matchSize, postings);
            TermInfo info;
            if (postings->finishTerm(info)) {
                add(term, info);
            }
        } catch (...) {
            for (int32_t i = 0; i < matchSize; ++i) {
                releaseRef(match[i]);
            }
            throw;
        }
        for (int32_t i = 0; i < matchSize; ++i) {
            SegmentMergeInfo* cursor = match[i];
            bool more = false;
            try {
                more = cursor->next();
            } catch (...) {
                // This cursor and the ones after it are out of the queue: free them here.
                for (int32_t j = i; j < matchSize; ++j) {
                    releaseRef(match[j]);
                }
                throw;
            }
            if (more && inRange(cursor)) {
                queue->put(cursor);
            } else {
                releaseRef(cursor);
            }
        }
    }
}

void SegmentMerger::appendPostings(SegmentMergeInfo** cursors, int32_t count,
                                   PostingsWriter* postingsWriter) const {
    for (int32_t i = 0; i < count; ++i) {
        SegmentMergeInfo* cursor = cursors[i];
        // Documents only shifted by the base: their bytes are copied, unless they are not
        // in the form a postings writer gives them.
        const PostingsSource* source = copyPostings ? cursor->postingsSource() : nullptr;
        if (source != nullptr) {
            TermInfo info;
            cursor->termInfo(info);
            if (postingsWriter->appendCopied(*source, info, cursor->base)) {
                continue;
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
