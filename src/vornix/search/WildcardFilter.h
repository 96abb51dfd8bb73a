// Restricting a search to the documents with a term that matches a wildcard pattern.
#ifndef VORNIX_SEARCH_WILDCARDFILTER_H
#define VORNIX_SEARCH_WILDCARDFILTER_H

#include "vornix/search/Filter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Allows the documents holding a term of the pattern's field that the pattern matches (?
// one code unit, * any run). Holds a reference to the pattern term and nothing between
// calls.
class VORNIX_API WildcardFilter : public Filter {
  public:
    // Takes a reference to pattern_.
    explicit WildcardFilter(index::Term* pattern_);
    WildcardFilter(const WildcardFilter& other);
    WildcardFilter& operator=(const WildcardFilter&) = delete;
    ~WildcardFilter() override;

    // Shares the term.
    Filter* copy() const override;
    // A new set; the caller deletes it. Throws: the errors of the reader.
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // "<field>:<pattern>" (no "field:" for an empty field name).
    TCHAR* toString() const override;

    // Borrowed.
    index::Term* getPattern() const { return pattern; }

  private:
    index::Term* pattern;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_WILDCARDFILTER_H
