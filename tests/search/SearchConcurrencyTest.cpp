// Searches from several threads: over one shared reader, and while a writer commits.
#include <atomic>
#include <cstdio>
#include <functional>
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
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/search/WildcardQuery.h"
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

// Six threads, each with a searcher of its own over `reader`, answer every query `rounds`
// times, each thread starting at another one; the answers that differ from `expected`.
int32_t mismatchesOnThreads(
    index::IndexReader* reader, const std::vector<std::vector<ScoredDoc>>& expected, int32_t rounds,
    const std::function<std::vector<ScoredDoc>(IndexSearcher&, int32_t)>& answer) {
    const int32_t queries = static_cast<int32_t>(expected.size());
    std::atomic<int32_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            IndexSearcher searcher(reader);
            for (int32_t round = 0; round < rounds; ++round) {
                for (int32_t i = 0; i < queries; ++i) {
                    const int32_t n = (i + t * 7) % queries;
                    const std::vector<ScoredDoc> got = answer(searcher, n);
                    const std::vector<ScoredDoc>& want = expected[static_cast<size_t>(n)];
                    bool same = got.size() == want.size();
                    for (size_t k = 0; same && k < got.size(); ++k) {
                        same = got[k].doc == want[k].doc && got[k].score == want[k].score;
                    }
                    mismatches += same ? 0 : 1;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return mismatches.load();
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
    EXPECT_EQ(0, mismatchesOnThreads(index.reader, expected, 5, run));
}

// Queries whose terms are looked up through the per-thread lookup caches, the dictionary
// blocks' directories and the segments' decoded skip tables: expanded terms (prefix,
// wildcard, range, fuzzy), a phrase and a conjunction with a word of every document.
Query* expandingQueryNumber(int32_t n) {
    // Two digits: the prefix w<k> stands for some 111 terms, well within the clause limit.
    const std::u16string k = testsupport::u16(std::to_string(10 + n * 37 % 90));
    RefGuard<index::Term> term(new index::Term(u"body", (u"w" + k).c_str()));
    switch (n % 6) {
        case 0:
            return new PrefixQuery(term.get());
        case 1: {
            RefGuard<index::Term> pattern(new index::Term(u"body", (u"w" + k + u"?").c_str()));
            return new WildcardQuery(pattern.get());
        }
        case 2: {
            RefGuard<index::Term> upper(new index::Term(u"body", (u"w" + k + u"5").c_str()));
            return new RangeQuery(term.get(), upper.get(), true);
        }
        case 3: {
            RefGuard<index::Term> near(new index::Term(u"body", (u"w" + k + u"1").c_str()));
            return new FuzzyQuery(near.get(), 0.6);
        }
        case 4: {
            PhraseQuery* phrase = new PhraseQuery();
            RefGuard<index::Term> common(new index::Term(u"body", u"c"));
            phrase->addTerm(common.get());
            phrase->addTerm(term.get());
            return phrase;
        }
        default: {
            BooleanQuery* query = new BooleanQuery();
            query->add(newTermQuery(u"body", u"c"), true, true, false);
            query->add(new PrefixQuery(term.get()), true, true, false);
            return query;
        }
    }
}

std::vector<ScoredDoc> runQuery(IndexSearcher& searcher, Query* query) {
    RefGuard<TopDocs> top(searcher.searchTop(query, nullptr, 30));
    std::vector<ScoredDoc> hits(top->topHits, top->topHits + top->topHitCount);
    // The count too: a scorer that lost documents past the top ones shows there.
    hits.push_back(ScoredDoc{top->matchCount, 0.0});
    return hits;
}

TEST(SearchConcurrency, ThreadsSharingOneReaderExpandTermsAsOneThreadDoes) {
    // Every document has "c" (long postings with skip data); the other words are w0 to
    // w9999, so each segment's dictionary has many blocks of terms.
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    std::vector<std::string> bodies;
    for (int32_t d = 0; d < 4800; ++d) {
        std::string body = "c";
        for (int32_t w = 0; w < 5; ++w) {
            body += " w" + std::to_string(random() % 10000);
        }
        bodies.push_back(body);
    }
    SearchIndex index(bodies, {800, 800, 800, 800, 800, 800});
    const int32_t queries = 36;
    std::vector<std::vector<ScoredDoc>> expected;
    {
        // On a reader of its own, so that the shared one starts with nothing cached.
        index::IndexReader* reader = index::IndexReader::open(&index.directory);
        IndexSearcher searcher(reader);
        for (int32_t n = 0; n < queries; ++n) {
            RefGuard<Query> query(expandingQueryNumber(n));
            expected.push_back(runQuery(searcher, query.get()));
        }
        reader->close();
        releaseRef(reader);
    }
    EXPECT_EQ(
        0, mismatchesOnThreads(index.reader, expected, 2, [](IndexSearcher& searcher, int32_t n) {
            RefGuard<Query> query(expandingQueryNumber(n));
            return runQuery(searcher, query.get());
        }));
    EXPECT_GT(expected[0].back().doc, 0) << "the first prefix matches nothing";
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
