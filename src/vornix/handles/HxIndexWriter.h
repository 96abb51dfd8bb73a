// The index writer handle: adding documents to an index, optimising and merging.
#ifndef VORNIX_HANDLES_HXINDEXWRITER_H
#define VORNIX_HANDLES_HXINDEXWRITER_H

#include <cstdint>
#include <vector>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/util/Export.h"

// The shared record of HxIndexWriter.
class VORNIX_API HxIndexWriterPrivate : public HxSharedData {
  public:
    HxIndexWriterPrivate();
    // Shares the core writer (one more reference).
    HxIndexWriterPrivate(const HxIndexWriterPrivate& other);
    HxIndexWriterPrivate& operator=(const HxIndexWriterPrivate&) = delete;
    ~HxIndexWriterPrivate();

    vornix::index::IndexWriter* core;
    bool deleteCore;
};

// Writes documents into the index of one folder. The writer holds the index's write lock
// from construction until close(). Copies share one core writer and keep its analyzer
// alive; destroying the last copy closes the core writer. Used from one thread at a time.
class VORNIX_API HxIndexWriter {
  public:
    // Opens the index in `path` (created when `create`, or erased and made anew).
    // `analyzer` is kept for the writer's life. Throws ErrorIo "Lock obtain timed out"
    // when another writer holds the index; no handle is made then.
    HxIndexWriter(const HxString& path, const HxAnalyzer& analyzer, bool create,
                  bool closeDir = true);
    HxIndexWriter(const HxIndexWriter& other);
    HxIndexWriter& operator=(const HxIndexWriter& other);
    virtual ~HxIndexWriter();

    // Flushes buffered documents and releases the write lock.
    void close();
    void optimize();
    // Merges the trailing segments so that at most maxSegments remain; throws
    // ErrorIllegalArgument when maxSegments < 1.
    void optimize(int32_t maxSegments);
    // Merges the segments this writer made into one and commits (the core writer's
    // mergeNewSegments).
    void mergeNewSegments();
    // Writes the buffered documents and commits, keeping the writer open.
    void commit();
    // The documents of the last committed catalogue, deleted ones included.
    int32_t committedDocCount() const;
    // The bytes of memory the buffered documents hold.
    int64_t ramBytesUsed() const;
    int32_t docCount() const;

    // Runs of consecutive documents inverted on several threads at once (see the core
    // writer): openRun takes the next place in document order, a thread fills its run,
    // closeRun writes it and adds it after the runs opened before it. These calls may come
    // from several threads on one handle; each run is filled by one thread at a time, and
    // each thread brings its own analyzer.
    using Run = vornix::index::IndexWriter::DocumentRun;
    // Caller hands the run to closeRun or abandonRun.
    Run* openRun() const;
    // Nothing when `doc` has no core document.
    void addDocument(Run* run, const HxDocument& doc, const HxAnalyzer& analyzer) const;
    // The bytes of memory the run's documents hold.
    static int64_t runBytesUsed(const Run* run);
    // Frees the run, also on failure.
    void closeRun(Run* run) const;
    void abandonRun(Run* run) const;
    HxAnalyzer getAnalyzer() const;
    // Nothing when `doc` has no core document.
    void addDocument(const HxDocument& doc, const HxAnalyzer& analyzer);
    // Adds the documents of the readers; the host keeps its handles, open and usable.
    void addIndexes(const std::vector<HxIndexReader*>& readers);

    int32_t getMaxFieldLength() const;
    void setMaxFieldLength(int32_t value);
    int32_t getMaxBufferedDocs() const;
    // Throws ErrorIllegalArgument when value < 1.
    void setMaxBufferedDocs(int32_t value);
    double getRAMBufferSizeMB() const;
    // Flushes by memory (MiB of buffered documents) when mb > 0, by maxBufferedDocs when 0;
    // throws ErrorIllegalArgument when mb is negative, not a number or above 1048576.
    void setRAMBufferSizeMB(double mb);
    int32_t getMinMergeDocs() const;
    // Throws ErrorIllegalArgument when value < 1.
    void setMinMergeDocs(int32_t value);
    int32_t getMergeFactor() const;
    // Throws ErrorIllegalArgument when value < 2.
    void setMergeFactor(int32_t value);
    int32_t getMaxMergeDocs() const;
    void setMaxMergeDocs(int32_t value);
    int32_t getTermIndexInterval() const;
    void setTermIndexInterval(int32_t value);
    int64_t getWriteLockTimeout() const;
    void setWriteLockTimeout(int64_t value);
    int64_t getCommitLockTimeout() const;
    void setCommitLockTimeout(int64_t value);
    bool getUseCompoundFile() const;
    void setUseCompoundFile(bool value);
    int32_t getMergeThreads() const;
    // The threads a merge may use; throws ErrorIllegalArgument when value < 1.
    void setMergeThreads(int32_t value);
    int32_t getRunMergeFactor() const;
    // Similar segments merged at once as runs enter (0: the merge factor); throws
    // ErrorIllegalArgument for 1 or a negative value.
    void setRunMergeFactor(int32_t value);

    // The core writer; the record keeps its reference.
    vornix::index::IndexWriter* coreWriter() const;

  private:
    // Declared first so that it goes last: the core writer never outlives its analyzer.
    HxAnalyzer analyzer;
    HxSharedDataPointer<HxIndexWriterPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXINDEXWRITER_H
