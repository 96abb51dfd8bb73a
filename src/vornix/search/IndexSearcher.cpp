// The searcher over one reader: top-n, sorted and collected searches, explanations.
#include "vornix/search/IndexSearcher.h"

#include <memory>

#include "vornix/document/Document.h"
#include "vornix/index/IndexReader.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/FieldSortedHitQueue.h"
#include "vornix/search/Filter.h"
#include "vornix/search/HitQueue.h"
#include "vornix/search/Query.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

namespace {

// The prepared weight of one search and its resolved query, released together.
class WeightHolder {
  public:
    // When prepareWeight() throws, the holder was never built, so its destructor does not ask the
    // query to release a weight.
    WeightHolder(Query* query_, Searcher* searcher)
        : query(query_), weight(query_->prepareWeight(searcher)) {}
    ~WeightHolder() { query->releaseWeight(weight); }
    WeightHolder(const WeightHolder&) = delete;
    WeightHolder& operator=(const WeightHolder&) = delete;

    Weight* get() const { return weight; }

  private:
    Query* query;
    Weight* weight;
};

// The filter's set for one search, deleted afterwards when the filter says so.
class AllowedDocs {
  public:
    // A null filter gives a null set, which the collectors take as no restriction.
    AllowedDocs(Filter* filter_, index::IndexReader* reader)
        : filter(filter_), bits(filter_ != nullptr ? filter_->allowedDocs(reader) : nullptr) {}
    ~AllowedDocs() {
        // The filter is asked at the end of the search, so it must live at least as long as this
        // holder.
        if (bits != nullptr && filter->callerDeletesBits(bits)) {
            delete bits;
        }
    }
    AllowedDocs(const AllowedDocs&) = delete;
    AllowedDocs& operator=(const AllowedDocs&) = delete;

    util::BitSet* get() const { return bits; }

  private:
    Filter* filter;
    util::BitSet* bits;
};

void checkQuery(const Query* query) {
    if (query == nullptr) {
        throw KavrelError(ErrorNullArgument, "No query given to search");
    }
}

// Zero is accepted: the search then still counts its matches but returns no hits.
void checkCount(int32_t n) {
    if (n < 0) {
        throw KavrelError(ErrorIllegalArgument, "Number of hits wanted must not be negative");
    }
}

}  // namespace

IndexSearcher::IndexSearcher(const std::u16string& path)
    : reader(index::IndexReader::open(path)), ownsReader(true) {}

IndexSearcher::IndexSearcher(store::Directory* directory)
    : reader(index::IndexReader::open(directory)), ownsReader(true) {}

// A reader passed in is borrowed: neither close() nor the destructor touches it, so the searcher
// stays usable after close().
IndexSearcher::IndexSearcher(index::IndexReader* reader_) : reader(reader_), ownsReader(false) {}

IndexSearcher::~IndexSearcher() {
    if (ownsReader) {
        releaseRef(reader);
    }
}

index::IndexReader* IndexSearcher::openReader() const {
    if (reader == nullptr) {
        throw KavrelError(ErrorIllegalState, "IndexSearcher is closed");
    }
    return reader;
}

TopDocs* IndexSearcher::searchTop(Query* query, Filter* filter, int32_t n) {
    checkQuery(query);
    checkCount(n);
    index::IndexReader* in = openReader();
    // Declared before the scorer, so that when an exception leaves the method the scorer is
    // released first and the weight after it.
    WeightHolder weight(query, this);
    RefGuard<Scorer> scorer(weight.get()->makeScorer(in));
    // No scorer means nothing can match, so the result is empty and the filter is not asked for
    // its set.
    if (scorer.get() == nullptr) {
        return new TopDocs(0, nullptr, 0);
    }
    AllowedDocs bits(filter, in);
    HitQueue queue(n);
    int32_t matchCounter = 0;
    SimpleTopDocsCollector collector(bits.get(), &queue, n, &matchCounter, 0.0);
    scorer->scoreAll(&collector);
    scorer.reset();
    int32_t k = queue.size();
    std::unique_ptr<ScoredDoc[]> hits(new ScoredDoc[static_cast<size_t>(k)]);
    // pop() gives the least entry first, so the array is filled from the back to put the best hit
    // at index 0. Scores 1, 2 and 3 come out in that order and land in slots 2, 1 and 0.
    for (int32_t i = k - 1; i >= 0; --i) {
        hits[static_cast<size_t>(i)] = queue.pop();
    }
    return new TopDocs(matchCounter, hits.release(), k);
}

TopFieldDocs* IndexSearcher::searchSorted(Query* query, Filter* filter, int32_t n, Sort* sort) {
    checkQuery(query);
    checkCount(n);
    index::IndexReader* in = openReader();
    WeightHolder weight(query, this);
    RefGuard<Scorer> scorer(weight.get()->makeScorer(in));
    if (scorer.get() == nullptr) {
        return new TopFieldDocs(0, nullptr, 0, nullptr);
    }
    AllowedDocs bits(filter, in);
    Sort* criteria = sort != nullptr ? sort : Sort::relevanceSort();
    FieldSortedHitQueue queue(in, criteria->getSort(), n);
    int32_t matchCounter = 0;
    SortedTopDocsCollector collector(bits.get(), &queue, n, &matchCounter);
    scorer->scoreAll(&collector);
    scorer.reset();
    const int32_t k = queue.size();
    // The trailing () sets all slots to null, so the catch block, which goes over all k of them,
    // never reads an indeterminate pointer when the loop stops early.
    std::unique_ptr<FieldDoc*[]> docs(new FieldDoc*[static_cast<size_t>(k)]());
    try {
        for (int32_t i = k - 1; i >= 0; --i) {
            docs[static_cast<size_t>(i)] = queue.pop();
            // Done while the queue is still alive, since the queue itself fills in the values the
            // document was sorted by.
            queue.fillSortValues(docs[static_cast<size_t>(i)]);
        }
    } catch (...) {
        for (int32_t i = 0; i < k; ++i) {
            releaseRef(docs[static_cast<size_t>(i)]);
        }
        throw;
    }
    return new TopFieldDocs(matchCounter, docs.release(), k, queue.takeFields());
}

// Passes hits straight to the caller's collector, with no counting, ranking or test for a positive
// score here. The wrapper is made only when there is a filter set, and it lives until scoring ends
// because the scorer gets just a raw pointer.
void IndexSearcher::searchCollect(Query* query, Filter* filter, HitCollector* collector) {
    checkQuery(query);
    if (collector == nullptr) {
        throw KavrelError(ErrorNullArgument, "No collector given to search");
    }
    index::IndexReader* in = openReader();
    AllowedDocs bits(filter, in);
    std::unique_ptr<SimpleFilteredCollector> filtered;
    if (bits.get() != nullptr) {
        filtered.reset(new SimpleFilteredCollector(bits.get(), collector));
    }
    WeightHolder weight(query, this);
    RefGuard<Scorer> scorer(weight.get()->makeScorer(in));
    if (scorer.get() != nullptr) {
        scorer->scoreAll(filtered != nullptr ? filtered.get() : collector);
    }
}

void IndexSearcher::close() {
    // A second call finds a null reader and does nothing. After the first, openReader() throws for
    // each later search or lookup.
    if (ownsReader && reader != nullptr) {
        // Forget the reader even when closing it fails: it is not usable afterwards.
        RefGuard<index::IndexReader> closing(reader);
        reader = nullptr;
        closing->close();
    }
}

int32_t IndexSearcher::docFreq(index::Term* term) {
    return openReader()->docFreq(term);
}

int32_t IndexSearcher::maxDoc() {
    return openReader()->maxDoc();
}

bool IndexSearcher::doc(int32_t n, document::Document& document) {
    return openReader()->document(n, document);
}

// Resolves again and again until a query returns itself. If the query gives A, A gives B and B
// gives B, then A is released once B has been resolved, and B is returned. The caller's own query
// is never released here and is itself the result when it has nothing to resolve.
Query* IndexSearcher::resolve(Query* query) {
    checkQuery(query);
    index::IndexReader* in = openReader();
    Query* last = query;
    Query* next = nullptr;
    try {
        next = last->resolve(in);
        while (next != last) {
            if (last != query) {
                releaseRef(last);
            }
            last = next;
            next = last->resolve(in);
        }
    } catch (...) {
        // Only an intermediate query is released on failure; the one passed in stays with the
        // caller.
        if (last != query) {
            releaseRef(last);
        }
        throw;
    }
    return last;
}

void IndexSearcher::explain(Query* query, int32_t doc, Explanation* result) {
    checkQuery(query);
    if (result == nullptr) {
        throw KavrelError(ErrorNullArgument, "No explanation given to fill");
    }
    index::IndexReader* in = openReader();
    // The weight is prepared with this searcher just as for a search, so the explanation starts
    // from the same kind of weight.
    WeightHolder weight(query, this);
    weight.get()->explain(in, doc, result);
}

SimpleTopDocsCollector::SimpleTopDocsCollector(util::BitSet* allowed_, HitQueue* queue_,
                                               int32_t wanted_, int32_t* matchCounter_,
                                               double scoreFloor_)
    : allowed(allowed_),
      queue(queue_),
      wanted(wanted_),
      matchCounter(matchCounter_),
      scoreFloor(scoreFloor_) {}

void SimpleTopDocsCollector::collect(int32_t doc, double score) {
    // Written as a negation so that a NaN score is refused along with zero and negative ones.
    // Refused documents do not count as matches.
    if (!(score > 0.0) || (allowed != nullptr && !allowed->get(doc))) {
        return;
    }
    ++*matchCounter;
    // Spares the heap a document that cannot enter. With 2 wanted and scores 5, 3, 2, the floor
    // becomes 5, then 3, and the 2 is counted but not offered. A score equal to the floor is still
    // offered, because the document number then decides. A floor of -1.0 turns the shortcut off.
    if (queue->size() < wanted || scoreFloor == -1.0 || score >= scoreFloor) {
        queue->offer(ScoredDoc{doc, score});
        // An empty queue (nothing wanted) has no floor to track.
        if (scoreFloor != -1.0 && queue->size() > 0) {
            scoreFloor = queue->top().score;
        }
    }
}

void SortedTopDocsCollector::collect(int32_t doc, double score) {
    if (!(score > 0.0) || (allowed != nullptr && !allowed->get(doc))) {
        return;
    }
    ++*matchCounter;
    FieldDoc* fieldDoc = new FieldDoc(doc, score);
    // A false result means the queue did not keep the document, so it is released here.
    if (!queue->insert(fieldDoc)) {
        releaseRef(fieldDoc);
    }
}

void SimpleFilteredCollector::collect(int32_t doc, double score) {
    // The set is read without a null test: this collector is created only when the filter gave
    // one.
    if (allowed->get(doc)) {
        target->collect(doc, score);
    }
}

}  // namespace search
}  // namespace vornix
