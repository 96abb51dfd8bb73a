// Benchmark: snippets of a page of hits, with and without offsets vectors, against the
// search itself; and "did you mean" for misspelt words.
//
// The index is built once, in memory, from 12 MB of documents spread over the benchmark
// corpus (bench/corpus/corpus.jsonl; VORNIX_BENCH_CORPUS names another file) with the
// standard analyzer, optimised into one segment. Each body is stored twice: in "plain"
// (no term vector: snippets analyse the text again) and in "vectors" (a term vector with
// positions and offsets). The queries are built from terms picked by document frequency
// (the 20th, 300th and 3000th term of "plain"), so every machine runs the same shapes:
// one term, two optional terms, two required terms, a phrase and a prefix. Each snippet
// workload checks that every hit of the page gets a marked fragment, and the two fields
// give the same marks; a mismatch stops it with an error.
//
// The suggestion workload corrects misspelt frequent words (a letter dropped, doubled,
// swapped) over the dictionary of the same index, or over the "body" field of the index
// in the folder VORNIX_BENCH_SUGGEST_INDEX (e.g. `vornix index` of the whole corpus), and
// checks that each comes back as the word it was made from.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/handles/HxString.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/Highlighter.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/Suggester.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace {

constexpr size_t TextBudgetBytes = 12u << 20;
constexpr size_t ShortestParagraph = 40;
constexpr int32_t PageSize = 10;

const int32_t Stored = document::Field::StoreYes | document::Field::IndexTokenized;
const int32_t StoredWithVectors =
    Stored | document::Field::TermVectorYes | document::Field::TermVectorWithPositionsOffsets;

// One query over both fields, with the top hits of its "plain" form.
struct BenchQuery {
    std::u16string text;
    RefGuard<search::Query> plain;
    RefGuard<search::Query> vectors;
    std::vector<int32_t> page;
};

struct Fixture {
    store::RAMDirectory directory;
    analysis::standard::StandardAnalyzer analyzer;
    index::IndexReader* reader = nullptr;
    std::unique_ptr<search::IndexSearcher> searcher;
    std::vector<std::unique_ptr<BenchQuery>> queries;
    // By falling document frequency.
    std::vector<std::pair<int32_t, std::u16string>> byFrequency;
    int32_t documents = 0;
    std::string problem;

    Fixture() {
        const std::vector<std::u16string> bodies =
            bench::corpusBodies(TextBudgetBytes, ShortestParagraph);
        if (bodies.size() < 5000) {
            problem = "too little text in the corpus: run bench/setup-corpus.sh first";
            return;
        }
        {
            index::IndexWriter writer(&directory, &analyzer, true);
            writer.setMaxBufferedDocs(1000);
            for (const std::u16string& body : bodies) {
                RefGuard<document::Document> doc(new document::Document());
                doc->add(new document::Field(u"plain", body.c_str(), Stored));
                doc->add(new document::Field(u"vectors", body.c_str(), StoredWithVectors));
                writer.addDocument(doc.get());
            }
            writer.optimize();
            writer.close();
        }
        reader = index::IndexReader::open(&directory);
        searcher.reset(new search::IndexSearcher(reader));
        documents = reader->maxDoc();
        RefGuard<index::TermEnum> all(reader->terms());
        while (all->next()) {
            index::Term* term = all->term(false);
            if (std::u16string(term->field()) == u"plain") {
                byFrequency.push_back({-all->docFreq(), term->text()});
            }
        }
        all->close();
        std::sort(byFrequency.begin(), byFrequency.end());
        if (byFrequency.size() <= 3000) {
            problem = "too few distinct terms";
            return;
        }
        const std::u16string& t20 = byFrequency[20].second;
        const std::u16string& t300 = byFrequency[300].second;
        const std::u16string& t3000 = byFrequency[3000].second;
        // The prefix: the 300th term's first three letters, past the clause limit or not.
        search::BooleanQuery::setMaxClauseCount(1u << 20);
        for (const std::u16string& text :
             {t300, t20 + u" " + t300, t300 + u" " + t3000, u"+" + t20 + u" +" + t300,
              u"\"" + firstPhrase(bodies) + u"\"", t300.substr(0, 3) + u"*"}) {
            auto q = std::make_unique<BenchQuery>();
            q->text = text;
            q->plain.reset(queryParser::QueryParser::parse(text.c_str(), u"plain", &analyzer));
            q->vectors.reset(queryParser::QueryParser::parse(text.c_str(), u"vectors", &analyzer));
            RefGuard<search::TopDocs> top(searcher->searchTop(q->plain.get(), nullptr, PageSize));
            for (int32_t i = 0; i < top->topHitCount; ++i) {
                q->page.push_back(top->topHits[i].doc);
            }
            if (q->page.empty()) {
                problem = "a query finds nothing: " + hxToUtf8(text);
                return;
            }
            queries.push_back(std::move(q));
        }
    }
    ~Fixture() {
        queries.clear();
        searcher.reset();
        if (reader != nullptr) {
            reader->close();
            releaseRef(reader);
        }
    }

    // Two words that follow each other in the middle document, as analysed.
    std::u16string firstPhrase(const std::vector<std::u16string>& bodies) {
        const std::u16string& body = bodies[bodies.size() / 2];
        std::vector<std::u16string> words;
        analyzer.forEachToken(u"plain", body.c_str(), static_cast<int32_t>(body.size()),
                              [&](analysis::Token& token) {
                                  words.emplace_back(token.termText());
                                  return words.size() < 12;
                              });
        return words.size() >= 12 ? words[10] + u" " + words[11] : u"";
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture();
    return *built;
}

void BM_SearchPageOfTen(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    for (auto _ : state) {
        for (const auto& q : f.queries) {
            RefGuard<search::TopDocs> top(f.searcher->searchTop(q->plain.get(), nullptr, PageSize));
            benchmark::DoNotOptimize(top->topHits);
        }
    }
    state.counters["documents"] = f.documents;
    state.SetItemsProcessed(state.iterations() * int64_t(f.queries.size()));
    state.SetLabel("queries");
}

// The snippets of every page: a highlighter per query, the fragments of each hit.
void runSnippets(benchmark::State& state, bool vectors) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    int64_t snippets = 0;
    int64_t matched = 0;
    int64_t expected = 0;
    std::vector<search::HighlightFragment> fragments;
    for (auto _ : state) {
        matched = 0;
        expected = 0;
        for (const auto& q : f.queries) {
            search::Query* query = vectors ? q->vectors.get() : q->plain.get();
            search::Highlighter highlighter(query, f.reader, &f.analyzer);
            for (int32_t doc : q->page) {
                matched += highlighter.fragments(doc, vectors ? u"vectors" : u"plain", fragments) ==
                           search::Highlighter::Matched;
                benchmark::DoNotOptimize(fragments.data());
            }
            expected += int64_t(q->page.size());
        }
        snippets += expected;
    }
    if (matched != expected) {
        state.SkipWithError(("marked snippets " + std::to_string(matched) + ", expected " +
                             std::to_string(expected))
                                .c_str());
        return;
    }
    state.counters["snippets"] = double(expected);
    state.SetItemsProcessed(snippets);
    state.SetLabel("snippets");
}

void BM_SnippetsReanalysed(benchmark::State& state) {
    runSnippets(state, false);
}
void BM_SnippetsFromOffsetsVectors(benchmark::State& state) {
    runSnippets(state, true);
}

// Misspellings of frequent words (a letter dropped, doubled, swapped) corrected.
void BM_SuggestMisspeltWord(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    index::IndexReader* reader = f.reader;
    std::u16string field = u"plain";
    const char* folder = std::getenv("VORNIX_BENCH_SUGGEST_INDEX");
    if (folder != nullptr && *folder != 0) {
        reader = index::IndexReader::open(hxFromUtf8(folder));
        field = u"body";
    } else {
        reader->addRef();
    }
    std::vector<std::pair<std::u16string, std::u16string>> cases;
    for (size_t rank : {40, 100, 400, 1000, 2000}) {
        const std::u16string& word = f.byFrequency[rank].second;
        if (word.size() < 6) {
            continue;
        }
        cases.push_back({word.substr(0, 2) + word.substr(3), word});
        cases.push_back({word.substr(0, 3) + word[3] + word.substr(3), word});
        cases.push_back({word.substr(0, 2) + word[3] + word[2] + word.substr(4), word});
    }
    int64_t terms = 0;
    for (RefGuard<index::TermEnum> all(reader->terms()); all->next();) {
        terms += std::u16string(all->term(false)->field()) == field;
    }
    int32_t right = 0;
    {
        search::Suggester suggester(reader, &f.analyzer);
        for (auto _ : state) {
            right = 0;
            for (const auto& [misspelt, word] : cases) {
                right += suggester.suggestTerm(field.c_str(), misspelt) == word;
            }
        }
    }
    if (reader != f.reader) {
        reader->close();
    }
    releaseRef(reader);
    if (right != int32_t(cases.size())) {
        state.SkipWithError(
            ("corrected " + std::to_string(right) + " of " + std::to_string(cases.size())).c_str());
        return;
    }
    state.counters["dictionary"] = double(terms);
    state.SetItemsProcessed(state.iterations() * int64_t(cases.size()));
    state.SetLabel("words");
}

BENCHMARK(BM_SearchPageOfTen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnippetsReanalysed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnippetsFromOffsetsVectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestMisspeltWord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornix
