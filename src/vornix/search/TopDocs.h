// The result records of top-n and sorted searches.
#ifndef VORNIX_SEARCH_TOPDOCS_H
#define VORNIX_SEARCH_TOPDOCS_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

class FieldDoc;
class SortField;

// A document number and its score, copied by value.
struct VORNIX_API ScoredDoc {
    int32_t doc;
    double score;
};

// The outcome of a top-n search: how many documents matched, and the best of them, best
// first. Owns topHits (new[]). Belongs to the caller of the search.
class VORNIX_API TopDocs : public debug::VornixBase {
  public:
    // Takes over topHits_ (new[], or null when topHitCount_ is 0).
    TopDocs(int32_t matchCount_, ScoredDoc* topHits_, int32_t topHitCount_);
    ~TopDocs() override;
    TopDocs(const TopDocs&) = delete;
    TopDocs& operator=(const TopDocs&) = delete;

    // Documents that matched, not only those returned.
    int32_t matchCount;
    // Best first; null when the search returned no array.
    ScoredDoc* topHits;
    int32_t topHitCount;
};

// The outcome of a sorted search: the hits as FieldDoc records carrying their sort values,
// in sort order, and the resolved sort fields. topHits copies each record's document and
// score.
class VORNIX_API TopFieldDocs : public TopDocs {
  public:
    // Takes over sortedDocs_ (new[] of topHitCount_ records, one reference each, or null)
    // and sortFields_ (null-terminated new[] of SortField, one reference each, or null).
    TopFieldDocs(int32_t matchCount_, FieldDoc** sortedDocs_, int32_t topHitCount_,
                 SortField** sortFields_);
    ~TopFieldDocs() override;

    SortField** sortFields;
    FieldDoc** sortedDocs;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_TOPDOCS_H
