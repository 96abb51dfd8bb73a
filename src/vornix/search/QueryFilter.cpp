// The query filter.
#include "vornix/search/QueryFilter.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Turns the matches of a query into a bit set with one bit per document number of a reader. Each
// filter holds its own copy of the query, so copies of a filter share no query and each destructor
// releases just its own. For a call, allowedDocs runs that query through a searcher on the stack,
// and the collector writes the hits straight into the new set.
QueryFilter::QueryFilter(const Query* query_) : query(query_->copy()) {}

QueryFilter::QueryFilter(const QueryFilter& other) : Filter(other), query(other.query->copy()) {}

QueryFilter::~QueryFilter() {
    releaseRef(query);
}

Filter* QueryFilter::copy() const {
    return new QueryFilter(*this);
}

util::BitSet* QueryFilter::allowedDocs(index::IndexReader* reader) {
    // Sized by maxDoc, so that each document number has a bit; the smart pointer frees the set if
    // the search throws.
    std::unique_ptr<util::BitSet> bits(new util::BitSet(reader->maxDoc()));
    IndexSearcher searcher(reader);
    QFHitCollector collector(bits.get());
    searcher.searchCollect(query, nullptr, &collector);
    return bits.release();
}

TCHAR* QueryFilter::toString() const {
    std::unique_ptr<TCHAR[]> text(query->toString());
    util::StringBuffer buffer;
    buffer.append(u"QueryFilter(");
    buffer.append(text.get());
    buffer.append(u")");
    return buffer.toString();
}

void QueryFilter::QFHitCollector::collect(int32_t doc, double) {
    bits->set(doc);
}

}  // namespace search
}  // namespace vornix
