// Parsed queries searched end to end, and parsers and searches running on several threads.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/SearchIndex.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace queryParser {
namespace {

using search::Query;
using testsupport::SearchIndex;
using vornix::RefGuard;

// The matching documents of a query text, best first.
std::vector<int32_t> matches(SearchIndex& index, QueryParser& parser, const TCHAR* text) {
    // The guard releases the parsed query on each way out, including the early return for a text
    // that leaves no query.
    RefGuard<Query> query(parser.parse(text));
    std::vector<int32_t> docs;
    if (query.get() == nullptr) {
        return docs;
    }
    // Fifty is more than the eight bodies, so no match is cut off.
    std::unique_ptr<search::TopDocs> hits(index.searcher->searchTop(query.get(), nullptr, 50));
    for (int32_t i = 0; i < hits->topHitCount; ++i) {
        docs.push_back(hits->topHits[i].doc);
    }
    // Puts the hits in document order, so the expected lists don't depend on scores.
    std::sort(docs.begin(), docs.end());
    return docs;
}

// A body's place in this list is its document number in the expected results, so inserting or
// reordering entries changes them.
const std::vector<std::string> Bodies = {
    "the quick brown fox", "quick fox jumps", "lazy dog sleeps", "the lazy fox",
    "test text tempest",   "roam foam",       "brown dog",       "fox",
};

// The phrase "quick fox" needs slop 1 to reach document 0, where "brown" stands between the words.
// The exclusive range finds nothing because no indexed word lies strictly between "brown" and
// "dog".
TEST(ParseAndSearchTest, ParsedQueriesFindTheirDocuments) {
    SearchIndex index(Bodies, {3, 5});
    analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    struct Case {
        std::u16string text;
        std::vector<int32_t> docs;
    };
    const std::vector<Case> cases = {
        {u"fox", {0, 1, 3, 7}},
        {u"+fox -quick", {3, 7}},
        {u"fox AND lazy", {3}},
        {u"\"quick fox\"", {1}},
        {u"\"quick fox\"~1", {0, 1}},
        {u"te?t", {4}},
        {u"tem*", {4}},
        {u"roam~", {5}},
        {u"[brown TO dog]", {0, 2, 6}},
        {u"{brown TO dog}", {}},
        {u"body:(dog OR jumps) -lazy", {1, 6}},
        {u"-fox", {}},
        {u"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::narrow(c.text));
        EXPECT_EQ(matches(index, parser, c.text.c_str()), c.docs);
    }
}

TEST(ParseAndSearchTest, ThreadsParseAndSearchIndependently) {
    SearchIndex index(Bodies, {4, 4});
    analysis::WhitespaceAnalyzer analyzer;
    const std::vector<std::u16string> texts = {
        u"fox", u"\"quick fox\"~1", u"te?t OR roam~", u"[brown TO dog] -lazy", u"+the +fox",
    };
    // Filled on one thread before the others start and only read afterwards, so it needs no lock.
    std::vector<std::vector<int32_t>> expected;
    {
        QueryParser parser(u"body", &analyzer);
        for (const std::u16string& text : texts) {
            expected.push_back(matches(index, parser, text.c_str()));
        }
    }
    std::atomic<int32_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            // Analyzer and parser belong to one thread; the index and its searcher are shared by
            // all four.
            analysis::WhitespaceAnalyzer own;
            QueryParser parser(u"body", &own);
            for (int round = 0; round < 50; ++round) {
                // The offset t makes the threads work on different texts in the same round: round
                // 0 starts them at texts 0 to 3.
                size_t i = static_cast<size_t>(round + t) % texts.size();
                if (matches(index, parser, texts[i].c_str()) != expected[i]) {
                    ++mismatches;
                }
            }
        });
    }
    // Joining comes before the counter is read and before the locals captured by reference go
    // away.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace queryParser
}  // namespace vornix
