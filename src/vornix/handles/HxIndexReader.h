// The index reader handle: reading and deleting documents of an index.
#ifndef VORNIX_HANDLES_HXINDEXREADER_H
#define VORNIX_HANDLES_HXINDEXREADER_H

#include <cstdint>

#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
}  // namespace vornix

// The shared record of HxIndexReader.
class VORNIX_API HxIndexReaderPrivate : public HxSharedData {
  public:
    HxIndexReaderPrivate();
    // Shares the core reader (one more reference when the record owns it).
    HxIndexReaderPrivate(const HxIndexReaderPrivate& other);
    HxIndexReaderPrivate& operator=(const HxIndexReaderPrivate&) = delete;
    ~HxIndexReaderPrivate();

    vornix::index::IndexReader* core;
    bool deleteCore;
};

// An open index for reading, deleting documents and changing norms. Copies share one core
// reader. Dropping the last handle releases the core reader without closing it: call
// close() first so that deletions and norm changes are committed. Used from one thread at
// a time; the core reader serialises its own operations.
class VORNIX_API HxIndexReader {
  public:
    // Opens the index in the folder `path`. Throws ErrorIo when there is no index.
    static HxIndexReader open(const HxString& path);
    static bool isVornixFile(const HxString& name);
    static bool indexExists(const HxString& path);
    static bool isLocked(const HxString& path);
    // Removes the lock files of the index whoever holds them (recovery after a crash).
    static void unlock(const HxString& path);
    static uint64_t lastModified(const HxString& path);
    static int64_t getCurrentVersion(const HxString& path);

    // A handle around a core reader. With `deleteCore` the handle takes over the caller's
    // reference. For the other handles of the library.
    static HxIndexReader fromCore(vornix::index::IndexReader* core, bool deleteCore);

    HxIndexReader(const HxIndexReader& other);
    HxIndexReader& operator=(const HxIndexReader& other);
    virtual ~HxIndexReader();

    // Commits pending changes and closes the reader's files.
    void close();
    bool isCurrent() const;
    void undeleteAll();
    int64_t getVersion() const;
    // Throws ErrorIo "Lock obtain timed out" when a writer holds the index.
    void deleteDocument(int32_t n);
    // The number of documents deleted.
    int32_t deleteDocuments(const HxTerm& term);
    bool hasNorms(const HxString& field) const;
    // Fills `doc` (given a new core document when it has none) with document n's stored
    // fields. Throws ErrorInvalidState for a deleted document.
    bool document(int32_t n, HxDocument& doc);
    void setNorm(int32_t doc, const HxString& field, double value);
    void setNorm(int32_t doc, const HxString& field, uint8_t value);
    int32_t numDocs() const;
    int32_t maxDoc() const;
    bool isDeleted(int32_t n) const;
    bool hasDeletions() const;

    // The core reader; the record keeps its reference.
    vornix::index::IndexReader* coreReader() const;

  private:
    HxIndexReader();
    HxSharedDataPointer<HxIndexReaderPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXINDEXREADER_H
