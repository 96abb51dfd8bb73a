// The ranked hit list a host pages through, with scaled scores and cached documents.
#ifndef VORNIX_SEARCH_HITS_H
#define VORNIX_SEARCH_HITS_H

#include <cstdint>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace document {
class Document;
}  // namespace document
namespace search {

class Filter;
class Query;
class Searchable;
class Sort;

// One fetched hit: its scaled score, its document number and, while cached, its loaded
// document (owned). next and prev link the cache list.
class VORNIX_API HitDoc : public debug::VornixBase {
  public:
    HitDoc(double score_, int32_t id_)
        : score(score_), id(id_), document(nullptr), next(nullptr), prev(nullptr) {}
    ~HitDoc() override;
    HitDoc(const HitDoc&) = delete;
    HitDoc& operator=(const HitDoc&) = delete;

    double score;
    int32_t id;
    document::Document* document;
    HitDoc* next;
    HitDoc* prev;
};

// The hits of one query, in rank order (score, or the sort when one is given). Fetches the
// best 100 at construction and, when a later hit is asked for, runs the search again for
// twice as many. Scores are scaled so that the first hit of each fetch scores at most 1.0.
// At most 200 loaded documents are kept, least recently used dropped first. Borrows the
// searcher, query, filter and sort: the creator keeps them alive as long as the list.
// One thread at a time.
class VORNIX_API Hits : public debug::VornixBase {
  public:
    static constexpr int32_t CacheLimit = 200;

    // filter_ and sort_ may be null. Throws: the searcher's errors of the first fetch.
    Hits(Searchable* searcher_, Query* query_, Filter* filter_, Sort* sort_);
    ~Hits() override;
    Hits(const Hits&) = delete;
    Hits& operator=(const Hits&) = delete;

    // The number of matching documents.
    int32_t length() const { return length_; }
    // Throws (all three): ErrorOutOfBounds (9) "Not a valid hit number: %d" outside
    // 0..length()-1; the searcher's errors when more hits must be fetched.
    int32_t id(int32_t n);
    double score(int32_t n);
    // The hit's stored document, borrowed: valid until it is evicted from the cache or the
    // list is destroyed. Throws: also the searcher's errors of loading it (nothing changes
    // then).
    document::Document* document(int32_t n);

  private:
    void fetchMore(int32_t min);
    HitDoc* hitAt(int32_t n);
    void unlink(HitDoc* hit);
    void pushFront(HitDoc* hit);

    Query* query;
    Searchable* searcher;
    Filter* filter;
    Sort* sort;
    int32_t length_;
    std::vector<HitDoc*> fetched;  // owned
    HitDoc* lruFirst;
    HitDoc* lruLast;
    int32_t cachedCount;
    int32_t cacheLimit;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_HITS_H
