// Host orderings over a field's term texts, and the comparator that applies them.
#ifndef VORNIX_SEARCH_SORTCOMPARATOR_H
#define VORNIX_SEARCH_SORTCOMPARATOR_H

#include <cstdint>

#include "vornix/search/FieldCache.h"
#include "vornix/search/ScoreDocComparator.h"
#include "vornix/search/SortComparatorSource.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// A comparator source that orders documents by a comparable the host makes from each term
// text of the field. The comparables are built once per reader and field through the field
// cache. Subclasses give name(), hashCode() and getComparable(); the source must stay alive
// while sorts use it (the cache keys on its identity).
class VORNIX_API SortComparator : public SortComparatorSource {
  public:
    ~SortComparator() override = default;

    // A ScoreDocComparatorImpl over FieldCache::DEFAULT()->getCustom(reader, field, this).
    // Caller owns one reference. Throws: ErrorInvalidCast (12) "Invalid field cache auto
    // type" when the cache entry is not a comparable array; the errors of getCustom.
    ScoreDocComparator* newComparator(index::IndexReader* reader, const TCHAR* field) override;

    // A new comparable for one term text; the caller owns one reference. Its compareTo is
    // only ever given comparables made by this same source.
    virtual util::Comparable* getComparable(const TCHAR* termText) = 0;
};

// Compares documents by the comparables of a custom cache entry. A document without a term
// has no comparable; such documents sort before every document that has one and equal to
// each other, and their sort value is missingValue().
class VORNIX_API ScoreDocComparatorImpl : public ScoreDocComparator {
  public:
    // entry_ holds a comparable array (one reference taken). Throws: ErrorInvalidCast (12)
    // "Invalid field cache auto type" for any other entry.
    explicit ScoreDocComparatorImpl(FieldCacheAuto* entry_);
    ~ScoreDocComparatorImpl() override;
    int32_t compare(const ScoredDoc& a, const ScoredDoc& b) override;
    // A new reference to the document's comparable, or to missingValue().
    util::Comparable* sortValue(const ScoredDoc& a) override;
    int32_t sortType() override;

    // The shared sort value of documents without a term: below every other value when
    // sorted values are merged. Borrowed; add a reference to keep it.
    static util::Comparable* missingValue();
    // Custom sort values compared as compare() does: missing values first.
    static int32_t compareValues(const util::Comparable* x, const util::Comparable* y);

  private:
    FieldCacheAuto* entry;
    util::Comparable* const* values;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SORTCOMPARATOR_H
