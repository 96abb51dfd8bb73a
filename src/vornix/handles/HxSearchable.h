// The searchable handle: the base of every searcher handle.
#ifndef VORNIX_HANDLES_HXSEARCHABLE_H
#define VORNIX_HANDLES_HXSEARCHABLE_H

#include "vornix/handles/HxSharedData.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Searchable;
}  // namespace search
}  // namespace vornix

// The shared record of the searcher handles.
class VORNIX_API HxSearchablePrivate : public HxSharedData {
  public:
    HxSearchablePrivate();
    // Shares the core searcher (one more reference when the record owns it).
    HxSearchablePrivate(const HxSearchablePrivate& other);
    HxSearchablePrivate& operator=(const HxSearchablePrivate&) = delete;
    ~HxSearchablePrivate();

    vornix::search::Searchable* core;
    bool deleteCore;
};

// Something that can be searched: one index or several. Made only as one of the searcher
// handles; copies share the core searcher. Used from one thread at a time.
class VORNIX_API HxSearchable {
  public:
    HxSearchable(const HxSearchable& other);
    HxSearchable& operator=(const HxSearchable& other);
    virtual ~HxSearchable();

    // The core searcher, or null; the record keeps its reference.
    vornix::search::Searchable* coreSearchable() const;

  protected:
    // A handle owning `core` (the caller's reference is handed over), or one without a
    // core searcher for null.
    explicit HxSearchable(vornix::search::Searchable* core);

    HxSharedDataPointer<HxSearchablePrivate> priv;
};

#endif  // VORNIX_HANDLES_HXSEARCHABLE_H
