// Searching several searchers as one collection of documents.
#ifndef VORNIX_SEARCH_MULTISEARCHER_H
#define VORNIX_SEARCH_MULTISEARCHER_H

#include <cstdint>
#include <vector>

#include "vornix/search/Scorer.h"
#include "vornix/search/Searchable.h"
#include "vornix/util/Export.h"

class KavrelError;

namespace vornix {
namespace search {

// Lays the documents of its sub-searchers end to end: those of sub-searcher i are numbered
// from starts[i], the sum of the maxDoc() of the sub-searchers before it, as they were when
// the multi-searcher was made. Each search goes to every sub-searcher in order with the
// caller's query unchanged (so each scores against its own index's statistics), and the
// results are merged. Borrows its sub-searchers: the caller keeps them alive longer and
// destroys them. One thread at a time; takes no locks.
class VORNIX_API MultiSearcher : public Searcher {
  public:
    // The sub-searchers before the first null entry, in order; asks each for its maxDoc()
    // once. The caller keeps its array.
    explicit MultiSearcher(Searchable** searchables_);
    // Frees its arrays only.
    ~MultiSearcher() override;
    MultiSearcher(const MultiSearcher&) = delete;
    MultiSearcher& operator=(const MultiSearcher&) = delete;

    // The sub-searchers' sorted results merged by the criteria as the first sub-searcher
    // with hits resolved them (else the first that resolved any). Caller owns the result. With no
    // sub-searchers: an empty result without criteria. Throws: the errors of the sub-searchers and
    // of the merge.
    TopFieldDocs* searchSorted(Query* query, Filter* filter, int32_t n, Sort* sort) override;
    // The best n of the sub-searchers' best n, by score and then global document number;
    // matchCount sums theirs. Caller owns the result.
    TopDocs* searchTop(Query* query, Filter* filter, int32_t n) override;
    // Every sub-searcher's matches, in sub-searcher order, with global document numbers.
    void searchCollect(Query* query, Filter* filter, HitCollector* collector) override;
    // Closes every sub-searcher in order and forgets it; none is released.
    void close() override;
    // The sum of the sub-searchers' counts.
    int32_t docFreq(index::Term* term) override;
    // The total of the sub-searchers' maxDoc() at construction.
    int32_t maxDoc() override;
    // Global document n from its sub-searcher. Numbers outside 0..maxDoc()-1 are passed on
    // as they map; the sub-searcher's own checks apply.
    bool doc(int32_t n, document::Document& document) override;
    using Searcher::doc;
    // The query combined from every sub-searcher's resolved form (Query::combine); a new
    // query the caller owns. Throws: ErrorUnsupportedOperation (7)
    // "UnsupportedOperationException: Query::combine" for query classes without combine.
    Query* resolve(Query* query) override;
    // The explanation from the sub-searcher holding doc, with its own document number.
    void explain(Query* query, int32_t doc, Explanation* result) override;

    // The index of the sub-searcher holding global document n (the last of several with the
    // same start, so sub-searchers without documents are passed over; the last one for
    // numbers at or past the total).
    int32_t subSearcher(int32_t n) const;
    // n within its sub-searcher.
    int32_t subDoc(int32_t n) const;
    // The same as subSearcher(n).
    int32_t searcherIndex(int32_t n) const;

    // Borrowed; searchableCount entries (null after close()).
    Searchable** getSearchables() const { return searchables; }
    int32_t getSearchableCount() const { return searchableCount; }

    // Partial answers (off at first): the searches (top, sorted, collected) answer from the
    // sub-searchers that could be reached and pass over those whose search failed with
    // ErrorIo (1), such as a remote shard that does not answer; other errors are thrown
    // as ever.
    void setPartial(bool partial_) { partial = partial_; }
    bool getPartial() const { return partial; }
    // The sub-searchers passed over in the last search, in order (empty when every one
    // answered).
    const std::vector<int32_t>& getMissing() const { return missing; }
    // searchableCount + 1 entries; the last is maxDoc().
    const int32_t* getStarts() const { return starts; }

  private:
    // The sub-searcher at index i. Throws: ErrorIllegalState (13) after close().
    Searchable* searchableAt(int32_t i) const;
    // With partial answers on and error an ErrorIo, records sub-searcher i as missing and
    // returns true; else false (the caller rethrows).
    bool passOver(int32_t i, const KavrelError& error);

    Searchable** searchables;
    int32_t searchableCount;
    int32_t* starts;
    int32_t maxDocTotal;
    bool partial = false;
    std::vector<int32_t> missing;
};

// Passes each hit on to its target with the sub-searcher's start added to the document.
class VORNIX_API MultiHitCollector : public HitCollector {
  public:
    // target_ is borrowed.
    MultiHitCollector(HitCollector* target_, int32_t start_) : target(target_), start(start_) {}
    void collect(int32_t doc, double score) override;

  private:
    HitCollector* target;
    int32_t start;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_MULTISEARCHER_H
