// The index reader handle over the core index reader.
#include "vornix/handles/HxIndexReader.h"

#include "vornix/document/Document.h"
#include "vornix/index/IndexReader.h"

using vornix::index::IndexReader;

// Starts as an owning record with no reader; fromCore replaces both fields before it returns a
// handle. The forwarding methods dereference core unchecked, so a handle in use must carry a
// non-null one.
HxIndexReaderPrivate::HxIndexReaderPrivate() : core(nullptr), deleteCore(true) {}

HxIndexReaderPrivate::HxIndexReaderPrivate(const HxIndexReaderPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    // Adds a reference under the same flag the destructor tests: two owning records hold two
    // references and release two, while a copy of a borrowing record takes none and releases none.
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxIndexReaderPrivate::~HxIndexReaderPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxIndexReader::HxIndexReader() : priv(new HxIndexReaderPrivate) {}

HxIndexReader::HxIndexReader(const HxIndexReader& other) = default;
HxIndexReader& HxIndexReader::operator=(const HxIndexReader& other) = default;
HxIndexReader::~HxIndexReader() = default;

// Adds no reference itself. With true, the caller's reference now belongs to the record and must
// not be released again; with false, something else must keep the core reader alive while the
// handle and its copies are used.
HxIndexReader HxIndexReader::fromCore(IndexReader* core, bool deleteCore) {
    HxIndexReader reader;
    reader.priv->core = core;
    reader.priv->deleteCore = deleteCore;
    return reader;
}

HxIndexReader HxIndexReader::open(const HxString& path) {
    return fromCore(IndexReader::open(path), true);
}

bool HxIndexReader::isVornixFile(const HxString& name) {
    return IndexReader::isVornixFile(name);
}

bool HxIndexReader::indexExists(const HxString& path) {
    return IndexReader::indexExists(path);
}

bool HxIndexReader::isLocked(const HxString& path) {
    return IndexReader::isLocked(path);
}

void HxIndexReader::unlock(const HxString& path) {
    IndexReader::unlock(path);
}

uint64_t HxIndexReader::lastModified(const HxString& path) {
    return static_cast<uint64_t>(IndexReader::lastModified(path));
}

int64_t HxIndexReader::getCurrentVersion(const HxString& path) {
    return IndexReader::getCurrentVersion(path);
}

// Lends the pointer without adding a reference; code that needs it beyond the record's life must
// take its own with addRef().
IndexReader* HxIndexReader::coreReader() const {
    return priv->core;
}

void HxIndexReader::close() {
    priv->core->close();
}

bool HxIndexReader::isCurrent() const {
    return priv->core->isCurrent();
}

void HxIndexReader::undeleteAll() {
    priv->core->undeleteAll();
}

int64_t HxIndexReader::getVersion() const {
    return priv->core->getVersion();
}

void HxIndexReader::deleteDocument(int32_t n) {
    priv->core->deleteDocument(n);
}

int32_t HxIndexReader::deleteDocuments(const HxTerm& term) {
    return priv->core->deleteDocuments(term.coreTerm());
}

bool HxIndexReader::hasNorms(const HxString& field) const {
    return priv->core->hasNorms(field.c_str());
}

bool HxIndexReader::document(int32_t n, HxDocument& doc) {
    // Must precede the dereference below, since a handle may arrive without a core document.
    doc.ensureCoreDocument();
    return priv->core->document(n, *doc.coreDocument());
}

// The type of value picks the overload. A plain int such as 1 converts equally well to double and
// uint8_t, so that call is ambiguous and needs a cast.
void HxIndexReader::setNorm(int32_t doc, const HxString& field, double value) {
    priv->core->setNorm(doc, field.c_str(), value);
}

void HxIndexReader::setNorm(int32_t doc, const HxString& field, uint8_t value) {
    priv->core->setNorm(doc, field.c_str(), value);
}

int32_t HxIndexReader::numDocs() const {
    return priv->core->numDocs();
}

int32_t HxIndexReader::maxDoc() const {
    return priv->core->maxDoc();
}

bool HxIndexReader::isDeleted(int32_t n) const {
    return priv->core->isDeleted(n);
}

bool HxIndexReader::hasDeletions() const {
    return priv->core->hasDeletions();
}
