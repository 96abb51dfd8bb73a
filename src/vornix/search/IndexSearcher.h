// The searcher over one index reader, and the collectors that feed its result queues.
#ifndef VORNIX_SEARCH_INDEXSEARCHER_H
#define VORNIX_SEARCH_INDEXSEARCHER_H

#include <cstdint>
#include <string>

#include "vornix/search/Scorer.h"
#include "vornix/search/Searchable.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace store {
class Directory;
}  // namespace store
namespace util {
class BitSet;
}  // namespace util
namespace search {

class FieldSortedHitQueue;
class HitQueue;

// Searches one index through one reader. Opened on a path or a directory it owns the
// reader and closes it in close(); built on a caller's reader it borrows it and leaves it
// open. Takes no locks of its own: one thread at a time. Every search operation throws
// ErrorNullArgument (2) for a null query (and a null collector or explanation node).
class VORNIX_API IndexSearcher : public Searcher {
  public:
    // Opens the index in the folder. Throws: the errors of IndexReader::open.
    explicit IndexSearcher(const std::u16string& path);
    // Opens the index in directory. Throws: the errors of IndexReader::open.
    explicit IndexSearcher(store::Directory* directory);
    // Borrows reader; the caller keeps it alive and closes it.
    explicit IndexSearcher(index::IndexReader* reader);
    // Releases an owned reader that close() has not released (without closing it).
    ~IndexSearcher() override;
    IndexSearcher(const IndexSearcher&) = delete;
    IndexSearcher& operator=(const IndexSearcher&) = delete;

    // Borrowed; null after close() of a searcher that owned its reader.
    index::IndexReader* getReader() const { return reader; }

    // A null sort sorts by relevance. Throws: ErrorIllegalArgument (4) for a negative n; the
    // errors of the sort's comparators and of the field cache.
    TopFieldDocs* searchSorted(Query* query, Filter* filter, int32_t n, Sort* sort) override;
    // Throws: ErrorIllegalArgument (4) for a negative n.
    TopDocs* searchTop(Query* query, Filter* filter, int32_t n) override;
    void searchCollect(Query* query, Filter* filter, HitCollector* collector) override;
    // Closes and releases the reader only when the searcher opened it.
    void close() override;
    int32_t docFreq(index::Term* term) override;
    int32_t maxDoc() override;
    bool doc(int32_t n, document::Document& document) override;
    using Searcher::doc;
    Query* resolve(Query* query) override;
    void explain(Query* query, int32_t doc, Explanation* result) override;

  private:
    // The reader in use. Throws: ErrorIllegalState (13) after close() released it.
    index::IndexReader* openReader() const;

    index::IndexReader* reader;
    bool ownsReader;
};

// Feeds a HitQueue with the positive-scored documents the filter allows, counting them,
// and skips offers that cannot enter a full queue.
class VORNIX_API SimpleTopDocsCollector : public HitCollector {
  public:
    // allowed_ (or null), queue_ and matchCounter_ are borrowed. scoreFloor_ -1.0 turns the
    // floor off.
    SimpleTopDocsCollector(util::BitSet* allowed_, HitQueue* queue_, int32_t wanted_,
                           int32_t* matchCounter_, double scoreFloor_);
    void collect(int32_t doc, double score) override;

  private:
    util::BitSet* allowed;
    HitQueue* queue;
    int32_t wanted;
    int32_t* matchCounter;
    double scoreFloor;
};

// Feeds a field-sorted hit queue with the positive-scored documents the filter allows,
// counting them.
class VORNIX_API SortedTopDocsCollector : public HitCollector {
  public:
    // All borrowed; allowed_ may be null.
    SortedTopDocsCollector(util::BitSet* allowed_, FieldSortedHitQueue* queue_, int32_t wanted_,
                           int32_t* matchCounter_)
        : allowed(allowed_), queue(queue_), wanted(wanted_), matchCounter(matchCounter_) {}
    void collect(int32_t doc, double score) override;

  private:
    util::BitSet* allowed;
    FieldSortedHitQueue* queue;
    int32_t wanted;
    int32_t* matchCounter;
};

// Passes on to its target only the documents whose bit is set.
class VORNIX_API SimpleFilteredCollector : public HitCollector {
  public:
    // Both borrowed.
    SimpleFilteredCollector(util::BitSet* allowed_, HitCollector* target_)
        : allowed(allowed_), target(target_) {}
    void collect(int32_t doc, double score) override;

  private:
    util::BitSet* allowed;
    HitCollector* target;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_INDEXSEARCHER_H
