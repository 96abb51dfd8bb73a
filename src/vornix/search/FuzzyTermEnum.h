// The term enumerator of fuzzy queries: terms within an edit distance of a search term.
#ifndef VORNIX_SEARCH_FUZZYTERMENUM_H
#define VORNIX_SEARCH_FUZZYTERMENUM_H

#include <cstdint>
#include <vector>

#include "vornix/search/FilteredTermEnum.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace search {

// Walks the terms of the search term's field that share its first prefixLength code
// units, and passes those whose similarity 1 - distance / min(length of the two tails)
// lies strictly above the minimum; the distance counts insertions, deletions and
// substitutions. Holds a reference to the search term; one thread at a time.
class VORNIX_API FuzzyTermEnum : public FilteredTermEnum {
  public:
    // Throws: the errors of the reader's term dictionary.
    FuzzyTermEnum(index::IndexReader* reader, index::Term* term, double minimumSimilarity_,
                  int32_t prefixLength_);
    ~FuzzyTermEnum() override;

    // (similarity - minimum) x 1 / (1 - minimum) of the last term tested: 0 at the
    // threshold, 1 for an exact match.
    double closeness() override;
    // A term of another field, or without the prefix, ends the walk.
    bool accepts(index::Term* term) override;
    bool finished() override { return finishedFlag; }
    const char* className() const override { return "FuzzyTermEnum"; }
    // The cells of edit-distance tables filled so far (n x m for each term compared in
    // full): the work of the walk beyond reading the dictionary.
    int64_t distanceCells() const { return filledCells; }

    // The edit distance between a[0..n) and b[0..m), using (and growing) table for its
    // rows so repeated calls allocate nothing once it is large enough.
    static int32_t editDistance(const TCHAR* a, int32_t n, const TCHAR* b, int32_t m,
                                std::vector<int32_t>& table);
    // 1 - editDistance(a, b) / min(n, m): 1 for equal texts, minus infinity when one is
    // empty and the other not. The test every fuzzy match passes (above the minimum).
    static double similarity(const TCHAR* a, int32_t n, const TCHAR* b, int32_t m,
                             std::vector<int32_t>& table);

  private:
    double lastSimilarity;
    bool finishedFlag;
    index::Term* searchTerm;
    TCHAR* tail;
    int32_t tailLength;
    TCHAR* prefixText;
    int32_t prefixLength;
    double minimumSimilarity;
    double scale;
    std::vector<int32_t> distanceTable;
    int64_t filledCells;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FUZZYTERMENUM_H
