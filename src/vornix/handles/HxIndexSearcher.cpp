// The index searcher handle over the core index searcher.
#include "vornix/handles/HxIndexSearcher.h"

#include "vornix/document/Document.h"
#include "vornix/search/IndexSearcher.h"

using vornix::search::IndexSearcher;

namespace {

// The downcast is unchecked; it holds because both constructors give the base a core
// IndexSearcher.
IndexSearcher* indexSearcherOf(const HxSearchable& searcher) {
    return static_cast<IndexSearcher*>(searcher.coreSearchable());
}

}  // namespace

// The base is built before the reader member, so the core searcher already exists when its reader
// is fetched. Passing false makes the handle a borrower: neither it nor its copies prolong the
// reader's life.
HxIndexSearcher::HxIndexSearcher(const HxString& path)
    : HxSearcher(new IndexSearcher(path)),
      reader(HxIndexReader::fromCore(indexSearcherOf(*this)->getReader(), false)) {}

HxIndexSearcher::HxIndexSearcher(const HxIndexReader& reader_)
    : HxSearcher(new IndexSearcher(reader_.coreReader())), reader(reader_) {}

HxIndexSearcher::HxIndexSearcher(const HxIndexSearcher& other) = default;
HxIndexSearcher& HxIndexSearcher::operator=(const HxIndexSearcher& other) = default;
HxIndexSearcher::~HxIndexSearcher() = default;

void HxIndexSearcher::close() {
    indexSearcherOf(*this)->close();
}

int32_t HxIndexSearcher::maxDoc() const {
    return indexSearcherOf(*this)->maxDoc();
}

HxIndexReader HxIndexSearcher::getReader() const {
    return reader;
}

bool HxIndexSearcher::doc(int32_t n, HxDocument& document) const {
    // Has to run first, because the next line dereferences the core document.
    document.ensureCoreDocument();
    return indexSearcherOf(*this)->doc(n, *document.coreDocument());
}
