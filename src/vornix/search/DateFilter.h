// Restricting a search to the documents with a date term within a time range.
#ifndef VORNIX_SEARCH_DATEFILTER_H
#define VORNIX_SEARCH_DATEFILTER_H

#include <cstdint>

#include "vornix/search/Filter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Allows the documents holding a term of the field between the date texts of two times,
// both inclusive (the field holds date texts as made by DateField). Holds references to its
// two bound terms and nothing between calls.
class VORNIX_API DateFilter : public Filter {
  public:
    // The latest time the date text can encode.
    static constexpr int64_t LatestTimeMs = 31536000000000;

    // Throws: ErrorIllegalArgument (4) "time too early" for a negative time, "time too late
    // (past DATEFIELD_DATE_MAX" for a time past LatestTimeMs.
    DateFilter(const TCHAR* fieldName, int64_t fromMillis, int64_t toMillis);
    DateFilter(const DateFilter& other);
    DateFilter& operator=(const DateFilter&) = delete;
    ~DateFilter() override;

    // (fieldName, 0, timeMs): at or before the time. Caller owns it. Throws: as the
    // constructor.
    static DateFilter* before(const TCHAR* fieldName, int64_t timeMs);
    // (fieldName, timeMs, LatestTimeMs): at or after the time. Caller owns it. Throws: as
    // the constructor.
    static DateFilter* after(const TCHAR* fieldName, int64_t timeMs);

    // Shares the terms.
    Filter* copy() const override;
    // A new set; the caller deletes it. Throws: the errors of the reader.
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // "<field>: [<from date text>-<to date text>]".
    TCHAR* toString() const override;

  private:
    index::Term* startTerm;
    index::Term* endTerm;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_DATEFILTER_H
