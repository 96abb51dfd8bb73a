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
#include "vornix/util/KavrelError.h"

namespace {

using vornix::index::IndexReader;
using vornix::index::Term;
using vornix::index::TermDocs;
using vornix::index::TermEnum;

std::u16string widen(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0 && i + 3 < utf8.size()) {
            code = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) |
                   ((utf8[i + 2] & 0x3Fu) << 6) | (utf8[i + 3] & 0x3Fu);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < utf8.size()) {
            code = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            code = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
            length = 2;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// The value of a string member "key" of a one-line JSON object, unescaped; empty if absent.
std::string jsonString(const std::string& line, const std::string& key) {
    const std::string needle = "\"" + key + "\"";
    size_t at = line.find(needle);
    if (at == std::string::npos) {
        return "";
    }
    at = line.find('"', line.find(':', at + needle.size()) + 1);
    if (at == std::string::npos) {
        return "";
    }
    std::string value;
    for (size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            break;
        }
        if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            if (e == 'n' || e == 't' || e == 'r') {
                value.push_back(' ');
            } else if (e == 'u' && i + 4 < line.size()) {
                const uint32_t code = std::stoul(line.substr(i + 1, 4), nullptr, 16);
                i += 4;
                if (code < 0x80) {
                    value.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    value.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    value.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    value.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    value.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
            } else {
                value.push_back(e);
            }
        } else {
            value.push_back(c);
        }
    }
    return value;
}

// The source tree: VORNIX_SOURCE_DIR, else the folder above this file's.
std::string sourceDir() {
    const char* dir = std::getenv("VORNIX_SOURCE_DIR");
    if (dir != nullptr) {
        return dir;
    }
    std::string file = __FILE__;
    file = file.substr(0, file.find_last_of('/'));
    return file.substr(0, file.find_last_of('/'));
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Inverts each document into a one-document segment in memory, merges every batch of
// them into one segment on disk, and finally merges the batches into the single segment
// the workloads read. Returns the folder, or "" when there is no corpus.
std::string ensureIndex() {
    const std::string folder = sourceDir() + "/bench/work/postings-index";
    if (exists(folder + "/segments")) {
        return folder;
    }
    const char* corpusEnv = std::getenv("VORNIX_BENCH_CORPUS");
    const std::string corpus =
        corpusEnv != nullptr ? corpusEnv : sourceDir() + "/bench/corpus/corpus.jsonl";
    std::ifstream in(corpus, std::ios::binary);
    if (!in) {
        return "";
    }
    std::system(("mkdir -p '" + folder + "'").c_str());
    vornix::store::Directory* disk = vornix::store::FSDirectory::getDirectory(widen(folder), true);
    vornix::analysis::standard::StandardAnalyzer analyzer;
    vornix::index::SegmentInfos batches;
    constexpr int32_t BatchSize = 1000;
    std::string line;
    bool more = true;
    while (more) {
        auto* memory = new vornix::store::RAMDirectory();
        vornix::index::DocumentWriter inverter(memory, &analyzer, nullptr, 10000, 128);
        std::vector<std::u16string> names;
        while (static_cast<int32_t>(names.size()) < BatchSize) {
            if (!std::getline(in, line)) {
                more = false;
                break;
            }
            const std::string body = jsonString(line, "body");
            if (body.empty()) {
                continue;
            }
            vornix::document::Document doc;
            doc.add(new vornix::document::Field(
                u"id", widen(jsonString(line, "id")).c_str(),
                vornix::document::Field::StoreYes | vornix::document::Field::IndexUntokenized));
            doc.add(new vornix::document::Field(
                u"body", widen(body).c_str(),
                vornix::document::Field::StoreNo | vornix::document::Field::IndexTokenized));
            names.push_back(
                vornix::index::SegmentInfos::segmentName(static_cast<int32_t>(names.size())));
            inverter.addDocument(names.back(), &doc);
        }
        if (!names.empty()) {
            const std::u16string name = vornix::index::SegmentInfos::segmentName(batches.counter++);
            auto* merger = new vornix::index::SegmentMerger(disk, name, 128, false);
            for (const std::u16string& one : names) {
                vornix::index::SegmentInfo info(one, 1, memory);
                merger->add(new vornix::index::SegmentReader(&info));
            }
            const int32_t count = merger->merge();
            merger->closeReaders();
            vornix::releaseRef(merger);
            batches.add(new vornix::index::SegmentInfo(name, count, disk));
        }
        memory->close();
        vornix::releaseRef(memory);
    }
    const std::u16string finalName = vornix::index::SegmentInfos::segmentName(batches.counter++);
    auto* merger = new vornix::index::SegmentMerger(disk, finalName, 128, false);
    for (int32_t i = 0; i < batches.size(); ++i) {
        merger->add(new vornix::index::SegmentReader(batches.info(i)));
    }
    const int32_t total = merger->merge();
    merger->closeReaders();
    vornix::releaseRef(merger);
    vornix::index::SegmentInfos infos;
    infos.counter = batches.counter;
    infos.add(new vornix::index::SegmentInfo(finalName, total, disk));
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
    IndexReader* reader = nullptr;
    std::vector<Term*> terms;
    std::vector<int64_t> docFreqs;
    int64_t totalPostings = 0;
};

Corpus& corpus() {
    static Corpus* shared = [] {
        auto* c = new Corpus();
        const std::string folder = ensureIndex();
        if (folder.empty()) {
            return c;
        }
        c->reader = IndexReader::open(widen(folder));
        std::vector<std::pair<int32_t, Term*>> byFreq;
        TermEnum* terms = c->reader->terms();
        while (terms->next()) {
            Term* term = terms->term(false);
            if (std::u16string(term->field()) != u"body") {
                continue;
            }
            byFreq.push_back({terms->docFreq(), terms->term()});
        }
        terms->close();
        vornix::releaseRef(terms);
        std::sort(byFreq.begin(), byFreq.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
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

bool ready(benchmark::State& state) {
    if (corpus().reader == nullptr) {
        state.SkipWithError("no corpus: run bench/setup-corpus.sh first");
        return false;
    }
    return true;
}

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
    TermDocs* docs = c.reader->termDocs();
    int64_t visited = 0;
    for (auto _ : state) {
        visited = 0;
        for (Term* term : c.terms) {
            docs->seek(term);
            while (docs->next()) {
                ++visited;
            }
        }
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
    std::vector<int32_t> docBuffer(state.range(0));
    std::vector<int32_t> freqBuffer(state.range(0));
    int64_t visited = 0;
    for (auto _ : state) {
        visited = 0;
        for (Term* term : c.terms) {
            docs->seek(term);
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
    state.counters["landings"] = static_cast<double>(landed);
}

BENCHMARK(PostingsNext)->Unit(benchmark::kMillisecond);
BENCHMARK(PostingsBulkRead)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(PostingsSkipTo)
    ->Arg(2)
    ->Arg(8)
    ->Arg(64)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

}  // namespace
