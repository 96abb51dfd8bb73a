// The caching wrapper of a filter.
#include "vornix/search/CachingWrapperFilter.h"

#include <memory>

#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Supplies a caching base class with the sets of another filter: computeDocs fetches a set from
// the wrapped filter, and cacheOwnsBits asks that same filter who deletes it.
CachingWrapperFilter::CachingWrapperFilter(Filter* wrapped_, bool ownsWrapped_)
    : wrapped(wrapped_), ownsWrapped(ownsWrapped_) {}

// The copy made here belongs to this object alone, so ownsWrapped is true even when other only
// borrowed its filter.
CachingWrapperFilter::CachingWrapperFilter(const CachingWrapperFilter& other)
    : AbstractCachingFilter(other), wrapped(other.wrapped->copy()), ownsWrapped(true) {}

CachingWrapperFilter::~CachingWrapperFilter() {
    if (ownsWrapped) {
        releaseRef(wrapped);
    }
}

Filter* CachingWrapperFilter::copy() const {
    return new CachingWrapperFilter(*this);
}

TCHAR* CachingWrapperFilter::toString() const {
    std::unique_ptr<TCHAR[]> text(wrapped->toString());
    util::StringBuffer buffer;
    buffer.append(u"CachingWrapperFilter(");
    buffer.append(text.get());
    buffer.append(u")");
    return buffer.toString();
}

util::BitSet* CachingWrapperFilter::computeDocs(index::IndexReader* reader) {
    return wrapped->allowedDocs(reader);
}

// Answering true for a set the wrapped filter keeps would get it deleted twice.
bool CachingWrapperFilter::cacheOwnsBits(util::BitSet* set) {
    return wrapped->callerDeletesBits(set);
}

}  // namespace search
}  // namespace vornix
