// The hit list: growing fetches, score scaling, hit number checks, the document cache.
#include "vornix/search/Hits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::newTermQuery;
using testsupport::SearchIndex;
using testsupport::u16;

// A searchable over a fixed ranked list: every search returns its first n entries and
// counts them all; documents are made up and their loads counted.
class RankedList : public Searchable {
  public:
    // The list has to be given best first, because searchTop() hands out its front part without
    // sorting.
    explicit RankedList(std::vector<ScoredDoc> ranked_) : ranked(std::move(ranked_)) {}

    // Not used here: the tests pass Hits no sort, which leads it to searchTop().
    TopFieldDocs* searchSorted(Query*, Filter*, int32_t, Sort*) override { return nullptr; }
    TopDocs* searchTop(Query*, Filter*, int32_t n) override {
        // Logs the size of each request, so that a test can see when Hits fetches again and how
        // much it asks for.
        requests.push_back(n);
        int32_t k = std::min<int32_t>(n, static_cast<int32_t>(ranked.size()));
        ScoredDoc* hits = k > 0 ? new ScoredDoc[static_cast<size_t>(k)] : nullptr;
        for (int32_t i = 0; i < k; ++i) {
            hits[i] = ranked[static_cast<size_t>(i)];
        }
        // The match count is that of the whole list even when fewer hits are returned. This is how
        // Hits learns that more can be fetched: 150 matches with 100 hits, for example.
        return new TopDocs(static_cast<int32_t>(ranked.size()), hits, k);
    }
    void searchCollect(Query*, Filter*, HitCollector*) override {}
    void close() override {}
    int32_t docFreq(index::Term*) override { return 0; }
    int32_t maxDoc() override { return 1000000; }
    bool doc(int32_t n, document::Document& document) override {
        // Fails before anything is counted or added, so a failed load leaves no trace in loads.
        if (failLoads) {
            throw KavrelError(ErrorIo, "load failed");
        }
        // The key is the document number, not the hit number. A first load starts from the zero
        // that operator[] puts in.
        ++loads[n];
        document.add(new document::Field(u"id", u16(std::to_string(n)).c_str(),
                                         document::Field::StoreYes | document::Field::IndexNo));
        return true;
    }
    Query* resolve(Query* query) override { return query; }
    void explain(Query*, int32_t, Explanation*) override {}

    std::vector<ScoredDoc> ranked;
    std::vector<int32_t> requests;
    std::map<int32_t, int32_t> loads;
    bool failLoads = false;
};

std::vector<ScoredDoc> descending(int32_t count, double topScore) {
    std::vector<ScoredDoc> list;
    for (int32_t i = 0; i < count; ++i) {
        // Document numbers start at 1000 so that they cannot be mistaken for hit numbers. Scores
        // fall in even steps and stay above zero: five hits from 0.9 give 0.9, 0.72, 0.54, 0.36
        // and 0.18.
        list.push_back({1000 + i, topScore * (count - i) / count});
    }
    return list;
}

TEST(HitsFetching, FetchesAHundredFirstThenTwiceTheHitAskedFor) {
    RankedList searcher(descending(150, 0.9));
    Hits hits(&searcher, nullptr, nullptr, nullptr);
    // The constructor has already made the first fetch, so the length is known before a hit is
    // asked for.
    EXPECT_EQ(150, hits.length());
    ASSERT_EQ(1u, searcher.requests.size());
    EXPECT_EQ(100, searcher.requests[0]);
    // Hit 99 is the last one of the first fetch and needs no new search.
    EXPECT_EQ(1099, hits.id(99));
    EXPECT_EQ(1u, searcher.requests.size());
    EXPECT_EQ(1120, hits.id(120));
    ASSERT_EQ(2u, searcher.requests.size());
    // Twice hit 120 is 240. The list has 150 entries, so this fetch brings them all and hit 149
    // needs no third.
    EXPECT_EQ(240, searcher.requests[1]);
    EXPECT_EQ(1149, hits.id(149));
    EXPECT_EQ(2u, searcher.requests.size());
}

TEST(HitsFetching, ScalesScoresOnlyWhenTheTopExceedsOne) {
    struct Row {
        double top;
        double expectedFirst;
        double expectedSecond;
    } rows[] = {
        {2.5, 1.0, 0.5},  // second hit 1.25 / 2.5
        {0.8, 0.8, 0.4},
        {1.0, 1.0, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.top);
        // The better hit has the higher document number, so a list put in document order would
        // fail the id check below.
        RankedList searcher({{4, row.top}, {2, row.top / 2}});
        Hits hits(&searcher, nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(row.expectedFirst, hits.score(0));
        EXPECT_DOUBLE_EQ(row.expectedSecond, hits.score(1));
        EXPECT_EQ(4, hits.id(0));
    }
}

// Valid numbers run from 0 to length() - 1. The number just past the end and negative ones are
// refused alike, whichever accessor is used.
TEST(HitsFetching, RefusesHitNumbersOutsideTheList) {
    RankedList searcher(descending(3, 0.5));
    Hits hits(&searcher, nullptr, nullptr, nullptr);
    VORNIX_EXPECT_ERROR(hits.id(-1), ErrorOutOfBounds, "Not a valid hit number: -1");
    VORNIX_EXPECT_ERROR(hits.id(3), ErrorOutOfBounds, "Not a valid hit number: 3");
    VORNIX_EXPECT_ERROR(hits.score(3), ErrorOutOfBounds, "Not a valid hit number: 3");
    VORNIX_EXPECT_ERROR(hits.document(-7), ErrorOutOfBounds, "Not a valid hit number: -7");

    RankedList none({});
    // With no hits at all, even number 0 is refused.
    Hits empty(&none, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, empty.length());
    VORNIX_EXPECT_ERROR(empty.id(0), ErrorOutOfBounds, "Not a valid hit number: 0");
}

TEST(HitsFetching, AListThatShrankBetweenFetchesRefusesTheMissingHits) {
    RankedList searcher(descending(150, 0.9));
    Hits hits(&searcher, nullptr, nullptr, nullptr);
    // The index lost documents since the first fetch, but still counts them.
    searcher.ranked.resize(110);
    searcher.ranked.back().doc = 1109;
    // Hit 120 is below the length of 150 found at first, so it leads to a second fetch. That
    // brings 110 entries, and the hit is refused instead of being read past the end.
    VORNIX_EXPECT_ERROR(hits.id(120), ErrorOutOfBounds, "Not a valid hit number: 120");
    // Hit 109 was not among the first 100, and it can still be read after the refused call.
    EXPECT_EQ(1109, hits.id(109));
}

TEST(HitsDocuments, KeepsTheTwoHundredMostRecentlyUsedDocuments) {
    RankedList searcher(descending(300, 0.9));
    Hits hits(&searcher, nullptr, nullptr, nullptr);
    // The list keeps this document in its cache, so the pointer can be compared with the one a
    // second call returns.
    document::Document* first = hits.document(0);
    EXPECT_EQ(std::u16string(u"1000"), first->get(u"id"));
    // Asking again gives the same document without loading it again.
    EXPECT_EQ(first, hits.document(0));
    EXPECT_EQ(1, searcher.loads[1000]);
    for (int32_t n = 1; n < 200; ++n) {
        hits.document(n);
    }
    // 200 loaded. Touching hit 0 makes hit 1 the least recently used.
    hits.document(0);
    // This is the 201st document, so one has to go, and that is hit 1.
    hits.document(200);
    // An eviction does not show in the counts by itself. It appears when the document is asked for
    // again and its count rises to 2.
    EXPECT_EQ(1, searcher.loads[1000]);
    EXPECT_EQ(1, searcher.loads[1001]);
    hits.document(1);  // evicted, loaded anew
    EXPECT_EQ(2, searcher.loads[1001]);
    hits.document(0);  // still cached
    EXPECT_EQ(1, searcher.loads[1000]);
    EXPECT_EQ(1, searcher.loads[1002]);
    hits.document(2);  // evicted by the reload of hit 1
    EXPECT_EQ(2, searcher.loads[1002]);
}

TEST(HitsDocuments, AFailedLoadChangesNothing) {
    RankedList searcher(descending(5, 0.9));
    Hits hits(&searcher, nullptr, nullptr, nullptr);
    // Cached before the failures start, to show later that they do not push it out.
    hits.document(1);
    searcher.failLoads = true;
    VORNIX_EXPECT_ERROR(hits.document(0), ErrorIo, "load failed");
    // The second try fails in the same way, so the first left no half-loaded document behind to be
    // returned now.
    VORNIX_EXPECT_ERROR(hits.document(0), ErrorIo, "load failed");
    searcher.failLoads = false;
    EXPECT_EQ(std::u16string(u"1000"), hits.document(0)->get(u"id"));
    EXPECT_EQ(std::u16string(u"1001"), hits.document(1)->get(u"id"));
    // Still one load: hit 1 was served from the cache after both failures.
    EXPECT_EQ(1, searcher.loads[1001]);
}

TEST(HitsOverAnIndex, RanksScalesAndLoadsStoredFields) {
    // Term x scores far above 1.0 here; the best hit is scaled to exactly 1.0.
    std::vector<std::string> bodies(120, "y");
    // Documents 0, 3, 6 and so on to 117 hold x, which makes 40 hits. The even ones hold it four
    // times, the odd ones once.
    for (int32_t d = 0; d < 120; d += 3) {
        bodies[static_cast<size_t>(d)] = d % 2 == 0 ? "x x x x" : "x";
    }
    SearchIndex index(bodies, {70, 50});
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    Hits hits(index.searcher.get(), query.get(), nullptr, nullptr);
    EXPECT_EQ(40, hits.length());
    EXPECT_EQ(1.0, hits.score(0));
    EXPECT_EQ(0, hits.id(0));
    for (int32_t n = 1; n < hits.length(); ++n) {
        // Not strictly less, because documents with the same body score the same.
        EXPECT_LE(hits.score(n), hits.score(n - 1));
        EXPECT_LE(hits.score(n), 1.0);
    }
    // The stored id is "d" and the document number, so this checks that the last hit's number and
    // its loaded fields belong to the same document.
    EXPECT_EQ(u16("d" + std::to_string(hits.id(39))),
              std::u16string(hits.document(39)->get(u"id")));
}

}  // namespace
}  // namespace search
}  // namespace vornix
