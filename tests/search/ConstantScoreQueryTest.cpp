// The constant-score query: a filter's documents, one score each, alone, in a boolean
// query and across sub-indexes.
#include "vornix/search/ConstantScoreQuery.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "support/SearchIndex.h"
#include "vornix/index/Term.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/MultiSearcher.h"
#include "vornix/search/PrefixFilter.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::newTermQuery;
using testsupport::SearchIndex;

// Searches small indexes of one-line bodies and compares the hits with document numbers worked out
// by hand. prefixQuery builds the query under test, a searcher turns it into a TopDocs, and docsOf
// reduces that to sorted document numbers, so the order among equal scores does not matter. In the
// five bodies here the prefix "c" matches documents 0, 2 and 3, and "ca" matches 0 and 2.
const std::vector<std::string> Bodies = {"cat car", "dog", "cart cat", "cow", "bird"};

// The caller owns the result. The guards give up the local references to the term and the filter
// on return, so the query has to keep what it needs by itself.
ConstantScoreQuery* prefixQuery(const TCHAR* prefix) {
    RefGuard<index::Term> term(new index::Term(u"body", prefix));
    RefGuard<PrefixFilter> filter(new PrefixFilter(term.get()));
    return new ConstantScoreQuery(filter.get());
}

std::vector<int32_t> docsOf(const TopDocs& result) {
    std::vector<int32_t> docs;
    for (int32_t i = 0; i < result.topHitCount; ++i) {
        docs.push_back(result.topHits[i].doc);
    }
    std::sort(docs.begin(), docs.end());
    return docs;
}

TEST(ConstantScoreQuery, MatchesTheFilteredDocumentsWithOneScore) {
    SearchIndex index(Bodies);
    RefGuard<ConstantScoreQuery> query(prefixQuery(u"c"));
    std::unique_ptr<TopDocs> hits(index.searcher->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(3, hits->matchCount);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}), docsOf(*hits));
    for (int32_t i = 0; i < hits->topHitCount; ++i) {
        EXPECT_DOUBLE_EQ(hits->topHits[0].score, hits->topHits[i].score);
        Explanation explanation;
        // Explaining scores a single document apart from the search, and both ways must give the
        // same number.
        index.searcher->explain(query.get(), hits->topHits[i].doc, &explanation);
        EXPECT_DOUBLE_EQ(hits->topHits[i].score, explanation.getValue());
    }
    Explanation outside;
    // Document 1 is "dog", outside the filter, so its explanation carries zero.
    index.searcher->explain(query.get(), 1, &outside);
    EXPECT_EQ(0.0, outside.getValue());
}

TEST(ConstantScoreQuery, CountsAsOneClauseOfABooleanQuery) {
    SearchIndex index(Bodies);
    RefGuard<BooleanQuery> both(new BooleanQuery());
    both->add(prefixQuery(u"ca"), true, true, false);
    both->add(newTermQuery(u"body", u"cart"), true, false, false);
    std::unique_ptr<TopDocs> hits(index.searcher->searchTop(both.get(), nullptr, 10));
    // This is an assertion because the lines below read two hits.
    ASSERT_EQ(2, hits->matchCount);
    // The document that also holds "cart" ranks first.
    EXPECT_EQ(2, hits->topHits[0].doc);
    EXPECT_EQ(0, hits->topHits[1].doc);
}

TEST(ConstantScoreQuery, SearchesAcrossSubIndexes) {
    SearchIndex first({"cat", "dog"});
    SearchIndex second({"cow", "car", "bird"});
    Searchable* list[] = {first.searcher.get(), second.searcher.get(), nullptr};
    MultiSearcher multi(list);
    RefGuard<ConstantScoreQuery> query(prefixQuery(u"c"));
    std::unique_ptr<TopDocs> hits(multi.searchTop(query.get(), nullptr, 10));
    // The second index is numbered after the two documents of the first: "cow" moves from 0 to 2
    // and "car" from 1 to 3.
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}), docsOf(*hits));
}

}  // namespace
}  // namespace search
}  // namespace vornix
