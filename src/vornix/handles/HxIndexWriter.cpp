// The index writer handle over the core index writer.
#include "vornix/handles/HxIndexWriter.h"

#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"

using vornix::index::IndexReader;
using vornix::index::IndexWriter;

// Begins without a writer; the handle's constructor stores one. deleteCore stays true, so the
// destructor gives that reference back.
HxIndexWriterPrivate::HxIndexWriterPrivate() : core(nullptr), deleteCore(true) {}

HxIndexWriterPrivate::HxIndexWriterPrivate(const HxIndexWriterPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr) {
        core->addRef();
    }
}

HxIndexWriterPrivate::~HxIndexWriterPrivate() {
    // Releasing the last reference destroys the writer, which closes it.
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxIndexWriter::HxIndexWriter(const HxString& path, const HxAnalyzer& analyzer_, bool create,
                             bool closeDir)
    : analyzer(analyzer_), priv(new HxIndexWriterPrivate) {
    // Takes the core analyzer from the member, not the parameter, because the member's copy stays
    // with this handle after the caller's own is gone. If the core constructor throws, core is
    // still null and the exception goes on to the caller.
    priv->core = new IndexWriter(path, analyzer.coreAnalyzer(), create, closeDir);
}

HxIndexWriter::HxIndexWriter(const HxIndexWriter& other) = default;
HxIndexWriter& HxIndexWriter::operator=(const HxIndexWriter& other) = default;
HxIndexWriter::~HxIndexWriter() = default;

IndexWriter* HxIndexWriter::coreWriter() const {
    return priv->core;
}

// Leaves the record's reference in place, so the core writer object outlives this call and is
// released by the record's destructor.
void HxIndexWriter::close() {
    priv->core->close();
}

void HxIndexWriter::optimize() {
    priv->core->optimize();
}

void HxIndexWriter::optimize(int32_t maxSegments) {
    priv->core->optimize(maxSegments);
}

void HxIndexWriter::mergeNewSegments() {
    priv->core->mergeNewSegments();
}

void HxIndexWriter::commit() {
    priv->core->commit();
}

int32_t HxIndexWriter::committedDocCount() const {
    return priv->core->committedDocCount();
}

int64_t HxIndexWriter::ramBytesUsed() const {
    return priv->core->ramBytesUsed();
}

double HxIndexWriter::getRAMBufferSizeMB() const {
    return priv->core->getRAMBufferSizeMB();
}

// The unit is MiB while ramBytesUsed() reports bytes: a value of 16 stands for 16 * 1048576 =
// 16777216 bytes.
void HxIndexWriter::setRAMBufferSizeMB(double mb) {
    priv->core->setRAMBufferSizeMB(mb);
}

int32_t HxIndexWriter::docCount() const {
    return priv->core->docCount();
}

HxAnalyzer HxIndexWriter::getAnalyzer() const {
    return analyzer;
}

// The analyzer given here goes with this one document; the one kept by the handle is not
// consulted. Pass getAnalyzer() to use that one.
void HxIndexWriter::addDocument(const HxDocument& doc, const HxAnalyzer& analyzer_) {
    // An empty handle is skipped without an error, so a caller cannot tell from the call that
    // nothing was added.
    if (doc.coreDocument() == nullptr) {
        return;
    }
    priv->core->addDocument(doc.coreDocument(), analyzer_.coreAnalyzer());
}

HxIndexWriter::Run* HxIndexWriter::openRun() const {
    return priv->core->openRun();
}

void HxIndexWriter::addDocument(Run* run, const HxDocument& doc,
                                const HxAnalyzer& analyzer_) const {
    // Skipping a document leaves the run open: even a run that received no documents must still go
    // to closeRun or abandonRun.
    if (doc.coreDocument() == nullptr) {
        return;
    }
    priv->core->addDocument(run, doc.coreDocument(), analyzer_.coreAnalyzer());
}

int64_t HxIndexWriter::runBytesUsed(const Run* run) {
    return vornix::index::IndexWriter::runBytesUsed(run);
}

// The run is gone after this call even when it throws, so a failed closeRun must not be followed
// by abandonRun on the same pointer.
void HxIndexWriter::closeRun(Run* run) const {
    priv->core->closeRun(run);
}

void HxIndexWriter::abandonRun(Run* run) const {
    priv->core->abandonRun(run);
}

void HxIndexWriter::addIndexes(const std::vector<HxIndexReader*>& readers) {
    // Builds the null-terminated array the core call reads. For handles {a, null, b} it holds a's
    // reader, b's reader and the terminator; an empty list gives the terminator alone. The
    // pointers are borrowed, so the handles must stay alive during the call.
    std::vector<IndexReader*> coreReaders;
    // The extra slot is for the terminator.
    coreReaders.reserve(readers.size() + 1);
    for (const HxIndexReader* reader : readers) {
        // A null entry would end the core list early; it stands for no reader.
        if (reader != nullptr && reader->coreReader() != nullptr) {
            coreReaders.push_back(reader->coreReader());
        }
    }
    coreReaders.push_back(nullptr);
    priv->core->addIndexes(coreReaders.data());
}

// This accessor and the ones below keep no value in the handle. They read and write the shared
// core writer, so a setting changed through one copy shows in the others, and errors for values
// out of range come from the core.
int32_t HxIndexWriter::getMaxFieldLength() const {
    return priv->core->getMaxFieldLength();
}

void HxIndexWriter::setMaxFieldLength(int32_t value) {
    priv->core->setMaxFieldLength(value);
}

int32_t HxIndexWriter::getMaxBufferedDocs() const {
    return priv->core->getMaxBufferedDocs();
}

void HxIndexWriter::setMaxBufferedDocs(int32_t value) {
    priv->core->setMaxBufferedDocs(value);
}

int32_t HxIndexWriter::getMinMergeDocs() const {
    return priv->core->getMinMergeDocs();
}

void HxIndexWriter::setMinMergeDocs(int32_t value) {
    priv->core->setMinMergeDocs(value);
}

int32_t HxIndexWriter::getMergeFactor() const {
    return priv->core->getMergeFactor();
}

void HxIndexWriter::setMergeFactor(int32_t value) {
    priv->core->setMergeFactor(value);
}

int32_t HxIndexWriter::getMaxMergeDocs() const {
    return priv->core->getMaxMergeDocs();
}

void HxIndexWriter::setMaxMergeDocs(int32_t value) {
    priv->core->setMaxMergeDocs(value);
}

int32_t HxIndexWriter::getTermIndexInterval() const {
    return priv->core->getTermIndexInterval();
}

void HxIndexWriter::setTermIndexInterval(int32_t value) {
    priv->core->setTermIndexInterval(value);
}

int64_t HxIndexWriter::getWriteLockTimeout() const {
    return priv->core->getWriteLockTimeout();
}

void HxIndexWriter::setWriteLockTimeout(int64_t value) {
    priv->core->setWriteLockTimeout(value);
}

int64_t HxIndexWriter::getCommitLockTimeout() const {
    return priv->core->getCommitLockTimeout();
}

void HxIndexWriter::setCommitLockTimeout(int64_t value) {
    priv->core->setCommitLockTimeout(value);
}

bool HxIndexWriter::getUseCompoundFile() const {
    return priv->core->getUseCompoundFile();
}

void HxIndexWriter::setUseCompoundFile(bool value) {
    priv->core->setUseCompoundFile(value);
}

int32_t HxIndexWriter::getMergeThreads() const {
    return priv->core->getMergeThreads();
}

void HxIndexWriter::setMergeThreads(int32_t value) {
    priv->core->setMergeThreads(value);
}

int32_t HxIndexWriter::getRunMergeFactor() const {
    return priv->core->getRunMergeFactor();
}

// With 0 the merge factor takes over: if that is 10, ten similar segments are merged at once as
// runs enter.
void HxIndexWriter::setRunMergeFactor(int32_t value) {
    priv->core->setRunMergeFactor(value);
}
