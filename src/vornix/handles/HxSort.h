// The sort handle: the criteria by which a search orders its hits.
#ifndef VORNIX_HANDLES_HXSORT_H
#define VORNIX_HANDLES_HXSORT_H

#include <vector>

#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Sort;
}  // namespace search
}  // namespace vornix

// The shared record of HxSort.
class VORNIX_API HxSortPrivate : public HxSharedData {
  public:
    HxSortPrivate();
    // Shares the core sort (one more reference when the record owns it).
    HxSortPrivate(const HxSortPrivate& other);
    HxSortPrivate& operator=(const HxSortPrivate&) = delete;
    ~HxSortPrivate();

    vornix::search::Sort* core;
    bool deleteCore;
};

// Sort criteria in order. A field's values are compared as integers, decimals or texts,
// whichever its first term reads as. Copies share one core sort, so setSort through one
// copy changes every copy. Used from one thread at a time.
class VORNIX_API HxSort {
  public:
    // By score, then by document number.
    HxSort();
    // By each field in order, ascending; no further criterion.
    explicit HxSort(const HxStringList& fieldNames);
    // By the field, then by document number.
    HxSort(const HxString& field, bool reverse);
    HxSort(const HxSort& other);
    HxSort& operator=(const HxSort& other);
    virtual ~HxSort();

    void setSort(const HxStringList& fieldNames);
    void setSort(const HxString& field, bool reverse);
    // By each field in order, descending where `reverse` says so (missing entries:
    // ascending); no further criterion.
    void setSort(const HxStringList& fieldNames, const std::vector<bool>& reverse);
    // The criteria joined by ",", for example "\"date\"!,<doc>".
    HxString toString() const;

    // The core sort; the record keeps its reference.
    vornix::search::Sort* coreSort() const;

  private:
    HxSharedDataPointer<HxSortPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXSORT_H
