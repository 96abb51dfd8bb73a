// Benchmark: term and boolean queries over an index of real text, top 10 and paged hits.
//
// The index is built once, in memory, from 12 MB of documents spread over the benchmark
// corpus (bench/corpus/corpus.jsonl, made by bench/setup-corpus.sh; VORNIX_BENCH_CORPUS
// names another file), with the simple analyzer, and optimised into one segment. The
// query terms are picked by document frequency (the most frequent, the 20th, the 300th
// and the 3000th term of the body field), so every machine runs the same shapes of
// workload. Each workload's hit count is checked against sets built straight from the
// postings iterator; a mismatch stops the benchmark with an error, so a fast wrong change
// fails.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/Hits.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace {

constexpr size_t TextBudgetBytes = 12u << 20;
constexpr size_t ShortestParagraph = 40;

// The index, its reader and the chosen terms, built on first use.
struct Fixture {
    store::RAMDirectory directory;
    index::IndexReader* reader = nullptr;
    std::unique_ptr<search::IndexSearcher> searcher;
    std::vector<std::u16string> terms;  // by falling document frequency: ranks 0, 20, 300, 3000
    int32_t documents = 0;
    std::string problem;

    Fixture() {
        const std::vector<std::u16string> paragraphs =
            bench::corpusBodies(TextBudgetBytes, ShortestParagraph);
        if (paragraphs.size() < 5000) {
            problem = "too little text in the corpus: run bench/setup-corpus.sh first";
            return;
        }
        analysis::SimpleAnalyzer analyzer;
        {
            index::IndexWriter writer(&directory, &analyzer, true);
            writer.setMaxBufferedDocs(1000);
            for (size_t i = 0; i < paragraphs.size(); ++i) {
                vornix::RefGuard<document::Document> doc(new document::Document());
                const std::string number = std::to_string(i);
                const std::u16string id(number.begin(), number.end());
                doc->add(new document::Field(
                    u"id", id.c_str(),
                    document::Field::StoreYes | document::Field::IndexUntokenized));
                doc->add(new document::Field(
                    u"body", paragraphs[i].c_str(),
                    document::Field::StoreNo | document::Field::IndexTokenized));
                writer.addDocument(doc.get());
            }
            writer.optimize();
            writer.close();
        }
        reader = index::IndexReader::open(&directory);
        searcher.reset(new search::IndexSearcher(reader));
        documents = reader->maxDoc();
        pickTerms();
    }
    ~Fixture() {
        searcher.reset();
        if (reader != nullptr) {
            reader->close();
            releaseRef(reader);
        }
    }

    void pickTerms() {
        std::vector<std::pair<int32_t, std::u16string>> byFrequency;
        vornix::RefGuard<index::TermEnum> all(reader->terms());
        while (all->next()) {
            index::Term* term = all->term(false);
            if (std::u16string(term->field()) == u"body") {
                byFrequency.push_back({-all->docFreq(), term->text()});
            }
        }
        all->close();
        std::sort(byFrequency.begin(), byFrequency.end());
        for (size_t rank : {0, 20, 300, 3000}) {
            if (rank >= byFrequency.size()) {
                problem = "too few distinct terms";
                return;
            }
            terms.push_back(byFrequency[rank].second);
        }
    }

    // The documents of a term, read straight from the postings.
    std::set<int32_t> postings(const std::u16string& text) const {
        vornix::RefGuard<index::Term> term(new index::Term(u"body", text.c_str()));
        vornix::RefGuard<index::TermDocs> docs(reader->termDocs(term.get()));
        std::set<int32_t> result;
        while (docs->next()) {
            result.insert(docs->doc());
        }
        docs->close();
        return result;
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture();
    return *built;
}

search::Query* termQuery(const std::u16string& text) {
    vornix::RefGuard<index::Term> term(new index::Term(u"body", text.c_str()));
    return new search::TermQuery(term.get());
}

// clauses: (term rank, 'r' required, 'o' optional, 'p' prohibited)
search::Query* booleanQuery(const std::vector<std::pair<int32_t, char>>& clauses) {
    vornix::RefGuard<search::BooleanQuery> query(new search::BooleanQuery());
    for (const auto& clause : clauses) {
        query->add(termQuery(fixture().terms[static_cast<size_t>(clause.first)]), true,
                   clause.second == 'r', clause.second == 'p');
    }
    return query.take();
}

// The expected match count of the clauses, from the postings sets.
int32_t expectedCount(const std::vector<std::pair<int32_t, char>>& clauses) {
    Fixture& f = fixture();
    int32_t count = 0;
    std::vector<std::set<int32_t>> sets;
    for (const auto& clause : clauses) {
        sets.push_back(f.postings(f.terms[static_cast<size_t>(clause.first)]));
    }
    for (int32_t d = 0; d < f.documents; ++d) {
        bool any = false;
        bool ok = true;
        for (size_t i = 0; i < clauses.size(); ++i) {
            const bool in = sets[i].count(d) != 0;
            if (clauses[i].second == 'p') {
                ok = ok && !in;
            } else {
                any = any || in;
                ok = ok && (clauses[i].second != 'r' || in);
            }
        }
        count += ok && any ? 1 : 0;
    }
    return count;
}

void runTop(benchmark::State& state, const std::vector<std::pair<int32_t, char>>& clauses) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    vornix::RefGuard<search::Query> query(
        clauses.size() == 1 && clauses[0].second != 'p'
            ? termQuery(f.terms[static_cast<size_t>(clauses[0].first)])
            : booleanQuery(clauses));
    const int32_t expected = expectedCount(clauses);
    int32_t matched = 0;
    for (auto _ : state) {
        vornix::RefGuard<search::TopDocs> top(f.searcher->searchTop(query.get(), nullptr, 10));
        matched = top->matchCount;
        benchmark::DoNotOptimize(top->topHits);
    }
    if (matched != expected) {
        state.SkipWithError(
            ("hit count " + std::to_string(matched) + ", expected " + std::to_string(expected))
                .c_str());
        return;
    }
    state.counters["hits"] = matched;
    state.counters["documents"] = f.documents;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(VORNIX_BUILD_TYPE);
}

void BM_TermFrequent(benchmark::State& state) {
    runTop(state, {{0, 'o'}});
}
void BM_TermMiddle(benchmark::State& state) {
    runTop(state, {{2, 'o'}});
}
void BM_TermRare(benchmark::State& state) {
    runTop(state, {{3, 'o'}});
}
void BM_AndFrequentMiddle(benchmark::State& state) {
    runTop(state, {{0, 'r'}, {1, 'r'}});
}
void BM_AndTwentiethThreeHundredth(benchmark::State& state) {
    runTop(state, {{1, 'r'}, {2, 'r'}});
}
void BM_OrThree(benchmark::State& state) {
    runTop(state, {{0, 'o'}, {1, 'o'}, {2, 'o'}});
}
void BM_RequiredOptionalProhibited(benchmark::State& state) {
    runTop(state, {{1, 'r'}, {2, 'o'}, {0, 'p'}});
}

// A hit list read to its 200th hit: the first fetch and one more.
void BM_HitsPagedTo200(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const std::vector<std::pair<int32_t, char>> clauses = {{0, 'o'}, {1, 'o'}};
    vornix::RefGuard<search::Query> query(booleanQuery(clauses));
    const int32_t expected = expectedCount(clauses);
    int32_t length = 0;
    for (auto _ : state) {
        search::Hits hits(f.searcher.get(), query.get(), nullptr, nullptr);
        length = hits.length();
        double sum = 0.0;
        for (int32_t n = 0; n < std::min(length, 200); ++n) {
            sum += hits.score(n);
        }
        benchmark::DoNotOptimize(sum);
    }
    if (length != expected) {
        state.SkipWithError("hit list length differs from the postings");
        return;
    }
    state.counters["hits"] = length;
    state.SetLabel(VORNIX_BUILD_TYPE);
}

BENCHMARK(BM_TermFrequent);
BENCHMARK(BM_TermMiddle);
BENCHMARK(BM_TermRare);
BENCHMARK(BM_AndFrequentMiddle);
BENCHMARK(BM_AndTwentiethThreeHundredth);
BENCHMARK(BM_OrThree);
BENCHMARK(BM_RequiredOptionalProhibited);
BENCHMARK(BM_HitsPagedTo200);

}  // namespace
}  // namespace vornix
