// The searcher base: its similarity and the document-returning form of doc().
#include "vornix/search/Searchable.h"

#include "vornix/document/Document.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

Searcher::Searcher() : similarity(Similarity::defaultSimilarity()) {}

document::Document* Searcher::doc(int32_t n) {
    RefGuard<document::Document> document(new document::Document());
    if (!doc(n, *document.get())) {
        return nullptr;
    }
    return document.take();
}

}  // namespace search
}  // namespace vornix
