// Tokenizing real English text with the standard and simple analyzers, and decoding it.
//
// The text comes from the file named by VORNIX_BENCH_TEXT; without it, 4 MB of document
// bodies spread over the benchmark corpus (bench/corpus/corpus.jsonl, made by
// bench/setup-corpus.sh), one after another. Reports
// MB/s of UTF-8 input and the token count, which must be the same in every iteration.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchCorpus.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/analysis/standard/StandardTokenizer.h"
#include "vornix/handles/HxString.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/FileReader.h"
#include "vornix/util/Reader.h"

namespace {

const size_t FallbackBytes = 4u << 20;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The benchmark text, as UTF-8 and decoded.
struct Corpus {
    std::string utf8;
    std::u16string text;
    std::string source;
    std::string path;  // a file holding exactly `utf8`

    Corpus() {
        const char* named = std::getenv("VORNIX_BENCH_TEXT");
        if (named != nullptr && *named != 0) {
            utf8 = readFile(named);
            source = named;
            path = named;
        } else {
            for (const std::u16string& body : vornix::bench::corpusBodies(FallbackBytes, 1)) {
                utf8 += vornix::store::toUtf8(body);
                utf8 += '\n';
            }
            source = vornix::bench::corpusPath();
            path = "/tmp/vornix-bench-text-" + std::to_string(::getpid()) + ".txt";
            std::ofstream out(path, std::ios::binary);
            out << utf8;
        }
        text = hxFromUtf8(utf8);
    }
    ~Corpus() {
        if (std::getenv("VORNIX_BENCH_TEXT") == nullptr) {
            std::remove(path.c_str());
        }
    }
};

const Corpus& corpus() {
    static Corpus instance;
    return instance;
}

// Runs the analyzer's stream over the whole text; returns the number of tokens.
int64_t countTokens(vornix::analysis::Analyzer& analyzer, vornix::util::Reader* reader,
                    vornix::analysis::Token& token) {
    vornix::analysis::TokenStream* stream = analyzer.tokenStream(u"body", reader);
    int64_t tokens = 0;
    while (stream->next(&token)) {
        ++tokens;
    }
    stream->close();
    vornix::releaseRef(stream);
    return tokens;
}

void runAnalyzer(benchmark::State& state, vornix::analysis::Analyzer& analyzer) {
    const Corpus& c = corpus();
    if (c.utf8.empty()) {
        state.SkipWithError("no text: run bench/setup-corpus.sh or set VORNIX_BENCH_TEXT");
        return;
    }
    vornix::analysis::Token token;
    int64_t expected = -1;
    for (auto _ : state) {
        // In place, as the indexer reads a field's string value.
        vornix::util::StringReader reader(c.text.data(), static_cast<int32_t>(c.text.size()),
                                          false);
        int64_t tokens = countTokens(analyzer, &reader, token);
        if (expected != -1 && tokens != expected) {
            state.SkipWithError("token count changed between iterations");
            return;
        }
        expected = tokens;
    }
    if (expected <= 0) {
        state.SkipWithError("no tokens");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.utf8.size()));
    state.counters["tokens"] = static_cast<double>(expected);
    state.counters["MB"] = static_cast<double>(c.utf8.size()) / 1e6;
    state.SetLabel(c.source);
}

void TokenizeStandardAnalyzer(benchmark::State& state) {
    vornix::analysis::standard::StandardAnalyzer analyzer;
    runAnalyzer(state, analyzer);
}

void TokenizeSimpleAnalyzer(benchmark::State& state) {
    vornix::analysis::SimpleAnalyzer analyzer;
    runAnalyzer(state, analyzer);
}

void TokenizeWhitespaceAnalyzer(benchmark::State& state) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    runAnalyzer(state, analyzer);
}

// Reading the text file through the UTF-8 decoder into the simple analyzer.
void TokenizeUtf8FileSimpleAnalyzer(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.utf8.empty()) {
        state.SkipWithError("no text: run bench/setup-corpus.sh or set VORNIX_BENCH_TEXT");
        return;
    }
    vornix::analysis::SimpleAnalyzer analyzer;
    vornix::analysis::Token token;
    int64_t expected = -1;
    for (auto _ : state) {
        vornix::util::FileReader reader(c.path.c_str(), "UTF-8");
        int64_t tokens = countTokens(analyzer, &reader, token);
        if (expected != -1 && tokens != expected) {
            state.SkipWithError("token count changed between iterations");
            return;
        }
        expected = tokens;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.utf8.size()));
    state.counters["tokens"] = static_cast<double>(expected);
}

}  // namespace

BENCHMARK(TokenizeStandardAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK(TokenizeSimpleAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK(TokenizeWhitespaceAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK(TokenizeUtf8FileSimpleAnalyzer)->Unit(benchmark::kMillisecond);
