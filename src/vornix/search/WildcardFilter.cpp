// The wildcard filter.
#include "vornix/search/WildcardFilter.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/FilterHelpers.h"
#include "vornix/search/WildcardTermEnum.h"
#include "vornix/util/BitSet.h"

namespace vornix {
namespace search {

// Turns a wildcard pattern into the set of documents that hold a matching term. allowedDocs walks
// the terms that WildcardTermEnum accepts and marks the documents of each in a bit set sized by
// the reader, moving one document cursor from term to term. No result is kept, so a second call
// walks the index again.
WildcardFilter::WildcardFilter(index::Term* pattern_) : pattern(pattern_) {
    pattern->addRef();
}

WildcardFilter::WildcardFilter(const WildcardFilter& other)
    : Filter(other), pattern(other.pattern) {
    pattern->addRef();
}

WildcardFilter::~WildcardFilter() {
    releaseRef(pattern);
}

Filter* WildcardFilter::copy() const {
    return new WildcardFilter(*this);
}

util::BitSet* WildcardFilter::allowedDocs(index::IndexReader* reader) {
    // The unique_ptr frees the set if the reader throws midway; release() at the end hands it to
    // the caller.
    std::unique_ptr<util::BitSet> bits(new util::BitSet(reader->maxDoc()));
    ClosingRef<WildcardTermEnum> terms(new WildcardTermEnum(reader, pattern));
    ClosingRef<index::TermDocs> docs(reader->termDocs());
    // The enumerator stands on its first accepted term from the start.
    for (index::Term* term = terms->term(false); term != nullptr; term = terms->term(false)) {
        docs->seek(term);
        markDocs(docs.get(), bits.get());
        if (!terms->next()) {
            break;
        }
    }
    return bits.release();
}

TCHAR* WildcardFilter::toString() const {
    return termFilterText(pattern, u"");
}

}  // namespace search
}  // namespace vornix
