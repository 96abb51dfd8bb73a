// Restricting a search to the documents with a term of a field within a text range.
#ifndef VORNIX_SEARCH_RANGEFILTER_H
#define VORNIX_SEARCH_RANGEFILTER_H

#include "vornix/search/Filter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Allows the documents holding a term of the field whose text lies between the bounds
// (code-unit order); either bound may be absent, and each may be inclusive or not. Keeps
// copies of its texts and nothing between calls.
class VORNIX_API RangeFilter : public Filter {
  public:
    // lowerText_ or upperText_ may be null (no bound). The texts are copied.
    RangeFilter(const TCHAR* fieldName_, const TCHAR* lowerText_, const TCHAR* upperText_,
                bool includeLower_, bool includeUpper_);
    RangeFilter(const RangeFilter& other);
    RangeFilter& operator=(const RangeFilter&) = delete;
    ~RangeFilter() override;

    // (fieldName, none, upperText, false, true): up to upperText inclusive. Caller owns it.
    static RangeFilter* less(const TCHAR* fieldName, const TCHAR* upperText);
    // (fieldName, lowerText, none, true, false): from lowerText inclusive. Caller owns it.
    static RangeFilter* more(const TCHAR* fieldName, const TCHAR* lowerText);

    Filter* copy() const override;
    // A new set; the caller deletes it. Throws: the errors of the reader.
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // "<field>: [<lower>-<upper>]", an absent bound as empty text.
    TCHAR* toString() const override;

    // The interned field name, and the bounds (null when absent), borrowed.
    const TCHAR* getFieldName() const { return fieldName; }
    const TCHAR* getLowerText() const { return lowerText; }
    const TCHAR* getUpperText() const { return upperText; }
    bool includesLower() const { return includeLower; }
    bool includesUpper() const { return includeUpper; }

  private:
    // Interned; given back on destruction.
    const TCHAR* fieldName;
    TCHAR* lowerText;
    TCHAR* upperText;
    bool includeLower;
    bool includeUpper;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_RANGEFILTER_H
