// Benchmark: inverting paragraphs of real text into one-document segments in memory.
//
// The documents are 8 MB of bodies spread over the benchmark corpus (bench/corpus/
// corpus.jsonl, made by bench/setup-corpus.sh; VORNIX_BENCH_CORPUS names another file),
// read at start. Each document has a stored, untokenized
// "id" and a tokenized, unstored "body". Every iteration inverts all documents in turn,
// each into segment "_0" of one RAMDirectory (replacing the previous files), with one
// DocumentWriter kept warm across documents, as the index writer's inner loop does.
//
// Counters: documents/s, bytes/s (UTF-8 bytes of body text), tokens per iteration, and the
// heap allocations per document and per token once warm (the inversion itself allocates
// nothing per token; what remains per document is the segment's files and streams).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/DocumentWriter.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/Misc.h"
#include "vornix/util/Reader.h"

namespace {

// Heap allocations made by the calling thread, for the allocation counters. A plain
// per-thread count, so the other benchmarks of this program pay next to nothing for it.
thread_local uint64_t allocationCount = 0;

}  // namespace

// Replacing the allocation functions pairs malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vornix {
namespace {

constexpr size_t CorpusBudgetBytes = 8u << 20;
constexpr size_t SmallestParagraph = 40;

struct Corpus {
    std::vector<std::u16string> paragraphs;
    size_t utf8Bytes = 0;
};

// The corpus documents' bodies, read once.
const Corpus& corpus() {
    static Corpus loaded = [] {
        Corpus c;
        c.paragraphs = bench::corpusBodies(CorpusBudgetBytes, SmallestParagraph);
        for (const std::u16string& paragraph : c.paragraphs) {
            c.utf8Bytes += store::toUtf8(paragraph).size();
        }
        return c;
    }();
    return loaded;
}

std::vector<document::Document*> makeDocuments() {
    std::vector<document::Document*> documents;
    const Corpus& c = corpus();
    for (size_t i = 0; i < c.paragraphs.size(); ++i) {
        std::string id = std::to_string(i);
        std::u16string id16(id.begin(), id.end());
        auto* document = new document::Document();
        document->add(new document::Field(
            u"id", id16.c_str(), document::Field::StoreYes | document::Field::IndexUntokenized));
        document->add(
            new document::Field(u"body", c.paragraphs[i].c_str(),
                                document::Field::StoreNo | document::Field::IndexTokenized));
        documents.push_back(document);
    }
    return documents;
}

// Distinct terms the analyzer makes of a document's body, plus its one id term: what the
// document's segment must hold.
int64_t expectedTerms(analysis::Analyzer& analyzer, const std::u16string& body) {
    std::set<std::u16string> texts;
    util::StringReader reader(body.c_str(), -1, false);
    analysis::TokenStream* stream = analyzer.tokenStream(u"body", &reader);
    analysis::Token token;
    while (stream->next(&token)) {
        texts.insert(token.termText());
    }
    stream->close();
    releaseRef(stream);
    return static_cast<int64_t>(texts.size()) + 1;
}

// Terms of the segment just written, to check the run did the work it claims.
int64_t termCount(store::Directory* directory) {
    index::FieldInfos fieldInfos(directory, u"_0.fnm");
    index::TermInfosReader terms(directory, u"_0", &fieldInfos);
    int64_t count = terms.size();
    terms.close();
    return count;
}

// Allocations that one more token costs: the same paragraph inverted once and then twice
// over (the same distinct terms, twice the tokens), on a warm writer.
double allocationsPerExtraToken(index::DocumentWriter& writer, analysis::Analyzer& analyzer) {
    const std::u16string& paragraph = corpus().paragraphs.front();
    const std::u16string doubled = paragraph + u" " + paragraph;
    uint64_t costs[2];
    int32_t i = 0;
    for (const std::u16string* text : {&paragraph, &doubled}) {
        document::Document document;
        document.add(new document::Field(
            u"body", text->c_str(), document::Field::StoreNo | document::Field::IndexTokenized));
        writer.addDocument(u"_1", &document);  // warm for this text
        uint64_t before = allocationCount;
        writer.addDocument(u"_1", &document);
        costs[i++] = allocationCount - before;
    }
    int64_t tokens = 0;
    util::StringReader reader(paragraph.c_str(), -1, false);
    analysis::TokenStream* stream = analyzer.tokenStream(u"body", &reader);
    analysis::Token token;
    while (stream->next(&token)) {
        ++tokens;
    }
    stream->close();
    releaseRef(stream);
    tokens = tokens > 0 ? tokens : 1;
    return (static_cast<double>(costs[1]) - static_cast<double>(costs[0])) /
           static_cast<double>(tokens);
}

template <class AnalyzerType>
void BM_InvertParagraphs(benchmark::State& state) {
    std::vector<document::Document*> documents = makeDocuments();
    if (documents.empty()) {
        state.SkipWithError("no corpus: run bench/setup-corpus.sh first");
        return;
    }
    AnalyzerType analyzer;
    auto* directory = new store::RAMDirectory();
    index::DocumentWriter writer(directory, &analyzer, nullptr, 10000, 128);

    // A warm pass.
    for (document::Document* document : documents) {
        writer.addDocument(u"_0", document);
    }
    int64_t distinctTerms = termCount(directory);
    double perToken = allocationsPerExtraToken(writer, analyzer);

    uint64_t allocationsBefore = allocationCount;
    int64_t iterations = 0;
    for (auto _ : state) {
        for (document::Document* document : documents) {
            writer.addDocument(u"_0", document);
        }
        ++iterations;
    }
    uint64_t allocations = allocationCount - allocationsBefore;

    int64_t docs = static_cast<int64_t>(documents.size()) * iterations;
    state.SetItemsProcessed(docs);
    state.SetBytesProcessed(static_cast<int64_t>(corpus().utf8Bytes) * iterations);
    state.counters["docs"] = static_cast<double>(documents.size());
    state.counters["allocs_per_doc"] =
        static_cast<double>(allocations) / static_cast<double>(docs > 0 ? docs : 1);
    state.counters["last_doc_terms"] = static_cast<double>(distinctTerms);
    state.counters["allocs_per_token"] = perToken;
    if (distinctTerms != expectedTerms(analyzer, corpus().paragraphs.back())) {
        state.SkipWithError("the last segment does not hold the last document's terms");
    }

    for (document::Document* document : documents) {
        releaseRef(document);
    }
    releaseRef(directory);
}

BENCHMARK_TEMPLATE(BM_InvertParagraphs, analysis::WhitespaceAnalyzer)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InvertParagraphs, analysis::SimpleAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InvertParagraphs, analysis::standard::StandardAnalyzer)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornix
