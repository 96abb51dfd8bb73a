// The hit list: growing fetches, score scaling, the document cache.
#include "vornix/search/Hits.h"

#include <algorithm>
#include <cstdint>

#include "vornix/document/Document.h"
#include "vornix/search/Searchable.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

[[noreturn]] void invalidHit(int32_t n) {
    util::StringBuffer text;
    text.append(u"Not a valid hit number: ");
    text.appendInt(n);
    throw KavrelError(ErrorOutOfBounds, text.getBuffer());
}

}  // namespace

HitDoc::~HitDoc() {
    releaseRef(document);
}

Hits::Hits(Searchable* searcher_, Query* query_, Filter* filter_, Sort* sort_)
    : query(query_),
      searcher(searcher_),
      filter(filter_),
      sort(sort_),
      length_(0),
      lruFirst(nullptr),
      lruLast(nullptr),
      cachedCount(0),
      cacheLimit(CacheLimit) {
    // The destructor does not run when a constructor throws, so hits already fetched are released
    // here.
    try {
        fetchMore(50);
    } catch (...) {
        for (HitDoc*& hit : fetched) {
            releaseRef(hit);
        }
        throw;
    }
}

Hits::~Hits() {
    for (HitDoc*& hit : fetched) {
        releaseRef(hit);
    }
}

// Runs the whole search again and appends only the ranks from have onward; earlier HitDocs keep
// their scores and cached documents. The first call asks for 100 hits; asking for hit 100 then
// fetches 200, and asking for hit 500 instead fetches 1000.
void Hits::fetchMore(int32_t min) {
    const int32_t have = static_cast<int32_t>(fetched.size());
    // Twice the larger, held below the int32 range for hit numbers beyond 2^30.
    const int64_t wanted = 2 * static_cast<int64_t>(std::max(min, have));
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
    RefGuard<TopDocs> top(
        sort != nullptr ? static_cast<TopDocs*>(searcher->searchSorted(query, filter, count, sort))
                        : searcher->searchTop(query, filter, count));
    length_ = top->matchCount;
    double scale = 1.0;
    // Scores are only ever scaled down: a first score of 4.0 gives a scale of 0.25, so a hit of
    // 2.0 is stored as 0.5, while a first score of 0.8 leaves all as they are.
    if (top->topHits != nullptr && length_ > 0 && top->topHitCount > 0 &&
        top->topHits[0].score > 1.0) {
        scale = 1.0 / top->topHits[0].score;
    }
    if (top->topHits != nullptr) {
        const int32_t end = std::min(top->topHitCount, length_);
        // Room is made before the loop so that push_back need not allocate, and cannot fail, while
        // a new HitDoc is not yet owned by the list.
        fetched.reserve(static_cast<size_t>(std::max(end, have)));
        for (int32_t i = have; i < end; ++i) {
            fetched.push_back(new HitDoc(top->topHits[i].score * scale, top->topHits[i].doc));
        }
    }
}

HitDoc* Hits::hitAt(int32_t n) {
    // As unsigned, a negative number becomes a very large one (-1 turns into 4294967295), so one
    // comparison rejects both ends of the range.
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(length_)) {
        invalidHit(n);
    }
    if (static_cast<size_t>(n) >= fetched.size()) {
        fetchMore(n);
        // The index may have fewer hits than it reported before; never read past them.
        if (static_cast<size_t>(n) >= fetched.size()) {
            invalidHit(n);
        }
    }
    return fetched[static_cast<size_t>(n)];
}

int32_t Hits::id(int32_t n) {
    return hitAt(n)->id;
}

double Hits::score(int32_t n) {
    return hitAt(n)->score;
}

// The hit must be in the cache list. A missing neighbour means it is at an end, so lruFirst or
// lruLast moves instead.
void Hits::unlink(HitDoc* hit) {
    if (hit->prev != nullptr) {
        hit->prev->next = hit->next;
    } else {
        lruFirst = hit->next;
    }
    if (hit->next != nullptr) {
        hit->next->prev = hit->prev;
    } else {
        lruLast = hit->prev;
    }
    hit->next = nullptr;
    hit->prev = nullptr;
    --cachedCount;
}

void Hits::pushFront(HitDoc* hit) {
    hit->prev = nullptr;
    hit->next = lruFirst;
    if (lruFirst != nullptr) {
        lruFirst->prev = hit;
    } else {
        lruLast = hit;
    }
    lruFirst = hit;
    ++cachedCount;
}

document::Document* Hits::document(int32_t n) {
    HitDoc* hit = hitAt(n);
    // Loaded before the cache list changes, so a failed load leaves the list as it was.
    RefGuard<document::Document> loaded;
    // A null document marks a hit that is not in the cache list. One that has its document is
    // unlinked first, so that pushFront() makes it the most recent without listing it twice.
    if (hit->document == nullptr) {
        loaded.reset(new document::Document());
        searcher->doc(hit->id, *loaded.get());
    } else {
        unlink(hit);
    }
    pushFront(hit);
    // Passed when the 201st document comes in. The hit just added is at the front, so the entry
    // dropped from the back is a different one.
    if (cachedCount > cacheLimit) {
        HitDoc* oldest = lruLast;
        unlink(oldest);
        releaseRef(oldest->document);
    }
    if (loaded.get() != nullptr) {
        hit->document = loaded.take();
    }
    return hit->document;
}

}  // namespace search
}  // namespace vornix
