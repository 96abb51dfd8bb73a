// The index searcher: top-n selection, counting, filters, collection, closing; the hit queue.
#include "vornix/search/IndexSearcher.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "support/TestSeed.h"
#include "vornix/document/Document.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Filter.h"
#include "vornix/search/HitQueue.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::newTermQuery;
using testsupport::SearchIndex;

TEST(HitQueueTest, KeepsTheBestAndBreaksTiesByLowerDocument) {
    HitQueue queue(3);
    // Offers below capacity are taken whatever their score, so these three fill the queue. The top
    // is then document 5, the worst entry: it shares score 1.0 with document 2 but has the higher
    // number.
    EXPECT_TRUE(queue.offer({5, 1.0}));
    EXPECT_TRUE(queue.offer({2, 1.0}));
    EXPECT_TRUE(queue.offer({9, 3.0}));
    // Full: an equal score with a higher document is refused, a lower one replaces the top.
    EXPECT_FALSE(queue.offer({7, 1.0}));
    EXPECT_TRUE(queue.offer({1, 1.0}));
    // The score decides before the number: document 0 is the lowest yet, but 0.5 is below both
    // kept scores of 1.0.
    EXPECT_FALSE(queue.offer({0, 0.5}));
    EXPECT_EQ(3, queue.size());
    // Popping hands out the worst entry first. Documents 1 and 2 tie at 1.0, so the higher number
    // leaves first and the best hit, 9, comes last.
    EXPECT_EQ(2, queue.pop().doc);
    EXPECT_EQ(1, queue.pop().doc);
    EXPECT_EQ(9, queue.pop().doc);
    EXPECT_EQ(0, queue.size());
}

TEST(HitQueueTest, OrdersARandomStreamLikeASort) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    std::vector<ScoredDoc> all;
    HitQueue queue(17);
    for (int32_t d = 0; d < 500; ++d) {
        // With 500 documents and only 40 possible scores, equal scores are certain, so the tie
        // rule is exercised as well as the score order.
        ScoredDoc sd{d, static_cast<double>(random() % 40)};
        all.push_back(sd);
        queue.offer(sd);
    }
    // Documents were appended in ascending order, so a stable sort on the score alone leaves equal
    // scores with the lower document first, which is the queue's own tie rule.
    std::stable_sort(all.begin(), all.end(),
                     [](const ScoredDoc& a, const ScoredDoc& b) { return a.score > b.score; });
    std::vector<ScoredDoc> best(17);
    // The queue gives up its worst entry first, so the array is filled from the back: the first
    // pop goes to index 16 and the last, the best hit, to index 0.
    for (int32_t i = 16; i >= 0; --i) {
        best[static_cast<size_t>(i)] = queue.pop();
    }
    for (size_t i = 0; i < best.size(); ++i) {
        EXPECT_EQ(all[i].doc, best[i].doc) << i;
        EXPECT_EQ(all[i].score, best[i].score) << i;
    }
}

TEST(HitQueueTest, RefusesAccessToAnEmptyQueueAndPushIntoAFullOne) {
    HitQueue queue(1);
    VORNIX_EXPECT_ERROR(queue.top(), ErrorOutOfBounds, "Attempted to access empty hitqueue::top");
    // pop reports the same text as top on an empty queue, so the message names top in both cases.
    VORNIX_EXPECT_ERROR(queue.pop(), ErrorOutOfBounds, "Attempted to access empty hitqueue::top");
    queue.push({1, 1.0});
    // Unlike offer, which refuses or replaces, push never evicts: with capacity 1 the second push
    // is an error although its score is better.
    VORNIX_EXPECT_ERROR(queue.push({2, 2.0}), ErrorOutOfBounds, "add is out of bounds");
    // Capacity 0 is legal. offer must then refuse at once, since there is no top entry to compare
    // with.
    HitQueue none(0);
    EXPECT_FALSE(none.offer({1, 1.0}));
}

// Documents 0 to 5 hold "a" once in two tokens, so every match scores the same.
std::vector<std::string> equalDocs() {
    // Documents 1 and 4 lack "a", so a search for it matches 0, 2, 3 and 5, the four hits that the
    // tests below count on.
    return {"a b", "c d", "a e", "a f", "g h", "a i"};
}

TEST(IndexSearcherTop, EqualScoresComeLowerDocumentFirstAndNLimitsTheHits) {
    SearchIndex index(equalDocs(), {2, 4});
    RefGuard<TermQuery> query(newTermQuery(u"body", u"a"));
    RefGuard<TopDocs> all(index.searcher->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(4, all->matchCount);
    ASSERT_EQ(4, all->topHitCount);
    const int32_t expected[] = {0, 2, 3, 5};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], all->topHits[i].doc);
        // The scores are compared exactly: only if they are equal is the ascending order above the
        // work of the tie rule.
        EXPECT_EQ(all->topHits[0].score, all->topHits[i].score);
    }
    // A limit of 1 cuts the hits but not the count: matchCount stays 4, and the tie is won by
    // document 0.
    RefGuard<TopDocs> one(index.searcher->searchTop(query.get(), nullptr, 1));
    EXPECT_EQ(4, one->matchCount);
    ASSERT_EQ(1, one->topHitCount);
    EXPECT_EQ(0, one->topHits[0].doc);
}

TEST(IndexSearcherTop, NoHitsWantedStillCountsEveryMatch) {
    SearchIndex index(equalDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"a"));
    // Zero is a valid limit, in contrast to the negative one refused in the next test.
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 0));
    EXPECT_EQ(4, top->matchCount);
    EXPECT_EQ(0, top->topHitCount);
}

TEST(IndexSearcherTop, RefusesANegativeHitCount) {
    SearchIndex index(equalDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"a"));
    VORNIX_EXPECT_ERROR(index.searcher->searchTop(query.get(), nullptr, -1), ErrorIllegalArgument,
                        nullptr);
}

// Allows the documents of a fixed list; counts how often its sets are handed out and,
// when it keeps them, gives out the same set each time.
class ListFilter : public Filter {
  public:
    ListFilter(std::vector<int32_t> allowed_, bool keepsBits_)
        : allowed(std::move(allowed_)), keepsBits(keepsBits_), kept(nullptr) {}
    // Frees only a set that this filter kept. Without keepsBits the pointer stays null, because
    // those sets belong to the caller.
    ~ListFilter() override { delete kept; }
    // The copy gets the list and the mode but not the kept set. Sharing that pointer would make
    // both destructors delete it.
    Filter* copy() const override { return new ListFilter(allowed, keepsBits); }
    util::BitSet* allowedDocs(index::IndexReader* reader) override {
        // Counted before the early return, so handing out the kept set again counts too.
        ++calls;
        if (keepsBits && kept != nullptr) {
            return kept;
        }
        // The set has one bit per document number of the reader, so the listed numbers must be
        // below maxDoc.
        util::BitSet* bits = new util::BitSet(reader->maxDoc());
        for (int32_t d : allowed) {
            bits->set(d);
        }
        if (keepsBits) {
            kept = bits;
        }
        return bits;
    }
    // Must agree with allowedDocs: a kept set is deleted by the destructor here, a fresh one by
    // the caller. A wrong answer means a double delete or a leak.
    bool callerDeletesBits(util::BitSet*) override { return !keepsBits; }
    TCHAR* toString() const override { return util::duplicateText(u"ListFilter"); }

    std::vector<int32_t> allowed;
    bool keepsBits;
    util::BitSet* kept;
    int32_t calls = 0;
};

TEST(IndexSearcherTop, AFilteredOutDocumentIsNeitherCountedNorReturned) {
    SearchIndex index(equalDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"a"));
    for (bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "caching filter" : "plain filter");
        // The list omits document 2, which matches, and allows 1 and 4, which do not. Only 0, 3
        // and 5 are both allowed and matching.
        ListFilter filter({0, 1, 3, 4, 5}, keeps);
        // The second round matters for the keeping filter, which then returns the very set that
        // the first search has already used.
        for (int32_t round = 0; round < 2; ++round) {
            RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), &filter, 10));
            EXPECT_EQ(3, top->matchCount);
            ASSERT_EQ(3, top->topHitCount);
            EXPECT_EQ(0, top->topHits[0].doc);
            EXPECT_EQ(3, top->topHits[1].doc);
            EXPECT_EQ(5, top->topHits[2].doc);
        }
        // The searcher asks the filter once per search and does not reuse an earlier set: two
        // rounds, two calls.
        EXPECT_EQ(2, filter.calls);
        if (keeps) {
            // The kept set survived both searches (the sanitizer build sees a double free).
            EXPECT_TRUE(filter.kept->get(3));
        }
    }
}

// Records every pair in arrival order.
class RecordingCollector : public HitCollector {
  public:
    void collect(int32_t doc, double score) override { pairs.push_back({doc, score}); }
    std::vector<ScoredDoc> pairs;
};

TEST(IndexSearcherCollect, PassesOnZeroScoresThatTopNSearchesDrop) {
    // Boost 0.0 makes every weight and so every score 0.0.
    SearchIndex index(equalDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"a"));
    query->setBoost(0.0);
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    // A match with score 0.0 is left out of the count as well as the hits, so all four matches
    // vanish here.
    EXPECT_EQ(0, top->matchCount);
    EXPECT_EQ(0, top->topHitCount);

    RecordingCollector all;
    // The same query now reports all four matches, because collection does not drop hits by score.
    index.searcher->searchCollect(query.get(), nullptr, &all);
    ASSERT_EQ(4u, all.pairs.size());
    EXPECT_EQ(0.0, all.pairs[0].score);

    ListFilter filter({2, 5}, false);
    RecordingCollector filtered;
    index.searcher->searchCollect(query.get(), &filter, &filtered);
    ASSERT_EQ(2u, filtered.pairs.size());
    EXPECT_EQ(2, filtered.pairs[0].doc);
    EXPECT_EQ(5, filtered.pairs[1].doc);
}

TEST(IndexSearcherLifecycle, ClosingASearcherOnACallersReaderLeavesItOpen) {
    SearchIndex index(equalDocs());
    // A second searcher on the reader that the index already uses, so the checks after close show
    // whether the shared reader survived.
    IndexSearcher searcher(index.reader);
    searcher.close();
    EXPECT_EQ(index.reader, searcher.getReader());
    EXPECT_EQ(6, index.reader->maxDoc());
    // Loading a stored document through the other searcher proves that the reader still works, not
    // just that its pointer is unchanged.
    RefGuard<document::Document> doc(index.searcher->doc(2));
    ASSERT_NE(nullptr, doc.get());
    EXPECT_EQ(std::u16string(u"d2"), doc->get(u"id"));
}

TEST(IndexSearcherLifecycle, ASearcherOnADirectoryOwnsAndClosesItsReader) {
    SearchIndex index(equalDocs());
    IndexSearcher searcher(&index.directory);
    EXPECT_EQ(6, searcher.maxDoc());
    RefGuard<index::Term> term(new index::Term(u"body", u"a"));
    EXPECT_EQ(4, searcher.docFreq(term.get()));
    // A number past the end, 99 of 6 documents, gives null and not an error.
    EXPECT_EQ(nullptr, searcher.doc(99));
    searcher.close();
    EXPECT_EQ(nullptr, searcher.getReader());
    // Once closed, the searcher has no reader, so calls that need one are refused. Closing it
    // again must do nothing.
    VORNIX_EXPECT_ERROR(searcher.maxDoc(), ErrorIllegalState, nullptr);
    searcher.close();
}

TEST(IndexSearcherQuery, BaseQueryOperationsRefuseWhatTheClassDoesNotProvide) {
    // A query class that provides neither combine nor a weight.
    class Bare : public Query {
      public:
        Query* copy() const override { return new Bare(); }
        const TCHAR* getQueryName() const override { return u"Bare"; }
        TCHAR* toString(const TCHAR*) const override { return util::duplicateText(u"bare"); }
        bool equals(const Query* other) const override { return other == this; }
        int32_t hashCode() const override { return 1; }
    };
    SearchIndex index(equalDocs());
    RefGuard<Bare> bare(new Bare());
    VORNIX_EXPECT_ERROR(bare->combine(nullptr), ErrorUnsupportedOperation,
                        "UnsupportedOperationException: Query::combine");
    VORNIX_EXPECT_ERROR(index.searcher->searchTop(bare.get(), nullptr, 5),
                        ErrorUnsupportedOperation,
                        "UnsupportedOperationException: Query::_createWeight");
    // With nothing to rewrite, resolve returns the very query it was given, so the result is
    // compared as a plain pointer and gets no guard of its own.
    EXPECT_EQ(bare.get(), index.searcher->resolve(bare.get()));
}

TEST(IndexSearcherQuery, RefusesMissingArgumentsWithError2) {
    SearchIndex index(equalDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"a"));
    RecordingCollector collector;
    Explanation result;
    // The null filter is not the cause of the refusals: other tests pass one to searchTop and
    // searchCollect and succeed.
    VORNIX_EXPECT_ERROR(index.searcher->searchTop(nullptr, nullptr, 5), ErrorNullArgument, nullptr);
    VORNIX_EXPECT_ERROR(index.searcher->searchSorted(nullptr, nullptr, 5, nullptr),
                        ErrorNullArgument, nullptr);
    VORNIX_EXPECT_ERROR(index.searcher->searchCollect(nullptr, nullptr, &collector),
                        ErrorNullArgument, nullptr);
    VORNIX_EXPECT_ERROR(index.searcher->searchCollect(query.get(), nullptr, nullptr),
                        ErrorNullArgument, nullptr);
    VORNIX_EXPECT_ERROR(index.searcher->explain(nullptr, 0, &result), ErrorNullArgument, nullptr);
    VORNIX_EXPECT_ERROR(index.searcher->explain(query.get(), 0, nullptr), ErrorNullArgument,
                        nullptr);
    VORNIX_EXPECT_ERROR(index.searcher->resolve(nullptr), ErrorNullArgument, nullptr);
}

}  // namespace
}  // namespace search
}  // namespace vornix
