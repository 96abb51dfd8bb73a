// What every searcher offers: top-n, sorted and collected searches, statistics, documents.
#ifndef VORNIX_SEARCH_SEARCHABLE_H
#define VORNIX_SEARCH_SEARCHABLE_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace document {
class Document;
}  // namespace document
namespace index {
class Term;
}  // namespace index
namespace search {

class Explanation;
class Filter;
class HitCollector;
class Query;
class Similarity;
class Sort;
class TopDocs;
class TopFieldDocs;

// The interface the hit list, the filters and the handle layer search through. The filter
// argument may be null everywhere. A search never changes the query it is given. One
// thread at a time.
class VORNIX_API Searchable : public debug::VornixBase {
  public:
    ~Searchable() override = default;

    // The best n matches of query in the order of sort. Caller owns the result.
    // Throws: the errors of the reader, the filter, the sort and the scorers.
    virtual TopFieldDocs* searchSorted(Query* query, Filter* filter, int32_t n, Sort* sort) = 0;
    // The best n matches by score (equal scores: lower document first). Caller owns it.
    virtual TopDocs* searchTop(Query* query, Filter* filter, int32_t n) = 0;
    // Passes every match the scorer yields (and the filter allows) to collector, whatever
    // its score.
    virtual void searchCollect(Query* query, Filter* filter, HitCollector* collector) = 0;
    virtual void close() = 0;
    // The number of documents holding term.
    virtual int32_t docFreq(index::Term* term) = 0;
    // One more than the largest document number.
    virtual int32_t maxDoc() = 0;
    // Fills document (empty) with the stored fields of document n; false when n is outside
    // the index. Throws: ErrorInvalidState (8) for a deleted document.
    virtual bool doc(int32_t n, document::Document& document) = 0;
    // query resolved to a fixpoint: query itself when nothing changes, else a new query
    // the caller owns. Intermediate forms are released; query never is.
    virtual Query* resolve(Query* query) = 0;
    // Fills result with the explanation of doc's score for query.
    virtual void explain(Query* query, int32_t doc, Explanation* result) = 0;
};

// A searchable with a similarity: the default one when the searcher is made.
class VORNIX_API Searcher : public Searchable {
  public:
    ~Searcher() override = default;

    using Searchable::doc;
    // A new document with the stored fields of document n, or null when n is outside the
    // index. Caller owns one reference.
    document::Document* doc(int32_t n);

    // Borrowed.
    Similarity* getSimilarity() const { return similarity; }
    // The searcher borrows similarity; the caller keeps it alive.
    void setSimilarity(Similarity* similarity_) { similarity = similarity_; }

  protected:
    Searcher();

  private:
    Similarity* similarity;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SEARCHABLE_H
