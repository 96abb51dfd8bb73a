// The index modifier: one writer or one reader at a time over one index.
#include "vornix/index/IndexModifier.h"

#include "vornix/document/Document.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Mutex.h"

namespace vornix {
namespace index {

using util::MutexGuard;

IndexModifier::IndexModifier(vornix::store::Directory* directory_,
                             vornix::analysis::Analyzer* analyzer_, bool create)
    : closeDirectory(false) {
    if (directory_ == nullptr) {
        throw KavrelError(ErrorNullArgument, "directory cannot be null");
    }
    // The extra reference is the modifier's own: init gives one back when it fails and close gives
    // one back at the end, so without addRef either of them would use up the caller's reference.
    directory_->addRef();
    init(directory_, analyzer_, create);
}

// getDirectory hands over a reference that the modifier keeps, so there is no addRef here. With
// closeDirectory set, both close() and a failed init also call the directory's own close().
IndexModifier::IndexModifier(const std::u16string& path, vornix::analysis::Analyzer* analyzer_,
                             bool create)
    : closeDirectory(true) {
    // Opened without erasing: the writer erases an old index once it holds the write lock.
    init(vornix::store::FSDirectory::getDirectory(path, false), analyzer_, create);
}

// Stores the settings first and then opens the writer or reader that the modifier starts with. On
// return exactly one of indexWriter and indexReader is set.
void IndexModifier::init(vornix::store::Directory* directory_,
                         vornix::analysis::Analyzer* analyzer_, bool create) {
    indexWriter = nullptr;
    indexReader = nullptr;
    directory = directory_;
    analyzer = analyzer_;
    open = false;
    useCompoundFile = true;
    maxBufferedDocs = IndexWriter::DefaultMinMergeDocs;
    maxFieldLength = IndexWriter::DefaultMaxFieldLength;
    mergeFactor = IndexWriter::DefaultMergeFactor;
    // The text is built now because close() releases the directory, while toString() must still
    // answer afterwards.
    description = u"Index@" + directory->toString();
    try {
        // The guard sits inside the try block so that the mutex is unlocked before the catch block
        // gives back what may be the last reference to the directory that contains it.
        // IndexReader::open locks the same mutex again, so it has to be re-entrant.
        MutexGuard guard(directory->directoryMutex);
        if (create) {
            indexWriter = new IndexWriter(directory, analyzer, true, false);
            indexWriter->setUseCompoundFile(useCompoundFile);
        } else {
            indexReader = IndexReader::open(directory, false);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so close() will not
        // clean up here and the directory has to be given back on the spot.
        if (closeDirectory) {
            try {
                directory->close();
            } catch (...) {
                // The failure of the construction is the one to report.
            }
        }
        releaseRef(directory);
        throw;
    }
    open = true;
}

IndexModifier::~IndexModifier() {
    try {
        close();
    } catch (...) {
        // A destructor never throws; close gave everything back before passing it on.
    }
}

void IndexModifier::assureOpen() const {
    if (!open) {
        throw KavrelError(ErrorIllegalState, "Index is closed");
    }
}

void IndexModifier::closeWriter() {
    if (indexWriter == nullptr) {
        return;
    }
    // Whatever close reports, the writer is given up: its destructor releases the lock.
    IndexWriter* writer = indexWriter;
    // Cleared before close() can throw, so that a failed close leaves no half-closed writer for
    // the next operation to pick up; createIndexWriter would otherwise see it and return early.
    indexWriter = nullptr;
    try {
        writer->close();
    } catch (...) {
        releaseRef(writer);
        throw;
    }
    releaseRef(writer);
}

// Closing the reader commits its pending deletions and so frees the write lock for a writer. If
// the commit fails, the reader is given up all the same and the error goes to the caller.
void IndexModifier::closeReader() {
    if (indexReader == nullptr) {
        return;
    }
    IndexReader* reader = indexReader;
    indexReader = nullptr;
    try {
        reader->close();
    } catch (...) {
        releaseRef(reader);
        throw;
    }
    releaseRef(reader);
}

// Switches to writer mode, or does nothing when a writer is already open. The reader must be
// closed first: after a deletion it holds the write lock that the new writer needs. Passing false
// for create keeps the existing documents.
void IndexModifier::createIndexWriter() {
    if (indexWriter != nullptr) {
        return;
    }
    closeReader();
    auto* writer = new IndexWriter(directory, analyzer, false, false);
    // The writer stays in a local variable until every setting has been accepted. If a setter
    // throws, indexWriter is still null and the next operation starts over with a new writer.
    try {
        writer->setUseCompoundFile(useCompoundFile);
        writer->setMaxBufferedDocs(maxBufferedDocs);
        writer->setMaxFieldLength(maxFieldLength);
        writer->setMergeFactor(mergeFactor);
    } catch (...) {
        releaseRef(writer);
        throw;
    }
    indexWriter = writer;
}

// Switches to reader mode. The writer is closed first so that its added documents are committed
// and visible to the reader opened next. If open throws, both pointers are null, and the next
// operation tries to open what it needs.
void IndexModifier::createIndexReader() {
    if (indexReader != nullptr) {
        return;
    }
    closeWriter();
    indexReader = IndexReader::open(directory, false);
}

void IndexModifier::addDocument(vornix::document::Document* doc,
                                vornix::analysis::Analyzer* analyzer_) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexWriter();
    indexWriter->addDocument(doc, analyzer_ != nullptr ? analyzer_ : analyzer);
}

// The range check happens in the reader, after the switch. A bad number therefore throws
// ErrorOutOfBounds, but an open writer has already been closed and its work committed.
void IndexModifier::deleteDocument(int32_t n) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexReader();
    indexReader->deleteDocument(n);
}

int32_t IndexModifier::deleteDocuments(Term* term) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexReader();
    return indexReader->deleteDocuments(term);
}

bool IndexModifier::document(int32_t n, vornix::document::Document& doc) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexReader();
    return indexReader->document(n, doc);
}

vornix::document::Document* IndexModifier::document(int32_t n) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexReader();
    return indexReader->document(n);
}

// The iterator comes from the reader open at this moment, which the next writer operation, such as
// addDocument, closes. Callers should finish with it before that.
TermDocs* IndexModifier::termDocs(Term* term) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexReader();
    return indexReader->termDocs(term);
}

TermEnum* IndexModifier::terms(Term* term) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexReader();
    return term != nullptr ? indexReader->terms(term) : indexReader->terms();
}

// The result depends on the mode. With 10 documents of which 2 are deleted but not yet merged
// away, an open writer answers 10 and an open reader answers 8.
int32_t IndexModifier::docCount() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    if (indexWriter != nullptr) {
        return indexWriter->docCount();
    }
    if (indexReader != nullptr) {
        return indexReader->numDocs();
    }
    // After a failed switch: count through a reader, as in reader mode.
    createIndexReader();
    return indexReader->numDocs();
}

void IndexModifier::optimize() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexWriter();
    indexWriter->optimize();
}

// Closing is what commits, so the same kind is reopened to keep the current mode. With neither
// open after a failed switch, closeReader does nothing and a reader is opened.
void IndexModifier::flush() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    if (indexWriter != nullptr) {
        closeWriter();
        createIndexWriter();
    } else {
        closeReader();
        createIndexReader();
    }
}

// Like the other getters this one is not a plain read: in reader mode it closes the reader, which
// commits pending deletions, and opens a writer that takes the write lock.
bool IndexModifier::getUseCompoundFile() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexWriter();
    return indexWriter->getUseCompoundFile();
}

void IndexModifier::setUseCompoundFile(bool value) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    // The open writer gets the value first. If it refuses by throwing, the stored setting keeps
    // its old value and still matches the writer.
    if (indexWriter != nullptr) {
        indexWriter->setUseCompoundFile(value);
    }
    useCompoundFile = value;
}

int32_t IndexModifier::getMaxBufferedDocs() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexWriter();
    return indexWriter->getMaxBufferedDocs();
}

void IndexModifier::setMaxBufferedDocs(int32_t value) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    // Checked here even when no writer is open, so that a bad value is reported to the caller who
    // passed it and not by some later operation that opens a writer. 0 throws, 1 is the smallest
    // value accepted.
    if (value < 1) {
        throw KavrelError(ErrorIllegalArgument, "minMergeDocs must be at least 1");
    }
    if (indexWriter != nullptr) {
        indexWriter->setMaxBufferedDocs(value);
    }
    maxBufferedDocs = value;
}

int32_t IndexModifier::getMaxFieldLength() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexWriter();
    return indexWriter->getMaxFieldLength();
}

void IndexModifier::setMaxFieldLength(int32_t value) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    if (indexWriter != nullptr) {
        indexWriter->setMaxFieldLength(value);
    }
    maxFieldLength = value;
}

int32_t IndexModifier::getMergeFactor() {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    createIndexWriter();
    return indexWriter->getMergeFactor();
}

void IndexModifier::setMergeFactor(int32_t value) {
    assureOpen();
    MutexGuard guard(directory->directoryMutex);
    // A value of 1 throws and 2 is the smallest accepted. The check comes before both assignments,
    // so a refused value changes neither the writer nor the stored setting.
    if (value < 2) {
        throw KavrelError(ErrorIllegalArgument, "mergeFactor must be at least 2");
    }
    if (indexWriter != nullptr) {
        indexWriter->setMergeFactor(value);
    }
    mergeFactor = value;
}

int64_t IndexModifier::getCurrentVersion() {
    // The directory goes at close, so a closed modifier has nothing to ask.
    if (!open) {
        throw KavrelError(ErrorIllegalState, "Index is closed");
    }
    MutexGuard guard(directory->directoryMutex);
    // This reads the catalogue in the directory, not the state of the open writer or reader, so
    // uncommitted work does not show until flush(), a switch of mode or close().
    return IndexReader::getCurrentVersion(directory);
}

std::u16string IndexModifier::toString() const {
    return description;
}

void IndexModifier::close() {
    if (!open) {
        return;
    }
    std::exception_ptr failure;
    {
        // The block ends the guard before the directory is released below. Were the guard still
        // alive then, it could unlock a mutex inside a directory already destroyed.
        MutexGuard guard(directory->directoryMutex);
        // Set before anything can fail, so that a second close(), including the one from the
        // destructor, returns at once and does not release the directory twice.
        open = false;
        try {
            if (indexWriter != nullptr) {
                closeWriter();
            } else {
                closeReader();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (closeDirectory) {
        try {
            directory->close();
        } catch (...) {
            // The first failure is the one reported. An error from closing the directory is kept
            // only when the writer or reader closed without one.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    releaseRef(directory);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace index
}  // namespace vornix
