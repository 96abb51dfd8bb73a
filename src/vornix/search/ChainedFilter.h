// Combining the sets of several filters with OR, AND, ANDNOT and XOR.
#ifndef VORNIX_SEARCH_CHAINEDFILTER_H
#define VORNIX_SEARCH_CHAINEDFILTER_H

#include <cstdint>

#include "vornix/search/Filter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Starts from the first filter's set and folds in each further filter's set with a logic
// code: one code for all, or one per filter. A filter that gives no set allows every
// document. Borrows its arrays (the caller keeps them and the filters alive); keeps nothing
// between calls. Subclasses may give codes of 5 and above a meaning through userChain.
class VORNIX_API ChainedFilter : public Filter {
  public:
    // Logic codes; 4 and negative codes act as Or, 5 and above call userChain.
    enum : int32_t {
        Or = 0,
        And = 1,
        AndNot = 2,
        Xor = 3,
        Default = Or,
    };

    // One logic code for every filter; filters_ is null-terminated.
    ChainedFilter(Filter** filters_, int32_t logic_ = Default);
    // logicArray_[i] for filter i (the entry of the first filter is only shown by toString).
    ChainedFilter(Filter** filters_, int32_t* logicArray_);
    // Shares the arrays.
    ChainedFilter(const ChainedFilter& other) = default;
    ChainedFilter& operator=(const ChainedFilter&) = delete;
    ~ChainedFilter() override = default;

    Filter* copy() const override;
    // A new set (of maxDoc bits, none set when there are no filters); the caller deletes
    // it. Throws: ErrorRuntime (3) "User chain logic not implemented by superclass" for a
    // code of 5 and above without a userChain; the errors of the filters.
    util::BitSet* allowedDocs(index::IndexReader* reader) override;
    // "ChainedFilter: [<logic> <filter> <logic> <filter>...]".
    TCHAR* toString() const override;

  protected:
    // Folds bits (null: every document) into result with a user logic code.
    // Throws: ErrorRuntime (3) "User chain logic not implemented by superclass".
    virtual void userChain(util::BitSet* result, util::BitSet* bits, int32_t logic);
    // "OR", "AND", "ANDNOT", "XOR", "USER" for 5 and above, else the empty text. Borrowed.
    virtual const TCHAR* logicName(int32_t logic) const;

  private:
    // The logic code of filter i.
    int32_t logicOf(int32_t i) const;
    void doChain(util::BitSet* result, index::IndexReader* reader, int32_t logic, Filter* filter);

    Filter** filters;
    int32_t* logicArray;
    int32_t logic;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_CHAINEDFILTER_H
