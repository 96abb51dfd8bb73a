// The scorer of clauses that are all required: leap-frogging with skipTo.
#ifndef VORNIX_SEARCH_CONJUNCTIONSCORER_H
#define VORNIX_SEARCH_CONJUNCTIONSCORER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vornix/search/Scorer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Intersects its sub-scorers: the one furthest behind skips to the document of the one
// furthest ahead until all stand on the same document. The score is the sum of the
// sub-scores times coord(n, n) (the plain sum without coordinated, for a scorer that
// coordinates more clauses around it). Owns its sub-scorers; documents come in increasing
// order. explain is not supported.
class VORNIX_API ConjunctionScorer : public Scorer {
  public:
    explicit ConjunctionScorer(Similarity* similarity, bool coordinated_ = true);
    ~ConjunctionScorer() override;

    // Appends a sub-scorer and takes it over. Requires: before the first next().
    void add(Scorer* scorer);
    // Makes room for count parts, so that adding them allocates nothing more.
    void reserve(size_t count) { parts.reserve(count); }

    double score() override;
    bool next() override;
    int32_t doc() const override;
    bool skipTo(int32_t target) override;
    // Throws: ErrorUnsupportedOperation (7).
    void explain(int32_t doc, Explanation* result) override;
    // "ConjunctionScorer".
    TCHAR* toString() override;

  private:
    void init();
    void sortParts();
    bool doNext();
    Scorer* firstPart() const { return parts[first]; }
    Scorer* lastPart() const { return parts[first == 0 ? parts.size() - 1 : first - 1]; }

    // Kept as a ring: the list starts at index first; moving the first scorer to the end
    // of the list is advancing first.
    std::vector<Scorer*> parts;  // owned
    size_t first;
    bool unstarted;
    bool remaining;
    bool coordinated;
    double overlapFactor;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_CONJUNCTIONSCORER_H
