// The searcher handle: the searches every searcher handle offers.
#ifndef VORNIX_HANDLES_HXSEARCHER_H
#define VORNIX_HANDLES_HXSEARCHER_H

#include "vornix/handles/HxFilter.h"
#include "vornix/handles/HxHits.h"
#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxSearchable.h"
#include "vornix/handles/HxSort.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Searcher;
}  // namespace search
}  // namespace vornix

// A searchable that runs queries into hit lists. The concrete searchers build the core
// searcher; copies share it. Used from one thread at a time.
class VORNIX_API HxSearcher : public HxSearchable {
  public:
    // A handle without a core searcher: its searches throw ErrorNullArgument.
    HxSearcher();
    HxSearcher(const HxSearcher& other);
    HxSearcher& operator=(const HxSearcher& other);
    ~HxSearcher() override;

    // The hits of `query` by score. Throws the errors of HxHits.
    HxHits search(const HxQuery& query) const;
    HxHits search(const HxQuery& query, const HxFilter& filter) const;
    // The hits of `query` in the order of `sort`.
    HxHits search(const HxQuery& query, const HxSort& sort) const;
    HxHits search(const HxQuery& query, const HxFilter& filter, const HxSort& sort) const;

  protected:
    // A handle owning `core` (the caller's reference is handed over).
    explicit HxSearcher(vornix::search::Searcher* core);

  private:
    // The filter of the searches that restrict nothing.
    static HxFilter noFilter();
};

#endif  // VORNIX_HANDLES_HXSEARCHER_H
