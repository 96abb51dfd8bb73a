// The wildcard query.
#include "vornix/search/WildcardQuery.h"

#include "vornix/index/Term.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/WildcardTermEnum.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Supplies the wildcard-specific parts of a multi-term query: makeEnum gives the enumerator that
// picks the matching terms, and the rest covers copying, naming, printing and comparing. Equality
// and hash code both rest on boost and term, so a change to one needs the same change to the
// other.
const TCHAR WildcardQueryName[] = u"WildcardQuery";

}  // namespace

WildcardQuery::WildcardQuery(index::Term* term_) : MultiTermQuery(term_) {}

FilteredTermEnum* WildcardQuery::makeEnum(index::IndexReader* reader) {
    return new WildcardTermEnum(reader, term);
}

Query* WildcardQuery::copy() const {
    return new WildcardQuery(*this);
}

const TCHAR* WildcardQuery::getClassName() {
    return WildcardQueryName;
}

const TCHAR* WildcardQuery::getQueryName() const {
    return WildcardQueryName;
}

TCHAR* WildcardQuery::toString(const TCHAR* field) const {
    util::StringBuffer buffer;
    appendFieldAndText(buffer, field);
    Query::appendBoost(buffer, boost);
    return buffer.toString();
}

bool WildcardQuery::equals(const Query* other) const {
    // The class test must come before the static_cast, which is valid only for a WildcardQuery. A
    // null counts as unequal.
    if (other == nullptr || !other->instanceOf(WildcardQueryName)) {
        return false;
    }
    const WildcardQuery* that = static_cast<const WildcardQuery*>(other);
    return boost == that->boost && term->equals(that->term);
}

int32_t WildcardQuery::hashCode() const {
    return static_cast<int32_t>(Similarity::packNorm(boost)) ^ term->hashCode();
}

}  // namespace search
}  // namespace vornix
