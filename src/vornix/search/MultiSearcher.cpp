// The multi-searcher: delegated searches merged over end-to-end document numbers.
#include "vornix/search/MultiSearcher.h"

#include <memory>

#include "vornix/index/MultiReader.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/FieldDocSortedHitQueue.h"
#include "vornix/search/HitQueue.h"
#include "vornix/search/Query.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

namespace {

// Runs one search over several sub-searchers and merges the answers into one document numbering.
// The constructor adds up the maxDoc() values into starts; searches add starts[i] to document
// numbers on the way out, while doc() and explain() find the sub-searcher and subtract its start
// on the way in. The three searches clear missing first and let passOver() decide whether a failed
// sub-searcher is skipped or the error thrown on. close() nulls the pointers but keeps the starts,
// so a later call that reaches searchableAt() throws ErrorIllegalState while number mapping still
// works.
void releaseFields(SortField** fields) {
    if (fields == nullptr) {
        return;
    }
    // A null entry ends the array; the loop gives up one reference per criterion before the array
    // itself goes.
    for (SortField** field = fields; *field != nullptr; ++field) {
        releaseRef(*field);
    }
    delete[] fields;
}

}  // namespace

MultiSearcher::MultiSearcher(Searchable** searchables_)
    : searchables(nullptr), searchableCount(0), starts(nullptr), maxDocTotal(0) {
    int32_t count = 0;
    while (searchables_ != nullptr && searchables_[count] != nullptr) {
        ++count;
    }
    // Smart pointers hold both arrays until the end because maxDoc() may throw, and the destructor
    // does not run for a constructor that throws. The extra zeroed slot ends the list with null.
    std::unique_ptr<Searchable*[]> held(new Searchable*[static_cast<size_t>(count) + 1]());
    std::unique_ptr<int32_t[]> offsets(new int32_t[static_cast<size_t>(count) + 1]());
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        held[static_cast<size_t>(i)] = searchables_[i];
        // With maxDoc() values 10, 0 and 5 the starts become 0, 10, 10, and the closing entry is
        // 15.
        offsets[static_cast<size_t>(i)] = total;
        total += searchables_[i]->maxDoc();
    }
    offsets[static_cast<size_t>(count)] = total;
    searchables = held.release();
    searchableCount = count;
    starts = offsets.release();
    maxDocTotal = total;
}

MultiSearcher::~MultiSearcher() {
    delete[] searchables;
    delete[] starts;
}

Searchable* MultiSearcher::searchableAt(int32_t i) const {
    Searchable* searchable = searchables[i];
    if (searchable == nullptr) {
        throw KavrelError(ErrorIllegalState, "the multi-searcher is closed");
    }
    return searchable;
}

bool MultiSearcher::passOver(int32_t i, const KavrelError& error) {
    // Partial mode forgives ErrorIo alone; a closed searcher or a bad argument still reaches the
    // caller.
    if (!partial || error.number() != ErrorIo) {
        return false;
    }
    missing.push_back(i);
    return true;
}

int32_t MultiSearcher::subSearcher(int32_t n) const {
    return index::MultiReader::readerIndex(n, starts, searchableCount);
}

int32_t MultiSearcher::subDoc(int32_t n) const {
    return n - starts[subSearcher(n)];
}

int32_t MultiSearcher::searcherIndex(int32_t n) const {
    return subSearcher(n);
}

TopDocs* MultiSearcher::searchTop(Query* query, Filter* filter, int32_t n) {
    HitQueue queue(n);
    int32_t matchCount = 0;
    missing.clear();
    for (int32_t i = 0; i < searchableCount; ++i) {
        RefGuard<TopDocs> sub;
        try {
            // Each sub-searcher is asked for the full n, since all of the best n may lie in a
            // single one.
            sub.reset(searchableAt(i)->searchTop(query, filter, n));
        } catch (const KavrelError& error) {
            if (passOver(i, error)) {
                continue;
            }
            throw;
        }
        matchCount += sub->matchCount;
        for (int32_t j = 0; j < sub->topHitCount; ++j) {
            ScoredDoc hit = sub->topHits[j];
            // The shift comes before the offer because the queue settles equal scores by global
            // document number.
            hit.doc += starts[i];
            // A sub-result arrives best first: once one is refused, the rest would be too.
            if (!queue.offer(hit)) {
                break;
            }
        }
    }
    const int32_t k = queue.size();
    std::unique_ptr<ScoredDoc[]> hits(new ScoredDoc[static_cast<size_t>(k)]);
    // The queue gives up its worst hit first, so filling from the back leaves the best at index 0.
    for (int32_t i = k - 1; i >= 0; --i) {
        hits[static_cast<size_t>(i)] = queue.pop();
    }
    return new TopDocs(matchCount, hits.release(), k);
}

TopFieldDocs* MultiSearcher::searchSorted(Query* query, Filter* filter, int32_t n, Sort* sort) {
    std::unique_ptr<FieldDocSortedHitQueue> queue;
    // How telling the criteria taken so far are: 0 none yet, 1 from an empty index, 2 from
    // an index with documents but no hits, 3 from one with hits.
    int32_t fieldsRank = 0;
    int32_t matchCount = 0;
    missing.clear();
    for (int32_t i = 0; i < searchableCount; ++i) {
        RefGuard<TopFieldDocs> sub;
        try {
            sub.reset(searchableAt(i)->searchSorted(query, filter, n, sort));
        } catch (const KavrelError& error) {
            if (passOver(i, error)) {
                continue;
            }
            throw;
        }
        // The queue is made at the first answer, so a null queue after the loop means that nobody
        // answered.
        if (queue == nullptr) {
            queue.reset(new FieldDocSortedHitQueue(nullptr, n));
        }
        // Because the comparison is strict, criteria of rank 3 are never replaced, so they stay
        // fixed once taken from a sub-result with hits. An empty index, one without hits and one
        // with hits, in that order, give ranks 1, 2 and 3, and each replaces the one before.
        const int32_t rank = sub->topHitCount > 0 ? 3 : searchableAt(i)->maxDoc() > 0 ? 2 : 1;
        if (sub->sortFields != nullptr && rank > fieldsRank) {
            // The criteria as the first sub-searcher with hits resolved them, else the first
            // with documents: an empty index guesses an automatic criterion from no terms.
            SortField** replaced = queue->getFields();
            // The queue lets go of the old criteria before they are released, so it never points
            // at freed ones. The new array then moves from sub to the queue, and nulling sub's
            // pointer leaves it one owner.
            queue->setSortFields(nullptr);
            releaseFields(replaced);
            queue->setSortFields(sub->sortFields);
            sub->sortFields = nullptr;
            fieldsRank = rank;
        }
        matchCount += sub->matchCount;
        for (int32_t j = 0; j < sub->topHitCount && sub->sortedDocs != nullptr; ++j) {
            FieldDoc* record = sub->sortedDocs[j];
            record->doc += starts[i];
            // A refused record stays in sub's array and goes away with it; the later ones sort no
            // better, so the loop stops.
            if (!queue->insert(record)) {
                break;
            }
            // Accepted: the queue owns the record now.
            sub->sortedDocs[j] = nullptr;
        }
    }
    // Reached with no sub-searchers, or when partial mode passed over all of them.
    if (queue == nullptr) {
        return new TopFieldDocs(0, nullptr, 0, nullptr);
    }
    const int32_t k = queue->size();
    std::unique_ptr<FieldDoc*[]> docs(new FieldDoc*[static_cast<size_t>(k)]());
    for (int32_t i = k - 1; i >= 0; --i) {
        docs[static_cast<size_t>(i)] = queue->pop();
    }
    SortField** fields = queue->getFields();
    // Detaching the criteria hands them to the result instead of leaving them with the dying
    // queue.
    queue->setSortFields(nullptr);
    return new TopFieldDocs(matchCount, docs.release(), k, fields);
}

void MultiSearcher::searchCollect(Query* query, Filter* filter, HitCollector* collector) {
    missing.clear();
    for (int32_t i = 0; i < searchableCount; ++i) {
        // The wrapper lives for one pass only. Hits it forwarded before an ErrorIo are not taken
        // back, so a sub-searcher listed in missing may still have contributed some.
        MultiHitCollector shifted(collector, starts[i]);
        try {
            searchableAt(i)->searchCollect(query, filter, &shifted);
        } catch (const KavrelError& error) {
            if (!passOver(i, error)) {
                throw;
            }
        }
    }
}

void MultiSearcher::close() {
    for (int32_t i = 0; i < searchableCount; ++i) {
        if (searchables[i] != nullptr) {
            Searchable* closing = searchables[i];
            // The entry is cleared before the call, so if close() throws, a second call skips this
            // sub-searcher and goes on with the rest.
            searchables[i] = nullptr;
            closing->close();
        }
    }
}

int32_t MultiSearcher::docFreq(index::Term* term) {
    int32_t total = 0;
    for (int32_t i = 0; i < searchableCount; ++i) {
        // Partial mode does not apply here: an ErrorIo from any sub-searcher ends the count.
        total += searchableAt(i)->docFreq(term);
    }
    return total;
}

int32_t MultiSearcher::maxDoc() {
    return maxDocTotal;
}

bool MultiSearcher::doc(int32_t n, document::Document& document) {
    const int32_t i = subSearcher(n);
    // The index is negative when there are no sub-searchers to hold the document.
    if (i < 0) {
        return false;
    }
    return searchableAt(i)->doc(n - starts[i], document);
}

Query* MultiSearcher::resolve(Query* query) {
    std::unique_ptr<Query*[]> resolved(new Query*[static_cast<size_t>(searchableCount) + 1]());
    struct Release {
        Query** forms;
        int32_t count;
        Query* original;
        ~Release() {
            for (int32_t i = 0; i < count; ++i) {
                // A sub-searcher may hand back the caller's own query, which is not ours to
                // release.
                if (forms[i] != original) {
                    releaseRef(forms[i]);
                }
            }
        }
    } release{resolved.get(), 0, query};
    for (int32_t i = 0; i < searchableCount; ++i) {
        resolved[static_cast<size_t>(i)] = searchableAt(i)->resolve(query);
        // The count grows only after resolve() returns, so a throw releases just the entries
        // already filled.
        release.count = i + 1;
    }
    // The combined query is built before release runs its destructor, and that runs while the
    // resolved array still exists, since it was declared later.
    return query->combine(resolved.get());
}

void MultiSearcher::explain(Query* query, int32_t doc, Explanation* result) {
    const int32_t i = subSearcher(doc);
    if (i < 0) {
        throw KavrelError(ErrorIllegalArgument, "the multi-searcher has no sub-searchers");
    }
    searchableAt(i)->explain(query, doc - starts[i], result);
}

void MultiHitCollector::collect(int32_t doc, double score) {
    // With start 10, local document 3 reaches the target as 13.
    target->collect(doc + start, score);
}

}  // namespace search
}  // namespace vornix
