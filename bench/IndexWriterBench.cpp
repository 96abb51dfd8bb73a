// Indexing through the handles into a file-system index: documents per second with the
// default settings and with 1000 buffered documents.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "vornix/vornix.h"

namespace {

constexpr int32_t CorpusDocuments = 2000;
constexpr int32_t WordsPerDocument = 120;

// A fixed corpus: words drawn from a 5000-word vocabulary with a Zipf-like skew, the same
// on every run.
const std::vector<HxString>& corpus() {
    // Built on the first call and shared by both benchmarks. indexCorpus calls it ahead of its
    // loop, so generating the text is not timed.
    static const std::vector<HxString> documents = [] {
        std::mt19937 random(4242);
        std::vector<HxString> vocabulary;
        for (int32_t i = 0; i < 5000; ++i) {
            HxString word;
            // Writes i + 1 in base 26, lowest digit first, so that each word differs: 0 gives
            // "bx", 25 gives "abx". Starting from 1 makes the loop run at least once.
            for (uint32_t n = static_cast<uint32_t>(i) + 1; n > 0; n /= 26) {
                word.push_back(static_cast<char16_t>(u'a' + n % 26));
            }
            vocabulary.push_back(word + u"x");
        }
        std::vector<HxString> result;
        for (int32_t d = 0; d < CorpusDocuments; ++d) {
            HxString text;
            for (int32_t w = 0; w < WordsPerDocument; ++w) {
                const double u = std::generate_canonical<double, 32>(random);
                // Cubing a number in [0, 1) crowds the draws towards the low ranks: 0.5 gives
                // 0.125 * 5000 = 625, so half of the words come from the first 625 entries. The
                // result stays below 5000 and is a valid index.
                const size_t rank = static_cast<size_t>(u * u * u * vocabulary.size());
                if (!text.empty()) {
                    text += u' ';
                }
                text += vocabulary[rank];
            }
            result.push_back(text);
        }
        return result;
    }();
    return documents;
}

// Under VORNIX_BENCH_FOLDER when set (a tmpfs shows the cost without the disk's flushes),
// else under /tmp.
HxString folder(const char* name) {
    const char* base = std::getenv("VORNIX_BENCH_FOLDER");
    // The process id keeps runs going on at the same time out of each other's folders, and the
    // name does the same for the two benchmarks.
    const std::string path = std::string(base != nullptr ? base : "/tmp") + "/vornix-bench-" +
                             std::to_string(::getpid()) + "-" + name;
    return hxFromUtf8(path);
}

// A maxBufferedDocs of 0 means that the writer's own setting is left alone; it also picks the
// folder name.
void indexCorpus(benchmark::State& state, int32_t maxBufferedDocs) {
    const std::vector<HxString>& documents = corpus();
    const HxString path = folder(maxBufferedDocs > 0 ? "buffered" : "default");
    for (auto _ : state) {
        HxStandardAnalyzer analyzer;
        // Every iteration uses the same path, and the count check below expects exactly 2000
        // documents, so each writer has to start a new index instead of adding to the last one.
        HxIndexWriter writer(path, analyzer, true);
        if (maxBufferedDocs > 0) {
            writer.setMaxBufferedDocs(maxBufferedDocs);
        }
        for (size_t i = 0; i < documents.size(); ++i) {
            HxDocument doc;
            doc.add(new HxField(u"id", hxFromUtf8(std::to_string(i)),
                                HxField::StoreYes | HxField::IndexUntokenized));
            doc.add(
                new HxField(u"contents", documents[i], HxField::StoreNo | HxField::IndexTokenized));
            writer.addDocument(doc, analyzer);
        }
        // Closing belongs to the timed work, and it has to come before the reader opens the folder
        // to count the documents.
        writer.close();
        // Reopening the index is only a check, so the clock stands still for it.
        state.PauseTiming();
        HxIndexReader reader = HxIndexReader::open(path);
        const int32_t count = reader.numDocs();
        reader.close();
        if (count != CorpusDocuments) {
            state.SkipWithError("the index does not hold every document");
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(hxToUtf8(path));
    // The benchmark library divides this total by the measured time; 3 iterations count as 6000
    // documents.
    state.counters["documents/s"] = benchmark::Counter(
        static_cast<double>(CorpusDocuments) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void HandleIndexingDefaultSettings(benchmark::State& state) {
    indexCorpus(state, 0);
}

void HandleIndexingMaxBufferedDocs1000(benchmark::State& state) {
    indexCorpus(state, 1000);
}

}  // namespace

// Wall-clock time is used so that waiting for the disk counts, which CPU time would leave out.
BENCHMARK(HandleIndexingDefaultSettings)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(HandleIndexingMaxBufferedDocs1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
