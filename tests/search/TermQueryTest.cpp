// Term queries: scores worked out by hand, batching and skipping, explanations, text forms.
#include "vornix/search/TermQuery.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/SearchIndex.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermScorer.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::newTermQuery;
using testsupport::SearchIndex;
using testsupport::takeText;

// Joins the copies with single spaces and puts none at either end, so the text holds exactly count
// tokens. A count of 0 gives an empty text.
std::string repeat(const std::string& word, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        text += (i > 0 ? " " : "") + word;
    }
    return text;
}

// Ten documents; only document 3 holds "x": 5 times among 16 tokens (norm 1/sqrt(16) = 0.25,
// exact in the norm byte).
std::vector<std::string> tenDocs() {
    std::vector<std::string> bodies(10, "filler words here");
    bodies[3] = repeat("x", 5) + " " + repeat("pad", 11);
    return bodies;
}

TEST(TermQueryScore, AloneItsValueIsItsIdfAndTheScoreFollowsTfIdfAndNorm) {
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    // The formula is ln(documents / (docFreq + 1)) + 1, here ln(5) + 1 = 2.609.
    const double idf = std::log(10.0 / 2.0) + 1.0;  // docFreq 1 of 10

    Weight* weight = query->prepareWeight(index.searcher.get());
    // Searched alone, the query has norm 1 / idf, which turns its query weight idf x norm into 1.
    // Only the idf of the field side remains, so the value is idf and not its square.
    EXPECT_DOUBLE_EQ(idf, weight->value());
    // Each prepareWeight is paired with a releaseWeight on the same query, and the weight is not
    // used afterwards.
    query->releaseWeight(weight);

    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    ASSERT_EQ(1, top->matchCount);
    ASSERT_EQ(1, top->topHitCount);
    EXPECT_EQ(3, top->topHits[0].doc);
    // tf is the square root of the frequency, so the score is 2.236 x 2.609 x 0.25 = 1.459.
    EXPECT_DOUBLE_EQ(std::sqrt(5.0) * idf * 0.25, top->topHits[0].score);
}

TEST(TermQueryScore, BoostDoesNotChangeTheScoreOfASingleTermQuery) {
    // The query norm cancels the boost of a query searched alone.
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> plain(newTermQuery(u"body", u"x"));
    RefGuard<TermQuery> boosted(newTermQuery(u"body", u"x"));
    boosted->setBoost(4.0);
    RefGuard<TopDocs> a(index.searcher->searchTop(plain.get(), nullptr, 1));
    RefGuard<TopDocs> b(index.searcher->searchTop(boosted.get(), nullptr, 1));
    // The boost of 4 enters both the query weight and the sum under the root of the norm: 4 idf /
    // sqrt((4 idf)^2) = 1, the same as without it.
    EXPECT_DOUBLE_EQ(a->topHits[0].score, b->topHits[0].score);
}

TEST(TermQueryScore, FrequenciesBeyondTheCacheAreScoredDirectly) {
    // 40 occurrences in 40 tokens: norm 1/sqrt(40) = 0.158... packs to mantissa 2 of 2^-3,
    // that is 0.15625. Two documents, both holding x: idf = ln(2/3) + 1.
    SearchIndex index({repeat("x", 40), "x y"});
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    // Although both documents hold the term, the idf stays positive: ln(2/3) + 1 = 0.595. This
    // makes the scores about 0.588 and 0.372.
    const double idf = std::log(2.0 / 3.0) + 1.0;
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    ASSERT_EQ(2, top->topHitCount);
    // Document 1: tf 1, 2 tokens, norm 1/sqrt(2) = 0.707 truncates to 0.625.
    double score0 = std::sqrt(40.0) * idf * 0.15625;
    double score1 = 1.0 * idf * 0.625;
    // Makes sure that the expected values themselves put document 0 first, before the order of the
    // hits is checked.
    ASSERT_GT(score0, score1);
    EXPECT_EQ(0, top->topHits[0].doc);
    EXPECT_DOUBLE_EQ(score0, top->topHits[0].score);
    EXPECT_EQ(1, top->topHits[1].doc);
    EXPECT_DOUBLE_EQ(score1, top->topHits[1].score);
}

// Neither a term missing from a known field nor a field missing from the index is an error. The
// result object is still returned, with zero counts.
TEST(TermQueryScore, AnAbsentTermMatchesNothing) {
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"absent"));
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(0, top->matchCount);
    EXPECT_EQ(0, top->topHitCount);
    RefGuard<TermQuery> otherField(newTermQuery(u"nofield", u"x"));
    RefGuard<TopDocs> none(index.searcher->searchTop(otherField.get(), nullptr, 10));
    EXPECT_EQ(0, none->matchCount);
}

// Postings of a fixed list that count how they are driven.
class ListedTermDocs : public index::TermDocs {
  public:
    explicit ListedTermDocs(std::vector<std::pair<int32_t, int32_t>> postings_)
        : postings(std::move(postings_)) {}
    // Both seeks are ignored, as the list given to the constructor is the only one there is.
    void seek(index::TermEnum*) override {}
    void seek(index::Term*) override {}
    int32_t doc() const override { return postings[position].first; }
    int32_t freq() const override { return postings[position].second; }
    bool next() override { return ++position < postings.size(); }
    // Copies the postings after the current one, at most length of them, and stays on the last one
    // copied, so a later next or skipTo goes on from there. It returns 0 once the list is used up.
    int32_t read(int32_t* docs, int32_t* freqs, int32_t length) override {
        ++reads;
        int32_t n = 0;
        while (n < length && position + 1 < postings.size()) {
            ++position;
            docs[n] = postings[position].first;
            freqs[n] = postings[position].second;
            ++n;
        }
        return n;
    }
    // Moves at least one posting forward before it compares, even if the current document already
    // satisfies the target.
    bool skipTo(int32_t target) override {
        ++skips;
        while (next()) {
            if (doc() >= target) {
                return true;
            }
        }
        return false;
    }
    void close() override { ++closes; }
    index::TermPositions* asTermPositions() override { return nullptr; }

    std::vector<std::pair<int32_t, int32_t>> postings;
    // The largest size_t means "before the first posting". Adding 1 wraps to 0, which both next()
    // and the test in read() depend on. doc() and freq() must not be called in this state.
    size_t position = static_cast<size_t>(-1);
    int32_t reads = 0;
    int32_t skips = 0;
    int32_t closes = 0;
};

// A weight with the constant value 2.0, so that expected scores are simply tf x 2 x norm. The
// other methods are stubs that the scorer tests do not depend on.
class FixedWeight : public Weight {
  public:
    Query* query() override { return nullptr; }
    double value() override { return 2.0; }
    double squaredWeightSum() override { return 0.0; }
    void applyNorm(double) override {}
    Scorer* makeScorer(index::IndexReader*) override { return nullptr; }
    void explain(index::IndexReader*, int32_t, Explanation*) override {}
};

// Documents 0, 2, 4, ... 198 with frequency doc % 7; every norm byte 124 (1.0).
struct ScorerFixture {
    ScorerFixture() {
        std::vector<std::pair<int32_t, int32_t>> list;
        for (int32_t d = 0; d < 200; d += 2) {
            // The frequency is never 0 because of the added 1: document 42 has 1 and document 102
            // has 5.
            list.push_back({d, d % 7 + 1});
        }
        postings = new ListedTermDocs(list);
        postings->addRef();  // keep one reference to look at after the scorer goes
        norms.assign(200, 124);
        // The scorer gets plain pointers to weight and to the bytes of norms, so both must outlive
        // it and norms must not be resized while it is in use.
        scorer.reset(
            new TermScorer(&weight, postings, Similarity::defaultSimilarity(), norms.data()));
    }
    ~ScorerFixture() {
        // The scorer goes first, while the weight, norms and postings it points to still exist.
        // After that the extra reference taken in the constructor is given back.
        scorer.reset();
        releaseRef(postings);
    }
    FixedWeight weight;
    ListedTermDocs* postings;
    std::vector<uint8_t> norms;
    RefGuard<TermScorer> scorer;
};

// A batch has 32 postings, which for even documents means 0 to 62. The first one at or after 41 is
// 42, already in the batch, so the counters of the postings must not change.
TEST(TermScorerBatches, SkippingInsideTheBatchLeavesThePostingsAlone) {
    ScorerFixture f;
    ASSERT_TRUE(f.scorer->next());
    EXPECT_EQ(0, f.scorer->doc());
    EXPECT_EQ(1, f.postings->reads);
    // The first batch holds documents 0 to 62.
    ASSERT_TRUE(f.scorer->skipTo(41));
    EXPECT_EQ(42, f.scorer->doc());
    EXPECT_EQ(0, f.postings->skips);
    EXPECT_EQ(1, f.postings->reads);
    // tf(42 % 7 + 1 = 1) * weight 2.0 * norm 1.0.
    EXPECT_DOUBLE_EQ(2.0, f.scorer->score());
}

// Document 101 lies beyond the batch that ends at 62, so the scorer asks the postings to skip.
// They stop on 102, the first even number from there, and only that posting is then held.
TEST(TermScorerBatches, SkippingBeyondTheBatchLeavesABatchOfOne) {
    ScorerFixture f;
    ASSERT_TRUE(f.scorer->next());
    ASSERT_TRUE(f.scorer->skipTo(101));
    EXPECT_EQ(102, f.scorer->doc());
    EXPECT_EQ(1, f.postings->skips);
    // 102 % 7 + 1 = 5.
    EXPECT_DOUBLE_EQ(std::sqrt(5.0) * 2.0, f.scorer->score());
    // The batch of one is used up: the next document comes from a new read.
    ASSERT_TRUE(f.scorer->next());
    EXPECT_EQ(104, f.scorer->doc());
    EXPECT_EQ(2, f.postings->reads);
}

TEST(TermScorerBatches, ExpectedPostingsReadOnTowardANearTargetAndSkipToAFarOne) {
    ScorerFixture f;
    // 100 of 200 documents: 8 postings span 16 documents.
    f.scorer->expectPostings(100, 200);
    ASSERT_TRUE(f.scorer->next());
    // Just past the first batch (0 to 62): the next batch is read, nothing skipped.
    ASSERT_TRUE(f.scorer->skipTo(69));
    EXPECT_EQ(70, f.scorer->doc());
    EXPECT_EQ(2, f.postings->reads);
    EXPECT_EQ(0, f.postings->skips);
    // 70 % 7 + 1 = 1.
    EXPECT_DOUBLE_EQ(2.0, f.scorer->score());
    // Far past the second batch (64 to 126): a skip, leaving a batch of one.
    ASSERT_TRUE(f.scorer->skipTo(181));
    EXPECT_EQ(182, f.scorer->doc());
    EXPECT_EQ(1, f.postings->skips);
    // 182 % 7 + 1 = 1.
    EXPECT_DOUBLE_EQ(2.0, f.scorer->score());
    ASSERT_TRUE(f.scorer->next());
    EXPECT_EQ(184, f.scorer->doc());
    // 184 % 7 + 1 = 3.
    EXPECT_DOUBLE_EQ(std::sqrt(3.0) * 2.0, f.scorer->score());
    // Near again, but the postings end first.
    EXPECT_FALSE(f.scorer->skipTo(199));
    EXPECT_EQ(TermScorer::Exhausted, f.scorer->doc());
}

// The 100 postings come in batches of 32, 32, 32 and 4. Documents must rise strictly across the
// joins between batches, and none may be lost or repeated there.
TEST(TermScorerBatches, ExhaustionClosesThePostingsAndStaysAtTheEnd) {
    ScorerFixture f;
    int32_t count = 0;
    int32_t last = -1;
    while (f.scorer->next()) {
        EXPECT_GT(f.scorer->doc(), last);
        last = f.scorer->doc();
        ++count;
    }
    EXPECT_EQ(100, count);
    EXPECT_EQ(198, last);
    EXPECT_EQ(TermScorer::Exhausted, f.scorer->doc());
    // At least one close is asked for, not exactly one, so the scorer is free to close the
    // postings again.
    EXPECT_GE(f.postings->closes, 1);
    EXPECT_FALSE(f.scorer->next());
    // The target 5 lies far behind the end. An exhausted scorer must not go back to it, and must
    // keep answering false.
    EXPECT_FALSE(f.scorer->skipTo(5));
}

TEST(TermScorerBatches, SkipPastTheLastDocumentEnds) {
    ScorerFixture f;
    // skipTo is the first call here, without a next() before it, so it has to work on a scorer
    // that has no batch yet.
    EXPECT_FALSE(f.scorer->skipTo(500));
    EXPECT_EQ(TermScorer::Exhausted, f.scorer->doc());
}

TEST(TermQueryExplain, ExplainsAMatchAsQueryWeightTimesFieldWeight) {
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    query->setBoost(2.0);
    const double idf = std::log(10.0 / 2.0) + 1.0;
    // The norm is 1 over the root of the squared product of idf and boost, 1 / 5.219 = 0.192.
    // Multiplied by boost and idf it makes the query weight 1, so the whole explanation is worth
    // as much as its field part.
    const double queryNorm = 1.0 / std::sqrt(idf * 2.0 * idf * 2.0);
    Explanation result;
    index.searcher->explain(query.get(), 3, &result);
    EXPECT_EQ(u"weight(body:x^2.0 in 3), product of:", std::u16string(result.getDescription()));
    ASSERT_EQ(2, result.detailCount());
    // The nodes belong to result and are only borrowed here, so they are not released.
    Explanation* queryNode = result.detailAt(0);
    EXPECT_EQ(u"queryWeight(body:x^2.0), product of:", std::u16string(queryNode->getDescription()));
    ASSERT_EQ(3, queryNode->detailCount());
    EXPECT_EQ(u"boost", std::u16string(queryNode->detailAt(0)->getDescription()));
    EXPECT_EQ(2.0, queryNode->detailAt(0)->getValue());
    EXPECT_EQ(u"idf(docFreq=1)", std::u16string(queryNode->detailAt(1)->getDescription()));
    EXPECT_DOUBLE_EQ(idf, queryNode->detailAt(1)->getValue());
    EXPECT_EQ(u"queryNorm", std::u16string(queryNode->detailAt(2)->getDescription()));
    EXPECT_DOUBLE_EQ(queryNorm, queryNode->detailAt(2)->getValue());
    EXPECT_DOUBLE_EQ(2.0 * idf * queryNorm, queryNode->getValue());

    Explanation* fieldNode = result.detailAt(1);
    EXPECT_EQ(u"fieldWeight(body:x in 3), product of:",
              std::u16string(fieldNode->getDescription()));
    ASSERT_EQ(3, fieldNode->detailCount());
    EXPECT_EQ(u"tf(termFreq(body:x)=5)", std::u16string(fieldNode->detailAt(0)->getDescription()));
    EXPECT_DOUBLE_EQ(std::sqrt(5.0), fieldNode->detailAt(0)->getValue());
    EXPECT_EQ(u"idf(docFreq=1)", std::u16string(fieldNode->detailAt(1)->getDescription()));
    EXPECT_EQ(u"fieldNorm(field=body, doc=3)",
              std::u16string(fieldNode->detailAt(2)->getDescription()));
    EXPECT_EQ(0.25, fieldNode->detailAt(2)->getValue());
    EXPECT_DOUBLE_EQ(std::sqrt(5.0) * idf * 0.25, fieldNode->getValue());

    // The explained value is the searched score.
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 1));
    EXPECT_DOUBLE_EQ(top->topHits[0].score, result.getValue());
}

// The tree is built in full even without a match. The zero comes from tf, and as a factor it makes
// the field part and the whole product zero.
TEST(TermQueryExplain, ADocumentWithoutTheTermHasTfZeroAndValueZero) {
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    Explanation result;
    index.searcher->explain(query.get(), 7, &result);
    EXPECT_EQ(0.0, result.getValue());
    Explanation* fieldNode = result.detailAt(1);
    EXPECT_EQ(u"tf(termFreq(body:x)=0)", std::u16string(fieldNode->detailAt(0)->getDescription()));
    EXPECT_EQ(0.0, fieldNode->detailAt(0)->getValue());
    // The query part carries no boost node for boost 1.0.
    EXPECT_EQ(2, result.detailAt(0)->detailCount());
}

// The index has ten documents, so 1000 is out of range. That has to give the value zero and not an
// error.
TEST(TermQueryExplain, ADocumentOutsideTheIndexExplainsAsZero) {
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    Explanation result;
    index.searcher->explain(query.get(), 1000, &result);
    EXPECT_EQ(0.0, result.getValue());
}

TEST(TermQueryText, WritesFieldTextAndBoost) {
    // A null or empty default field means the field is always written; it is left out only when it
    // equals the default field. A boost of 1.0 is not written.
    struct Row {
        const TCHAR* field;
        const TCHAR* text;
        double boost;
        const TCHAR* defaultField;
        const char16_t* expected;
    } rows[] = {
        {u"body", u"hello", 1.0, nullptr, u"body:hello"},
        {u"body", u"hello", 1.0, u"", u"body:hello"},
        {u"body", u"hello", 2.0, nullptr, u"body:hello^2.0"},
        {u"body", u"hello", 2.0, u"body", u"hello^2.0"},
        {u"body", u"hello", 0.5, u"title", u"body:hello^0.5"},
        {u"body", u"hello", 1.0, u"body", u"hello"},
    };
    int32_t rowNumber = 0;
    for (const Row& row : rows) {
        // The number, counted from 0, names the failing row in the test output.
        SCOPED_TRACE(rowNumber++);
        RefGuard<TermQuery> query(newTermQuery(row.field, row.text));
        query->setBoost(row.boost);
        EXPECT_EQ(std::u16string(row.expected), takeText(query->toString(row.defaultField)));
    }
    RefGuard<TermQuery> query(newTermQuery(u"body", u"hello"));
    EXPECT_EQ(u"body:hello", takeText(query->toString()));
}

TEST(TermQueryIdentity, EqualsHashesCopiesAndNames) {
    RefGuard<TermQuery> a(newTermQuery(u"body", u"x"));
    RefGuard<TermQuery> b(newTermQuery(u"body", u"x"));
    RefGuard<TermQuery> other(newTermQuery(u"body", u"y"));
    EXPECT_TRUE(a->equals(b.get()));
    EXPECT_EQ(a->hashCode(), b->hashCode());
    EXPECT_FALSE(a->equals(other.get()));
    b->setBoost(3.0);
    EXPECT_FALSE(a->equals(b.get()));
    // Equal hash codes would be allowed for unequal queries, but this test demands that the boost
    // takes part in the hash code.
    EXPECT_NE(a->hashCode(), b->hashCode());

    RefGuard<Query> copy(b->copy());
    EXPECT_TRUE(copy->equals(b.get()));
    EXPECT_EQ(3.0, copy->getBoost());
    // Compares pointers, not text: the copy shares the term object of the original and makes no
    // second one.
    EXPECT_EQ(static_cast<TermQuery*>(copy.get())->getTerm(false), b->getTerm(false));

    EXPECT_TRUE(a->instanceOf(u"TermQuery"));
    EXPECT_TRUE(a->instanceOf(TermQuery::getClassName()));
    EXPECT_FALSE(a->instanceOf(u"BooleanQuery"));
}

TEST(TermQueryText, WeightAndScorerDescribeThemselves) {
    SearchIndex index(tenDocs());
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    Weight* weight = query->prepareWeight(index.searcher.get());
    EXPECT_EQ(u"weight(TermQuery)", takeText(weight->toString()));
    RefGuard<Scorer> scorer(weight->makeScorer(index.reader));
    EXPECT_EQ(u"scorer(weight(TermQuery))", takeText(scorer->toString()));
    // The text of the scorer includes that of its weight, so the scorer refers to the weight and
    // has to go before the weight is released.
    scorer.reset();
    query->releaseWeight(weight);
}

}  // namespace
}  // namespace search
}  // namespace vornix
