// The host's own orderings: a named source of comparators per reader and field.
#ifndef VORNIX_SEARCH_SORTCOMPARATORSOURCE_H
#define VORNIX_SEARCH_SORTCOMPARATORSOURCE_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace search {

class ScoreDocComparator;

// Makes the comparator of a custom criterion for one reader and field.
class VORNIX_API SortComparatorSource : public debug::VornixBase {
  public:
    ~SortComparatorSource() override = default;

    // The name shown by SortField's text form (borrowed).
    virtual const TCHAR* name() = 0;
    // Folded into the field cache's key of the custom entries.
    virtual int32_t hashCode() = 0;
    // A new comparator; caller owns one reference.
    virtual ScoreDocComparator* newComparator(index::IndexReader* reader, const TCHAR* field) = 0;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SORTCOMPARATORSOURCE_H
