// Restricting a search to the documents with a term that starts with a prefix.
#ifndef VORNIX_SEARCH_PREFIXFILTER_H
#define VORNIX_SEARCH_PREFIXFILTER_H

#include "vornix/search/Filter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
namespace search {

// Allows the documents holding a term of the prefix term's field whose text starts with
// the prefix text. Holds a reference to the prefix term and nothing between calls.
class VORNIX_API PrefixFilter : public Filter {
  public:
    // Takes a reference to prefix_.
    explicit PrefixFilter(index::Term* prefix_);
    PrefixFilter(const PrefixFilter& other);
    PrefixFilter& operator=(const PrefixFilter&) = delete;
    ~PrefixFilter() override;

    // Shares the term.
    Filter* copy() const override;
    // A new set; the caller deletes it. Throws: the errors of the reader.
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // "<field>:<prefix>*" (no "field:" for an empty field name).
    TCHAR* toString() const override;

    // Borrowed.
    index::Term* getPrefix() const { return prefix; }

  private:
    index::Term* prefix;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_PREFIXFILTER_H
