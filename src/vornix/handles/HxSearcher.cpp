// The searcher handle: searches into hit lists.
#include "vornix/handles/HxSearcher.h"

#include "vornix/search/Searchable.h"

// Turns the search overloads into HxHits objects built from this handle, the query, a filter and,
// when given, a sort. The overloads without a filter argument pass the default-made one from
// noFilter. The handle keeps no results itself, so each call builds a new HxHits.
HxSearcher::HxSearcher() : HxSearchable(nullptr) {}

HxSearcher::HxSearcher(vornix::search::Searcher* core) : HxSearchable(core) {}

HxSearcher::HxSearcher(const HxSearcher& other) = default;
HxSearcher& HxSearcher::operator=(const HxSearcher& other) = default;
HxSearcher::~HxSearcher() = default;

HxFilter HxSearcher::noFilter() {
    return HxFilter();
}

HxHits HxSearcher::search(const HxQuery& query) const {
    return HxHits(*this, query, noFilter());
}

HxHits HxSearcher::search(const HxQuery& query, const HxFilter& filter) const {
    return HxHits(*this, query, filter);
}

HxHits HxSearcher::search(const HxQuery& query, const HxSort& sort) const {
    return HxHits(*this, query, noFilter(), sort);
}

HxHits HxSearcher::search(const HxQuery& query, const HxFilter& filter, const HxSort& sort) const {
    return HxHits(*this, query, filter, sort);
}
