// Term dictionary: writing 1M sorted terms, then random and sequential lookups.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/index/TermInfosWriter.h"
#include "vornix/store/RAMDirectory.h"

using vornix::index::FieldInfos;
using vornix::index::Term;
using vornix::index::TermInfo;
using vornix::index::TermInfosReader;
using vornix::index::TermInfosWriter;

namespace {

constexpr size_t TermCount = 1000000;
// Listed in term order. Entries refer to these names by index, and swapping the two would break
// the ascending order the writer is fed.
const TCHAR* const Fields[] = {u"body", u"title"};

// 1M distinct words of 3 to 12 lowercase letters, sorted, split over two fields: a
// fixed corpus (seed 42) with the prefix sharing of real vocabularies.
struct Corpus {
    struct Entry {
        int field;
        std::u16string text;
    };
    // Ordered by field, then by text. No word occurs under both fields.
    std::vector<Entry> entries;

    Corpus() {
        std::mt19937 random(42);
        std::vector<std::u16string> words;
        std::uniform_int_distribution<int> length(3, 12);
        std::uniform_int_distribution<int> letter(0, 25);
        // Short words repeat often; draw until there are enough distinct ones.
        while (words.size() < TermCount) {
            // Each round adds 250,000 draws and the loop then counts distinct words. Four rounds
            // are not enough: about a tenth of the draws have three letters, and just 17,576 such
            // words exist.
            for (size_t k = 0; k < TermCount / 4; ++k) {
                std::u16string w(static_cast<size_t>(length(random)), u'a');
                for (char16_t& c : w) {
                    c = static_cast<char16_t>(u'a' + letter(random));
                }
                words.push_back(std::move(w));
            }
            // std::unique removes neighbouring duplicates only, so the sort has to come first. It
            // also gives the order that the entries keep.
            std::sort(words.begin(), words.end());
            words.erase(std::unique(words.begin(), words.end()), words.end());
        }
        // Keep TermCount of them spread over the whole alphabet.
        std::vector<std::u16string> kept;
        kept.reserve(TermCount);
        for (size_t i = 0; i < TermCount; ++i) {
            // Multiplying before dividing spreads the picks evenly. With 1,250,000 words, i = 4
            // takes word 5 and i = 999,999 takes word 1,249,998. As there are at least TermCount
            // words, no index comes up twice and no word is moved from twice.
            kept.push_back(std::move(words[i * words.size() / TermCount]));
        }
        words.swap(kept);
        // The first fifth of the vocabulary belongs to the body field, the rest to title;
        // body sorts before title, so the list stays in term order.
        size_t split = TermCount / 5;
        for (size_t i = 0; i < TermCount; ++i) {
            // With a split at 200,000, entries 0 to 199,999 go to body.
            entries.push_back({i < split ? 0 : 1, words[i]});
        }
    }
};

const Corpus& corpus() {
    static Corpus c;
    return c;
}

// Writes the whole corpus as one segment's dictionary. Terms must arrive in ascending order, which
// the corpus guarantees.
void writeDictionary(vornix::store::Directory* dir, FieldInfos* infos) {
    TermInfosWriter writer(dir, u"_0", infos);
    // One term object is refilled for each entry, which keeps a million allocations out of the
    // measured time.
    Term* term = new Term();
    TermInfo ti;
    int64_t freq = 0;
    int64_t prox = 0;
    for (const Corpus::Entry& e : corpus().entries) {
        term->set(infos->nameAt(infos->numberOf(Fields[e.field])), e.text.c_str(),
                  static_cast<int32_t>(e.text.size()), false);
        // Derived from the word's length, so each run writes the same data. A five-letter word
        // gives a docFreq of 6 and moves the two file positions on by 12 and 18.
        int32_t docFreq = 1 + static_cast<int32_t>(e.text.size() % 20);
        ti.set(docFreq, freq, prox, docFreq >= 16 ? 7 : 0);
        // Advanced after the entry is set, so each term records where its own data starts, and
        // positions never go backwards.
        freq += docFreq * 2;
        prox += docFreq * 3;
        writer.add(term, &ti);
    }
    vornix::releaseRef(term);
    // Must come before the files are measured or a reader is opened on them.
    writer.close();
}

struct Dictionary {
    vornix::store::RAMDirectory* dir = new vornix::store::RAMDirectory();
    // Passed to the reader by pointer, so it has to live as long as the reader.
    FieldInfos infos;
    TermInfosReader* reader = nullptr;
    std::vector<Term*> terms;

    Dictionary() {
        infos.add(Fields[0], true);
        infos.add(Fields[1], true);
        writeDictionary(dir, &infos);
        reader = new TermInfosReader(dir, u"_0", &infos);
        // Terms are built ahead of time so that lookups do not pay for creating them. They keep
        // the corpus order, which is what makes the sequential benchmark sequential.
        for (const Corpus::Entry& e : corpus().entries) {
            terms.push_back(new Term(Fields[e.field], e.text.c_str()));
        }
    }
};

Dictionary& dictionary() {
    static Dictionary d;
    return d;
}

void BM_TermDictionaryWrite(benchmark::State& state) {
    // Forces the corpus to be generated now, outside the timing loop.
    corpus();
    for (auto _ : state) {
        vornix::store::RAMDirectory* dir = new vornix::store::RAMDirectory();
        FieldInfos infos;
        infos.add(Fields[0], true);
        infos.add(Fields[1], true);
        writeDictionary(dir, &infos);
        // Reading the file sizes and freeing the directory are left out of the time. Creating the
        // directory and the field list is included.
        state.PauseTiming();
        state.counters["tisBytes"] = static_cast<double>(dir->fileLength(u"_0.tis"));
        state.counters["tiiBytes"] = static_cast<double>(dir->fileLength(u"_0.tii"));
        vornix::releaseRef(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * TermCount));
}
BENCHMARK(BM_TermDictionaryWrite)->Unit(benchmark::kMillisecond);

void BM_TermLookupRandom(benchmark::State& state) {
    Dictionary& d = dictionary();
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, d.terms.size() - 1);
    int64_t found = 0;
    for (auto _ : state) {
        // The result belongs to the caller and is null when the term is missing; deleting null is
        // harmless.
        TermInfo* ti = d.reader->get(d.terms[pick(random)]);
        found += ti != nullptr;
        delete ti;
    }
    // Each term looked up is in the dictionary, so hits must equal iterations.
    if (found != static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("a present term was not found");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TermLookupRandom);

void BM_TermLookupSequential(benchmark::State& state) {
    Dictionary& d = dictionary();
    size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        TermInfo* ti = d.reader->get(d.terms[next]);
        found += ti != nullptr;
        delete ti;
        // Wraps to the first term after the last, so the run may go on for longer than the
        // dictionary.
        next = next + 1 == d.terms.size() ? 0 : next + 1;
    }
    if (found != static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("a present term was not found");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TermLookupSequential);

void BM_TermLookupAbsent(benchmark::State& state) {
    Dictionary& d = dictionary();
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, d.terms.size() - 1);
    std::vector<Term*> absent;
    for (int i = 0; i < 4096; ++i) {
        const Term* t = d.terms[pick(random)];
        absent.push_back(new Term(t->field(), (std::u16string(t->text()) + u"\u00ff").c_str()));
    }
    size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        TermInfo* ti = d.reader->get(absent[next]);
        found += ti != nullptr;
        delete ti;
        next = (next + 1) % absent.size();
    }
    if (found != 0) {
        state.SkipWithError("an absent term was found");
    }
    for (Term* t : absent) {
        vornix::releaseRef(t);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TermLookupAbsent);

void BM_TermEnumerateAll(benchmark::State& state) {
    Dictionary& d = dictionary();
    for (auto _ : state) {
        vornix::index::SegmentTermEnum* e = d.reader->terms();
        size_t count = 0;
        // The enumeration starts before the first term, so next() is called ahead of counting. It
        // returns false after the last one.
        while (e->next()) {
            ++count;
        }
        vornix::releaseRef(e);
        if (count != TermCount) {
            state.SkipWithError("wrong term count");
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * TermCount));
}
BENCHMARK(BM_TermEnumerateAll)->Unit(benchmark::kMillisecond);

}  // namespace
