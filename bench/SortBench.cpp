// Benchmark: field cache building, sorted searches, filters and the multi-searcher over a
// seeded synthetic index.
//
// 100,000 documents, each with an integer "n" (0 to 99,999, a permutation), a string "s"
// (six letters, from a seeded generator; one document in ten has none), and a body "body"
// that always holds "all" and holds "even" for even n. The index is built once in memory
// and optimised into one segment; four sub-indexes hold the same documents in quarters for
// the multi-searcher. Every workload checks its hit count and its best hit against values
// computed from the generated documents, so a fast wrong change fails.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/search/CachingWrapperFilter.h"
#include "vornix/search/FieldCache.h"
#include "vornix/search/FieldCacheImpl.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/MultiSearcher.h"
#include "vornix/search/RangeFilter.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace {

// Both the generator and the checks lean on this count: "n" runs from 0 to DocumentCount - 1, so
// the largest value looked for is 99,999.
constexpr int32_t DocumentCount = 100000;
// Must divide DocumentCount evenly. Each part takes docs.size() / Parts documents, here 25,000,
// and a remainder would be left out of the sub-indexes and make the multi-searcher's match count
// too low.
constexpr int32_t Parts = 4;

// The string is filled in even when hasString is false, so test the flag before using s.
struct GeneratedDoc {
    int32_t n;
    bool hasString;
    std::u16string s;
};

// Widens one char to one UTF-16 unit, which is right for ASCII only. The caller here passes
// decimal digits.
std::u16string toText(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// One in-memory index of docs[first, first + count).
struct BenchIndex {
    // Declared first so that it is destroyed last: the reader opened on it and the searcher over
    // that reader are gone by then.
    store::RAMDirectory directory;
    index::IndexReader* reader = nullptr;
    std::unique_ptr<search::IndexSearcher> searcher;

    // Documents are added in the order of the generated list. The checks compare document numbers
    // with positions in that list, so adding, skipping or reordering documents here breaks the
    // expected best hits.
    BenchIndex(const std::vector<GeneratedDoc>& docs, size_t first, size_t count) {
        analysis::SimpleAnalyzer analyzer;
        {
            // The inner scope ends the writer before the reader is opened below, while the
            // analyzer it points to is still alive.
            index::IndexWriter writer(&directory, &analyzer, true);
            writer.setMaxBufferedDocs(1000);
            for (size_t i = first; i < first + count; ++i) {
                const GeneratedDoc& g = docs[i];
                // The guard drops this loop's reference at the end of each pass, so the documents
                // do not pile up while the index is built.
                vornix::RefGuard<document::Document> doc(new document::Document());
                const std::u16string n = toText(std::to_string(g.n));
                doc->add(new document::Field(
                    u"n", n.c_str(), document::Field::StoreNo | document::Field::IndexUntokenized));
                // A document without a string gets no "s" field at all rather than an empty one.
                // The string sort relies on this to put such documents first.
                if (g.hasString) {
                    doc->add(new document::Field(
                        u"s", g.s.c_str(),
                        document::Field::StoreNo | document::Field::IndexUntokenized));
                }
                // Tokenized, unlike the other two fields, so that "all even" gives two separate
                // terms and a query for "all" matches even and odd documents alike.
                doc->add(new document::Field(
                    u"body", g.n % 2 == 0 ? u"all even" : u"all",
                    document::Field::StoreNo | document::Field::IndexTokenized));
                writer.addDocument(doc.get());
            }
            writer.optimize();
            writer.close();
        }
        reader = index::IndexReader::open(&directory);
        searcher.reset(new search::IndexSearcher(reader));
    }
    // Undoes the construction in reverse: the searcher uses the reader, so it goes first, then the
    // reader is closed and its reference dropped.
    ~BenchIndex() {
        searcher.reset();
        reader->close();
        releaseRef(reader);
    }
};

struct Fixture {
    std::vector<GeneratedDoc> docs;
    std::unique_ptr<BenchIndex> whole;
    std::vector<std::unique_ptr<BenchIndex>> parts;
    // Works on raw pointers to the searchers owned by parts, so those must stay alive as long as
    // this does.
    std::unique_ptr<search::MultiSearcher> multi;
    // Document with the smallest string; with the largest n; count of strings in [c, f).
    int32_t smallestStringDoc = -1;
    int32_t largestNDoc = -1;
    int32_t rangeCount = 0;

    Fixture() {
        // The seed fixes the engine's sequence. std::shuffle may still give another permutation
        // with another standard library, which does no harm because the expected answers are
        // computed from the documents actually generated.
        std::mt19937 random(20261222);
        std::vector<int32_t> values(DocumentCount);
        for (int32_t i = 0; i < DocumentCount; ++i) {
            values[static_cast<size_t>(i)] = i;
        }
        std::shuffle(values.begin(), values.end(), random);
        for (int32_t d = 0; d < DocumentCount; ++d) {
            GeneratedDoc g;
            g.n = values[static_cast<size_t>(d)];
            // One draw decides on the string, then six draws make the letters whether or not it is
            // kept, so each document uses seven draws.
            g.hasString = random() % 10 != 0;
            for (int32_t i = 0; i < 6; ++i) {
                g.s.push_back(static_cast<char16_t>(u'a' + random() % 26));
            }
            docs.push_back(g);
        }
        for (int32_t d = 0; d < DocumentCount; ++d) {
            const GeneratedDoc& g = docs[static_cast<size_t>(d)];
            // The first test also guards the index: while no candidate exists, smallestStringDoc
            // is -1 and must not be used as a position. The strict comparison keeps the earliest
            // document among equal strings.
            if (g.hasString &&
                (smallestStringDoc < 0 || g.s < docs[static_cast<size_t>(smallestStringDoc)].s)) {
                smallestStringDoc = d;
            }
            if (g.n == DocumentCount - 1) {
                largestNDoc = d;
            }
            // The same half-open range as the filters below: "czzzzz" counts, "faaaaa" does not.
            // With nine in ten documents having a string and three of 26 first letters matching,
            // expect roughly 10,400.
            if (g.hasString && g.s >= u"c" && g.s < u"f") {
                ++rangeCount;
            }
        }
        whole.reset(new BenchIndex(docs, 0, docs.size()));
        std::vector<search::Searchable*> list;
        const size_t quarter = docs.size() / Parts;
        for (int32_t p = 0; p < Parts; ++p) {
            // Parts are cut in order and without gaps: part 2 starts at document 50,000. The
            // multi-searcher check depends on this order.
            parts.emplace_back(new BenchIndex(docs, quarter * static_cast<size_t>(p), quarter));
            list.push_back(parts.back()->searcher.get());
        }
        // The constructor is given a bare pointer without a count, so this null entry marks the
        // end of the list.
        list.push_back(nullptr);
        multi.reset(new search::MultiSearcher(list.data()));
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timing loops, so
// the build is not measured. It is never deleted, so no index is torn down at exit.
Fixture& fixture() {
    static Fixture* built = new Fixture();
    return *built;
}

// The caller owns the returned query and has to release it. The guard gives up this function's
// reference to the term on return, so the query must hold one of its own.
search::TermQuery* bodyQuery(const TCHAR* text) {
    vornix::RefGuard<index::Term> term(new index::Term(u"body", text));
    return new search::TermQuery(term.get());
}

void BM_FieldCacheInts(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new cache for each iteration, so that the array is built again every time instead of
        // being found from the pass before.
        search::FieldCacheImpl cache;
        search::FieldCacheAuto* entry = cache.getInts(f.whole->reader, u"n");
        // The array is indexed by document number. Looking at the document with the largest n
        // shows that parsing and placement both worked.
        if (entry->intArray[f.largestNDoc] != DocumentCount - 1) {
            state.SkipWithError("wrong integer for the largest value");
        }
        benchmark::DoNotOptimize(entry);
    }
    state.SetItemsProcessed(state.iterations() * DocumentCount);
}

void BM_FieldCacheStringIndex(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        search::FieldCacheImpl cache;
        search::FieldCacheAuto* entry = cache.getStringIndex(f.whole->reader, u"s");
        // Orders of real strings start at 1, which leaves 0 for documents that have none.
        if (entry->stringIndex->order[f.smallestStringDoc] != 1) {
            state.SkipWithError("wrong order for the smallest string");
        }
        benchmark::DoNotOptimize(entry);
    }
    state.SetItemsProcessed(state.iterations() * DocumentCount);
}

// Top 10 of every document by the sort, through the cached comparators.
void sortedTop10(benchmark::State& state, search::Searchable* searcher, search::Sort* sort,
                 int32_t expectedFirst) {
    vornix::RefGuard<search::TermQuery> query(bodyQuery(u"all"));
    for (auto _ : state) {
        vornix::RefGuard<search::TopFieldDocs> top(
            searcher->searchSorted(query.get(), nullptr, 10, sort));
        // matchCount covers all matching documents, while topHitCount covers just the ten kept. A
        // negative expectedFirst turns off the check of the best hit.
        if (top->matchCount != DocumentCount || top->topHitCount != 10 ||
            (expectedFirst >= 0 && top->topHits[0].doc != expectedFirst)) {
            state.SkipWithError("sorted search gave an unexpected result");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * DocumentCount);
}

void BM_SortedByString(benchmark::State& state) {
    Fixture& f = fixture();
    vornix::RefGuard<search::SortField> byString(
        new search::SortField(u"s", search::SortField::ByString, false));
    search::Sort sort(byString.get());
    // Documents without a string come first: the best hit is the first such document.
    int32_t firstWithout = 0;
    // Needs at least one document without a string, which a one-in-ten draw over 100,000 documents
    // provides. Many documents tie for first place, so the check also requires ties to go to the
    // lowest document number.
    while (f.docs[static_cast<size_t>(firstWithout)].hasString) {
        ++firstWithout;
    }
    sortedTop10(state, f.whole->searcher.get(), &sort, firstWithout);
}

void BM_SortedByIntDescending(benchmark::State& state) {
    Fixture& f = fixture();
    // The true reverses the order. Since n is a permutation, 99,999 occurs once and the best hit
    // has no ties.
    search::Sort sort(u"n", true);
    sortedTop10(state, f.whole->searcher.get(), &sort, f.largestNDoc);
}

void BM_SortedByIndexOrder(benchmark::State& state) {
    Fixture& f = fixture();
    sortedTop10(state, f.whole->searcher.get(), search::Sort::indexOrderSort(), 0);
}

void BM_RelevanceTop10ForComparison(benchmark::State& state) {
    Fixture& f = fixture();
    vornix::RefGuard<search::TermQuery> query(bodyQuery(u"all"));
    for (auto _ : state) {
        // Same query and same limit of ten as the sorted runs, but ranked by score, so the
        // difference in time is the cost of sorting by a field.
        vornix::RefGuard<search::TopDocs> top(
            f.whole->searcher->searchTop(query.get(), nullptr, 10));
        if (top->matchCount != DocumentCount) {
            state.SkipWithError("relevance search gave an unexpected count");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * DocumentCount);
}

void BM_MultiSearcherSortedByIntDescending(benchmark::State& state) {
    Fixture& f = fixture();
    search::Sort sort(u"n", true);
    // The expected number is a position in the whole list, so the multi-searcher has to number its
    // parts one after another: local document 1 of part 2 becomes 50,001.
    sortedTop10(state, f.multi.get(), &sort, f.largestNDoc);
}

void BM_RangeFilterBits(benchmark::State& state) {
    Fixture& f = fixture();
    // Lower bound included, upper bound excluded, matching how rangeCount was counted. Change both
    // together.
    search::RangeFilter filter(u"s", u"c", u"f", true, false);
    for (auto _ : state) {
        std::unique_ptr<util::BitSet> bits(filter.allowedDocs(f.whole->reader));
        if (bits->count() != f.rangeCount) {
            state.SkipWithError("range filter count differs from the documents");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * DocumentCount);
}

void BM_CachedRangeFilterSearch(benchmark::State& state) {
    Fixture& f = fixture();
    // One filter object serves all iterations, so the bits computed for this reader can be reused.
    // The benchmark above computes them anew on each pass.
    search::CachingWrapperFilter filter(new search::RangeFilter(u"s", u"c", u"f", true, false),
                                        true);
    vornix::RefGuard<search::TermQuery> query(bodyQuery(u"all"));
    for (auto _ : state) {
        vornix::RefGuard<search::TopDocs> top(
            f.whole->searcher->searchTop(query.get(), &filter, 10));
        if (top->matchCount != f.rangeCount) {
            state.SkipWithError("filtered search count differs from the documents");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * DocumentCount);
}

BENCHMARK(BM_FieldCacheInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldCacheStringIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedByString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedByIntDescending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedByIndexOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelevanceTop10ForComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiSearcherSortedByIntDescending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFilterBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedRangeFilterSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornix
