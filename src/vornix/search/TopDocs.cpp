// Result records of top-n and sorted searches.
#include "vornix/search/TopDocs.h"

#include <cstddef>

#include "vornix/search/FieldDoc.h"
#include "vornix/search/Sort.h"

namespace vornix {
namespace search {

// Holds search results and frees them together: the base owns the plain hits, and the sorted
// variant adds the records and sort fields they came from.
TopDocs::TopDocs(int32_t matchCount_, ScoredDoc* topHits_, int32_t topHitCount_)
    : matchCount(matchCount_), topHits(topHits_), topHitCount(topHitCount_) {}

TopDocs::~TopDocs() {
    delete[] topHits;
}

namespace {

// Runs while the base is being constructed, before the sortedDocs member is set, so it works on
// the constructor's argument. The first count entries must not be null.
ScoredDoc* copyHits(FieldDoc** docs, int32_t count) {
    if (docs == nullptr) {
        return nullptr;
    }
    ScoredDoc* hits = new ScoredDoc[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i) {
        hits[i].doc = docs[i]->doc;
        hits[i].score = docs[i]->score;
    }
    return hits;
}

}  // namespace

TopFieldDocs::TopFieldDocs(int32_t matchCount_, FieldDoc** sortedDocs_, int32_t topHitCount_,
                           SortField** sortFields_)
    : TopDocs(matchCount_, copyHits(sortedDocs_, topHitCount_), topHitCount_),
      sortFields(sortFields_),
      sortedDocs(sortedDocs_) {}

// The sort fields end at a null entry, while the records are counted by topHitCount. That count is
// still valid here, because the base destructor runs afterwards.
TopFieldDocs::~TopFieldDocs() {
    if (sortFields != nullptr) {
        for (SortField** field = sortFields; *field != nullptr; ++field) {
            releaseRef(*field);
        }
        delete[] sortFields;
    }
    if (sortedDocs != nullptr) {
        for (int32_t i = 0; i < topHitCount; ++i) {
            releaseRef(sortedDocs[i]);
        }
        delete[] sortedDocs;
    }
}

}  // namespace search
}  // namespace vornix
