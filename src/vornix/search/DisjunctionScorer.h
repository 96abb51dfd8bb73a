// The scorer of optional clauses that can skip: a heap of sub-scorers ordered by document.
#ifndef VORNIX_SEARCH_DISJUNCTIONSCORER_H
#define VORNIX_SEARCH_DISJUNCTIONSCORER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vornix/search/Scorer.h"

namespace vornix {
namespace search {

// Matches every document at least one sub-scorer matches, in increasing order, and can
// skipTo. score() is the plain sum of the sub-scores on the current document and
// matchCount() their number: the boolean scorer around it applies the coordination
// factor, unless coordinate() gave the disjunction its own. Owns its sub-scorers. explain
// is not supported.
class DisjunctionScorer : public Scorer {
  public:
    explicit DisjunctionScorer(Similarity* similarity);
    ~DisjunctionScorer() override;

    // Makes room for count sub-scorers, so that adding them allocates nothing more.
    void reserve(size_t count);
    // Appends a sub-scorer and takes it over. Requires: before the first next or skipTo.
    void add(Scorer* scorer);
    bool empty() const { return subs.empty(); }
    // Makes score() the sum times coord(matchCount(), maxCoord), for a disjunction that is a
    // whole boolean query of maxCoord optional clauses. Requires: before the first score().
    void coordinate(int32_t maxCoord);

    double score() override;
    // The sub-scorers standing on the current document.
    int32_t matchCount();
    bool next() override;
    int32_t doc() const override { return current; }
    bool skipTo(int32_t target) override;
    // Throws: ErrorUnsupportedOperation (7).
    void explain(int32_t doc, Explanation* result) override;
    // "DisjunctionScorer".
    TCHAR* toString() override;

  private:
    // Positions every sub-scorer with next (unstarted) and builds the heap.
    void start(bool skipping, int32_t target);
    // The current document from the heap's top; false when the heap is empty.
    bool settle();
    // Sums the sub-scores on the current document (once per document).
    void gather();
    void gatherFrom(size_t node);
    void siftDown(size_t node);
    void pushHeap(Scorer* scorer);
    void popTop();

    // A sub-scorer in the heap with its current document, read once per move.
    struct Entry {
        int32_t doc;
        Scorer* scorer;
    };

    std::vector<Scorer*> subs;               // owned, in the order added
    std::vector<Entry> heap;                 // the sub-scorers not exhausted, least document on top
    std::unique_ptr<double[]> coordFactors;  // by matchCount(); null when not coordinated
    int32_t current = -1;
    bool started = false;
    bool gathered = false;
    double sum = 0.0;
    int32_t matched = 0;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_DISJUNCTIONSCORER_H
