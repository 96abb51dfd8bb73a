// Foundations: character classification and case folding, interning, top-n selection and
// the stable merge sort.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Arrays.h"
#include "vornix/util/CharClass.h"
#include "vornix/util/Intern.h"
#include "vornix/util/PriorityQueue.h"

namespace {

using namespace vornix::util;

// The text workload: 20,000 repetitions of a line mixing English, German, Russian, Japanese
// and Arabic-Indic digits, 1.1 million code units in all.
struct Segment {
    std::u16string text;
    // How many units of text isLetter must accept, counted by hand without spaces, digits and
    // punctuation: 3 + 5 + 5 + 3 = 16 for the first segment. Update it whenever the text changes.
    int letters;
};

// The order matters as well as the content: the folding check looks at fixed positions in the
// joined line, where the first segment fills units 0 to 19 and the sharp s falls on unit 24.
const Segment segments[] = {
    {u"The quick brown fox ", 16},
    {u"Stra\u00dfe \u00dcber ", 10},
    {u"\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 ", 9},
    {u"\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8 ", 6},
    {u"\u0661\u0662\u0663 42. ", 0},
};
constexpr int Repetitions = 20000;

const std::u16string& mixedText() {
    static const std::u16string text = [] {
        std::u16string line;
        for (const Segment& s : segments) {
            line += s.text;
        }
        std::u16string all;
        // A line has 20 + 12 + 10 + 7 + 8 = 57 units, so the text comes to 1,140,000.
        for (int i = 0; i < Repetitions; ++i) {
            all += line;
        }
        return all;
    }();
    return text;
}

// The segments hold 16 + 10 + 9 + 6 + 0 = 41 letters per line, so the expected total is 820,000.
int64_t expectedLetters() {
    int64_t perLine = 0;
    for (const Segment& s : segments) {
        perLine += s.letters;
    }
    return perLine * Repetitions;
}

void BM_ClassifyLetters(benchmark::State& state) {
    const std::u16string& text = mixedText();
    for (auto _ : state) {
        int64_t letters = 0;
        for (TCHAR ch : text) {
            letters += isLetter(ch) ? 1 : 0;
        }
        if (letters != expectedLetters()) {
            state.SkipWithError("wrong letter count");
            break;
        }
        benchmark::DoNotOptimize(letters);
    }
    // Counts UTF-16 storage at two bytes per unit, so 2,280,000 bytes per pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size() * sizeof(TCHAR)));
}
BENCHMARK(BM_ClassifyLetters);

void BM_FoldCaseInPlace(benchmark::State& state) {
    const std::u16string& text = mixedText();
    std::u16string work;
    for (auto _ : state) {
        // Folding overwrites its input, so each pass starts from a new copy. The copying is part
        // of the measured time.
        work = text;
        foldCaseInPlace(&work[0], static_cast<int32_t>(work.size()));
        // Folding keeps the length; "Stra\u00dfe" becomes "strase" unit for unit.
        if (work.compare(0, 4, u"the ") != 0 || work[24] != u's') {
            state.SkipWithError("wrong folding");
            break;
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size() * sizeof(TCHAR)));
}
BENCHMARK(BM_FoldCaseInPlace);

// Interning names already in the table, as every field and term construction does.
void BM_InternExistingName(benchmark::State& state) {
    const std::u16string names[] = {u"contents", u"path", u"modified", u"title"};
    const TCHAR* held[4];
    for (int i = 0; i < 4; ++i) {
        // Holding one reference to each name keeps it in the table, so that the loop below
        // measures finding an entry, not adding and removing one.
        held[i] = internText(names[i].c_str());
    }
    size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the four names and works because their number is a power of two.
        const TCHAR* p = internText(names[i & 3].c_str());
        // Equal text must give the very same pointer; comparing addresses is the point of
        // interning.
        if (p != held[i & 3]) {
            state.SkipWithError("interning gave another copy");
            break;
        }
        // Balances the call above, so the reference counts do not grow with the iterations.
        uninternText(p);
        ++i;
    }
    for (const TCHAR* p : held) {
        uninternText(p);
    }
}
BENCHMARK(BM_InternExistingName);

struct Scored {
    double score;
    int32_t doc;
};

class ScoredQueue : public PriorityQueue<Scored*> {
  public:
    explicit ScoredQueue(int32_t n) { initialize(n, false); }

  protected:
    // Among equal scores the higher document number ranks lower: with 999 each, document 9 is less
    // than document 5, so document 5 is kept in preference.
    bool lessThan(Scored* a, Scored* b) override {
        return a->score < b->score || (a->score == b->score && a->doc > b->doc);
    }
};

// A million scored documents from a fixed generator; scores are doc mod 1000, so the best
// 100 all score 999.
std::vector<Scored>& scoredDocs() {
    static std::vector<Scored> docs = [] {
        std::vector<Scored> v(1000000);
        uint64_t state = 0x2545F4914F6CDD1Dull;
        for (size_t i = 0; i < v.size(); ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            int32_t doc = static_cast<int32_t>(i);
            // The score comes from the generator's upper bits, so about a thousand of the million
            // documents share each value from 0 to 999. That leaves far more than 100 with the
            // best score.
            v[i] = {static_cast<double>((state >> 33) % 1000), doc};
        }
        return v;
    }();
    return docs;
}

void BM_TopHundredOfAMillion(benchmark::State& state) {
    std::vector<Scored>& docs = scoredDocs();
    for (auto _ : state) {
        // A new queue per iteration, since a full one would start with the winners of the pass
        // before.
        ScoredQueue queue(100);
        for (Scored& d : docs) {
            queue.insert(&d);
        }
        // top() is the weakest entry kept. If even that one scores 999, so do the other 99.
        if (queue.size() != 100 || queue.top()->score != 999.0) {
            state.SkipWithError("wrong top documents");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(docs.size()));
}
BENCHMARK(BM_TopHundredOfAMillion);

class ByScore : public Arrays::_Arrays<Scored*> {
  public:
    bool equals(Scored* a, Scored* b) const override { return a->score == b->score; }
    // Leaves the document number out on purpose: equal scores must compare as equal, or the
    // stability check would prove nothing.
    int32_t compare(Scored* a, Scored* b) const override {
        return a->score < b->score ? -1 : (a->score > b->score ? 1 : 0);
    }
};

void BM_StableMergeSort(benchmark::State& state) {
    std::vector<Scored>& docs = scoredDocs();
    std::vector<Scored*> original;
    for (size_t i = 0; i < 200000; ++i) {
        // Pointers are taken in document order, which is the order that ties have to keep.
        original.push_back(&docs[i]);
    }
    ByScore sorter;
    std::vector<Scored*> work;
    for (auto _ : state) {
        // Sorting happens in place, so the unsorted order is restored first; otherwise later
        // passes would sort sorted data.
        work = original;
        sorter.sort(work.data(), static_cast<int32_t>(work.size()), 0,
                    static_cast<int32_t>(work.size()));
        // Stable: equal scores keep document order.
        for (size_t i = 1; i < work.size(); ++i) {
            // Checking neighbours is enough, because both orderings carry over from one pair to
            // the next.
            if (work[i - 1]->score > work[i]->score ||
                (work[i - 1]->score == work[i]->score && work[i - 1]->doc > work[i]->doc)) {
                state.SkipWithError("not a stable order");
                break;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(original.size()));
}
BENCHMARK(BM_StableMergeSort);

}  // namespace
