// The comparison of two hits by one sort criterion.
#ifndef VORNIX_SEARCH_SCOREDOCCOMPARATOR_H
#define VORNIX_SEARCH_SCOREDOCCOMPARATOR_H

#include <cstdint>

#include "vornix/search/TopDocs.h"
#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {
class Comparable;
}  // namespace util
namespace search {

// Compares two hits (document number and score) for one criterion over one reader.
// Read-only after construction, so concurrent searches may share it.
class VORNIX_API ScoreDocComparator : public debug::VornixBase {
  public:
    ~ScoreDocComparator() override = default;

    // Negative when a sorts before b, 0 when equal, positive otherwise.
    virtual int32_t compare(const ScoredDoc& a, const ScoredDoc& b) = 0;
    // A new comparable holding the value a is sorted by. Caller owns one reference.
    virtual util::Comparable* sortValue(const ScoredDoc& a) = 0;
    // The sort type implemented (SortField's type numbers).
    virtual int32_t sortType() = 0;

    // The shared comparators by score (highest first) and by document number (lowest
    // first), made at start; borrowed.
    static ScoreDocComparator* relevance();
    static ScoreDocComparator* indexOrder();
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SCOREDOCCOMPARATOR_H
