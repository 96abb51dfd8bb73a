// Searches from several threads: over one shared reader, and while a writer commits.
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/SearchIndex.h"
#include "support/TestSeed.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::newTermQuery;
using testsupport::SearchIndex;

// The queries every thread runs: pairs and triples of terms with mixed flags.
Query* queryNumber(int32_t n) {
    static const TCHAR* const words[] = {u"a", u"b", u"c", u"d"};
    BooleanQuery* query = new BooleanQuery();
    query->add(newTermQuery(u"body", words[n % 4]), true, n % 3 == 0, false);
    query->add(newTermQuery(u"body", words[(n + 1) % 4]), true, false, n % 5 == 0);
    query->add(newTermQuery(u"body", words[(n + 2) % 4]), true, false, false);
    return query;
}

std::vector<ScoredDoc> run(IndexSearcher& searcher, int32_t n) {
    RefGuard<Query> query(queryNumber(n));
    RefGuard<TopDocs> top(searcher.searchTop(query.get(), nullptr, 25));
    return std::vector<ScoredDoc>(top->topHits, top->topHits + top->topHitCount);
}

TEST(SearchConcurrency, ThreadsSharingOneReaderGetTheSingleThreadedResults) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    std::vector<std::string> bodies;
    for (int32_t d = 0; d < 3000; ++d) {
        std::string body;
        for (int32_t w = 0; w < 6; ++w) {
            body += std::string(w > 0 ? " " : "") + "abcdz"[random() % 5];
        }
        bodies.push_back(body);
    }
    SearchIndex index(bodies, {1000, 1500, 500});
    const int32_t queries = 40;
    std::vector<std::vector<ScoredDoc>> expected;
    for (int32_t n = 0; n < queries; ++n) {
        expected.push_back(run(*index.searcher, n));
    }
    std::atomic<int32_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            IndexSearcher searcher(index.reader);
            for (int32_t round = 0; round < 5; ++round) {
                for (int32_t i = 0; i < queries; ++i) {
                    const int32_t n = (i + t * 7) % queries;
                    std::vector<ScoredDoc> got = run(searcher, n);
                    bool same = got.size() == expected[static_cast<size_t>(n)].size();
                    for (size_t k = 0; same && k < got.size(); ++k) {
                        same = got[k].doc == expected[static_cast<size_t>(n)][k].doc &&
                               got[k].score == expected[static_cast<size_t>(n)][k].score;
                    }
                    mismatches += same ? 0 : 1;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, mismatches.load());
}

TEST(SearchConcurrency, EverySearchWhileAWriterCommitsSeesWholeBatches) {
    // The writer flushes every 10 documents; each document holds "all" and its batch term.
    store::RAMDirectory directory;
    analysis::WhitespaceAnalyzer analyzer;
    constexpr int32_t Batch = 10;
    constexpr int32_t Batches = 30;
    index::IndexWriter writer(&directory, &analyzer, true);
    writer.setMaxBufferedDocs(Batch);
    writer.setMergeFactor(3);
    {
        // A first whole batch, so that readers always find a catalogue with documents.
        for (int32_t i = 0; i < Batch; ++i) {
            RefGuard<document::Document> doc(new document::Document());
            doc->add(new document::Field(
                u"body", u"all b0", document::Field::StoreNo | document::Field::IndexTokenized));
            writer.addDocument(doc.get());
        }
    }
    std::atomic<bool> writing{true};
    std::atomic<int32_t> searches{0};
    std::atomic<int32_t> torn{0};
    std::vector<std::thread> readers;
    for (int32_t t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (writing.load() || searches.load() < 3) {
                index::IndexReader* reader = index::IndexReader::open(&directory);
                {
                    IndexSearcher searcher(reader);
                    RefGuard<TermQuery> all(newTermQuery(u"body", u"all"));
                    RefGuard<TopDocs> top(searcher.searchTop(all.get(), nullptr, 5));
                    const int32_t count = top->matchCount;
                    if (count % Batch != 0 || count != reader->maxDoc()) {
                        ++torn;
                    }
                    ++searches;
                }
                reader->close();
                releaseRef(reader);
            }
        });
    }
    for (int32_t b = 1; b < Batches; ++b) {
        const std::u16string text = u"all b" + testsupport::u16(std::to_string(b));
        for (int32_t i = 0; i < Batch; ++i) {
            RefGuard<document::Document> doc(new document::Document());
            doc->add(new document::Field(
                u"body", text.c_str(), document::Field::StoreNo | document::Field::IndexTokenized));
            writer.addDocument(doc.get());
        }
    }
    writer.close();
    writing = false;
    for (std::thread& thread : readers) {
        thread.join();
    }
    EXPECT_EQ(0, torn.load());
    EXPECT_GE(searches.load(), 3);
    index::IndexReader* reader = index::IndexReader::open(&directory);
    EXPECT_EQ(Batch * Batches, reader->maxDoc());
    reader->close();
    releaseRef(reader);
}

}  // namespace
}  // namespace search
}  // namespace vornix
