// The multi-searcher handle over the core multi-searcher.
#include "vornix/handles/HxMultiSearcher.h"

#include "vornix/document/Document.h"
#include "vornix/search/MultiSearcher.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

using vornix::search::MultiSearcher;
using vornix::search::Searchable;

namespace {

// A new core multi-searcher over the handles' core searchers, in order.
MultiSearcher* makeCore(const std::vector<HxSearchable*>& searchables) {
    // The core constructor gets no count, only a null-terminated array: two searchables give two
    // pointers and then null. An invalid entry throws before a core multi-searcher is made.
    std::vector<Searchable*> cores;
    cores.reserve(searchables.size() + 1);
    for (const HxSearchable* searchable : searchables) {
        // A null entry would end the core list early and silently drop the rest.
        if (searchable == nullptr || searchable->coreSearchable() == nullptr) {
            throw KavrelError(ErrorNullArgument, "searchable cannot be null");
        }
        cores.push_back(searchable->coreSearchable());
    }
    cores.push_back(nullptr);
    return new MultiSearcher(cores.data());
}

// Valid because the constructor hands the base what makeCore returns, a core MultiSearcher.
MultiSearcher* multiSearcherOf(const HxSearchable& searcher) {
    return static_cast<MultiSearcher*>(searcher.coreSearchable());
}

}  // namespace

// makeCore runs first, as the base initialiser, and rejects null entries; the loop below can
// therefore dereference each pointer unchecked.
HxMultiSearcher::HxMultiSearcher(const std::vector<HxSearchable*>& searchables_)
    : HxSearcher(makeCore(searchables_)) {
    searchables.reserve(searchables_.size());
    for (const HxSearchable* searchable : searchables_) {
        // Copies only the HxSearchable part of the handle. The reader member of an HxIndexSearcher
        // is not carried along.
        searchables.push_back(*searchable);
    }
}

HxMultiSearcher::HxMultiSearcher(const HxMultiSearcher& other) = default;
HxMultiSearcher& HxMultiSearcher::operator=(const HxMultiSearcher& other) = default;
HxMultiSearcher::~HxMultiSearcher() = default;

void HxMultiSearcher::close() {
    multiSearcherOf(*this)->close();
}

int32_t HxMultiSearcher::maxDoc() const {
    return multiSearcherOf(*this)->maxDoc();
}

int32_t HxMultiSearcher::subDoc(int32_t n) const {
    return multiSearcherOf(*this)->subDoc(n);
}

// With sub-searchers of 10 and 5 documents, global document 12 gives index 1 here and number 2
// from subDoc; 15 is past the end and still gives index 1.
int32_t HxMultiSearcher::subSearcher(int32_t n) const {
    return multiSearcherOf(*this)->subSearcher(n);
}

int32_t HxMultiSearcher::searcherIndex(int32_t n) const {
    return multiSearcherOf(*this)->searcherIndex(n);
}

bool HxMultiSearcher::doc(int32_t n, HxDocument& document) const {
    // Needed before the dereference below when the handle is empty.
    document.ensureCoreDocument();
    return multiSearcherOf(*this)->doc(n, *document.coreDocument());
}

void HxMultiSearcher::setPartial(bool partial) {
    multiSearcherOf(*this)->setPartial(partial);
}

bool HxMultiSearcher::partial() const {
    return multiSearcherOf(*this)->getPartial();
}

// Returns the list by value, so a later search does not alter what the caller already holds.
std::vector<int32_t> HxMultiSearcher::missing() const {
    return multiSearcherOf(*this)->getMissing();
}
