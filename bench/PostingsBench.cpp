// Postings iteration over a large real index: next, bulk read and skipTo at several strides.
//
// The index is built once from the benchmark corpus (bench/corpus/corpus.jsonl, made by
// bench/setup-corpus.sh; VORNIX_BENCH_CORPUS names another file) into
// bench/work/postings-index as one merged segment, and reused by later runs. The
// workloads walk the postings of the 64 most frequent "body" terms; each run checks the
// number of documents it visited against the dictionary's counts, so a fast wrong change
// fails instead of reporting a figure.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "BenchCorpus.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/DocumentWriter.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace {

using vornix::index::IndexReader;
using vornix::index::Term;
using vornix::index::TermDocs;
using vornix::index::TermEnum;

// True for a folder as well as a file; ensureIndex asks it about the index's segments file.
bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Inverts each document into a one-document segment in memory, merges every batch of
// them into one segment on disk, and finally merges the batches into the single segment
// the workloads read. Returns the folder, or "" when there is no corpus.
std::string ensureIndex() {
    const std::string folder = vornix::bench::sourceDir() + "/bench/work/postings-index";
    // The segments file is written only after the final merge, so its presence marks a complete
    // build, and an interrupted one starts again. The index is not compared with the corpus: after
    // changing the corpus, remove the folder to have it rebuilt.
    if (exists(folder + "/segments")) {
        return folder;
    }
    // Opened before the folder is made, so a run without a corpus leaves nothing on disk.
    std::ifstream in(vornix::bench::corpusPath(), std::ios::binary);
    if (!in) {
        return "";
    }
    std::system(("mkdir -p '" + folder + "'").c_str());
    vornix::store::Directory* disk =
        vornix::store::FSDirectory::getDirectory(vornix::store::fromUtf8(folder), true);
    vornix::analysis::standard::StandardAnalyzer analyzer;
    // A list kept in memory to name and find the batch segments. It is never written; the index on
    // disk gets its own list, infos, at the end.
    vornix::index::SegmentInfos batches;
    constexpr int32_t BatchSize = 1000;
    std::string line;
    bool more = true;
    while (more) {
        auto* memory = new vornix::store::RAMDirectory();
        vornix::index::DocumentWriter inverter(memory, &analyzer, nullptr, 10000, 128);
        std::vector<std::u16string> names;
        // Counts the documents kept, not the lines read, so lines without a body do not make a
        // batch smaller.
        while (static_cast<int32_t>(names.size()) < BatchSize) {
            if (!std::getline(in, line)) {
                // Ends the outer loop too, but only after the documents gathered so far have been
                // merged below.
                more = false;
                break;
            }
            const std::string body = vornix::bench::jsonString(line, "body");
            if (body.empty()) {
                continue;
            }
            vornix::document::Document doc;
            doc.add(new vornix::document::Field(
                u"id", vornix::store::fromUtf8(vornix::bench::jsonString(line, "id")).c_str(),
                vornix::document::Field::StoreYes | vornix::document::Field::IndexUntokenized));
            doc.add(new vornix::document::Field(
                u"body", vornix::store::fromUtf8(body).c_str(),
                vornix::document::Field::StoreNo | vornix::document::Field::IndexTokenized));
            // Names start again from 0 in each batch. They cannot clash, since every batch has its
            // own RAMDirectory.
            names.push_back(
                vornix::index::SegmentInfos::segmentName(static_cast<int32_t>(names.size())));
            inverter.addDocument(names.back(), &doc);
        }
        // The last round may find nothing left: with exactly 2000 usable documents, the third
        // round reads only the end of the file and must not write an empty segment.
        if (!names.empty()) {
            const std::u16string name = vornix::index::SegmentInfos::segmentName(batches.counter++);
            auto* merger = new vornix::index::SegmentMerger(disk, name, 128, false);
            for (const std::u16string& one : names) {
                vornix::index::SegmentInfo info(one, 1, memory);
                merger->add(new vornix::index::SegmentReader(&info));
            }
            // The merged document count becomes the size recorded for the new segment.
            const int32_t count = merger->merge();
            // The readers work on files in the memory directory, so they are closed before it is
            // closed and released below.
            merger->closeReaders();
            vornix::releaseRef(merger);
            batches.add(new vornix::index::SegmentInfo(name, count, disk));
        }
        memory->close();
        vornix::releaseRef(memory);
    }
    // Takes the next number after the batches: if three batches used 0, 1 and 2, the final segment
    // uses 3 and can be written beside its sources.
    const std::u16string finalName = vornix::index::SegmentInfos::segmentName(batches.counter++);
    auto* merger = new vornix::index::SegmentMerger(disk, finalName, 128, false);
    for (int32_t i = 0; i < batches.size(); ++i) {
        merger->add(new vornix::index::SegmentReader(batches.info(i)));
    }
    const int32_t total = merger->merge();
    merger->closeReaders();
    vornix::releaseRef(merger);
    vornix::index::SegmentInfos infos;
    // Carries the counter over, so that the numbers already given out are not used again for new
    // segments of this index.
    infos.counter = batches.counter.load();
    infos.add(new vornix::index::SegmentInfo(finalName, total, disk));
    // Written before the batch files are deleted. From here on the index names only the final
    // segment, and stopping halfway through the deletion leaves surplus files but a usable index.
    infos.write(disk);
    for (int32_t i = 0; i < batches.size(); ++i) {
        vornix::index::SegmentInfo* info = batches.info(i);
        for (const char16_t* extension :
             {u".fnm", u".frq", u".prx", u".fdx", u".fdt", u".tii", u".tis", u".f0", u".f1"}) {
            disk->deleteFile(info->name + extension, false);
        }
    }
    disk->close();
    vornix::releaseRef(disk);
    return folder;
}

// The open index and the terms the workloads walk, with their document counts.
struct Corpus {
    // Stays null when there is no corpus; ready() tests for this before a workload uses the other
    // fields.
    IndexReader* reader = nullptr;
    std::vector<Term*> terms;
    // Runs parallel to terms: docFreqs[i] belongs to terms[i].
    std::vector<int64_t> docFreqs;
    // The sum of docFreqs, which is the number of documents one full round over the terms has to
    // visit.
    int64_t totalPostings = 0;
};

Corpus& corpus() {
    // Made on first use, shared by all workloads and never deleted, so the reader and terms stay
    // valid for the whole program.
    static Corpus* shared = [] {
        auto* c = new Corpus();
        const std::string folder = ensureIndex();
        if (folder.empty()) {
            return c;
        }
        c->reader = IndexReader::open(vornix::store::fromUtf8(folder));
        std::vector<std::pair<int32_t, Term*>> byFreq;
        TermEnum* terms = c->reader->terms();
        while (terms->next()) {
            // This term is only borrowed for the field test. The call without an argument further
            // down yields a reference of our own, which is either kept in the corpus or released.
            Term* term = terms->term(false);
            if (std::u16string(term->field()) != u"body") {
                continue;
            }
            byFreq.push_back({terms->docFreq(), terms->term()});
        }
        terms->close();
        vornix::releaseRef(terms);
        // Only the counts are compared, so which of several equally frequent terms makes the cut
        // at 64 is left open. The sum of the counts is the same either way.
        std::sort(byFreq.begin(), byFreq.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        // With fewer than 64 body terms, all of them are taken.
        for (size_t i = 0; i < byFreq.size(); ++i) {
            if (i < 64) {
                c->terms.push_back(byFreq[i].second);
                c->docFreqs.push_back(byFreq[i].first);
                c->totalPostings += byFreq[i].first;
            } else {
                vornix::releaseRef(byFreq[i].second);
            }
        }
        return c;
    }();
    return *shared;
}

// Every workload calls this first. The first call may build and open the whole index, which
// therefore happens outside the timed loops.
bool ready(benchmark::State& state) {
    if (corpus().reader == nullptr) {
        state.SkipWithError("no corpus: run bench/setup-corpus.sh first");
        return false;
    }
    return true;
}

// Takes the count of one round and multiplies it by the iterations, so callers must not pass a
// total over all rounds.
void reportDocs(benchmark::State& state, int64_t visitedPerRound) {
    state.counters["docs/s"] = benchmark::Counter(
        static_cast<double>(visitedPerRound) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["postings"] = static_cast<double>(corpus().totalPostings);
}

void PostingsNext(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    Corpus& c = corpus();
    // One enumerator serves all terms and rounds through seek, so the timing covers seeking but
    // not creating it.
    TermDocs* docs = c.reader->termDocs();
    int64_t visited = 0;
    for (auto _ : state) {
        // Reset each round, so that after the loop it holds the count of one round and can be
        // compared with totalPostings.
        visited = 0;
        for (Term* term : c.terms) {
            docs->seek(term);
            while (docs->next()) {
                ++visited;
            }
        }
        // Keeps the compiler from dropping the counting as unused work.
        benchmark::DoNotOptimize(visited);
    }
    docs->close();
    vornix::releaseRef(docs);
    if (visited != c.totalPostings) {
        state.SkipWithError("next visited a wrong number of documents");
    }
    reportDocs(state, visited);
}

void PostingsBulkRead(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    Corpus& c = corpus();
    TermDocs* docs = c.reader->termDocs();
    // The benchmark's argument, 32 or 128, is the number of postings asked for per read.
    std::vector<int32_t> docBuffer(state.range(0));
    std::vector<int32_t> freqBuffer(state.range(0));
    int64_t visited = 0;
    for (auto _ : state) {
        visited = 0;
        for (Term* term : c.terms) {
            docs->seek(term);
            // A read may fill only part of the buffers, so the returned number is added and not
            // the buffer size: 100 postings through 32 slots come as 32, 32, 32 and 4, and then 0
            // ends the loop.
            for (int32_t n; (n = docs->read(docBuffer.data(), freqBuffer.data(),
                                            static_cast<int32_t>(docBuffer.size()))) > 0;) {
                visited += n;
            }
        }
        benchmark::DoNotOptimize(visited);
    }
    docs->close();
    vornix::releaseRef(docs);
    if (visited != c.totalPostings) {
        state.SkipWithError("read visited a wrong number of documents");
    }
    reportDocs(state, visited);
}

void PostingsSkipTo(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    Corpus& c = corpus();
    const int32_t stride = static_cast<int32_t>(state.range(0));
    TermDocs* docs = c.reader->termDocs();
    // The expected landing count per term, from a plain walk with next.
    int64_t expected = 0;
    // Plays the skipping loop through with next alone. The stride counts from the document landed
    // on, not from the target: with stride 2, postings 0, 1, 2, 3, 5 give landings on 0, 2 and 5,
    // so 3 are expected. Any change to the targets in the timed loop must be made here too.
    for (Term* term : c.terms) {
        docs->seek(term);
        int32_t target = 0;
        while (docs->next()) {
            if (docs->doc() >= target) {
                ++expected;
                target = docs->doc() + stride;
            }
        }
    }
    int64_t landed = 0;
    for (auto _ : state) {
        landed = 0;
        for (Term* term : c.terms) {
            docs->seek(term);
            // The document number is read only after skipTo has succeeded. Since the smallest
            // stride is 2, each new target lies beyond the current document.
            for (int32_t target = 0; docs->skipTo(target); target = docs->doc() + stride) {
                ++landed;
            }
        }
        benchmark::DoNotOptimize(landed);
    }
    docs->close();
    vornix::releaseRef(docs);
    if (landed != expected) {
        state.SkipWithError("skipTo landed on a wrong number of documents");
    }
    // Documents passed over per second: the postings covered, not the landings.
    reportDocs(state, c.totalPostings);
    // Landings of one round, which shrink as the stride grows while the postings covered stay the
    // same.
    state.counters["landings"] = static_cast<double>(landed);
}

BENCHMARK(PostingsNext)->Unit(benchmark::kMillisecond);
BENCHMARK(PostingsBulkRead)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);
// The expected landings are worked out anew inside each run, so strides can be added here without
// changing any other figure.
BENCHMARK(PostingsSkipTo)
    ->Arg(2)
    ->Arg(8)
    ->Arg(64)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

}  // namespace
