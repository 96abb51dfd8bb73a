// Query language and phrase and term-expanding queries over a fixed synthetic corpus.
//
// The corpus is made in memory from a fixed seed: 20000 documents of 40 words drawn with a
// skewed distribution from 4000 made-up words of 3 to 7 letters, indexed with whitespace
// analysis into one optimised segment. Each workload checks its hit count against a count
// taken by scanning the generated words, so a fast wrong change fails instead of reporting
// a figure.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"

namespace {

using vornix::RefGuard;
using vornix::search::Query;

const int32_t DocumentCount = 20000;
const int32_t WordsPerDocument = 40;
const int32_t VocabularySize = 4000;

// Holds the generated words beside the index made from them: countDocs scans docs for the expected
// counts, while searchAndCheck asks the searcher.
struct Corpus {
    std::vector<std::string> vocabulary;
    // For each document, its words in order as indexes into vocabulary. The index is also the
    // word's rank, with 0 the most likely.
    std::vector<std::vector<int32_t>> docs;
    vornix::store::RAMDirectory* directory = nullptr;
    vornix::index::IndexReader* reader = nullptr;
    vornix::search::IndexSearcher* searcher = nullptr;
};

// Widens byte by byte, which is right for ASCII only; the generated words and the patterns here
// are ASCII.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

Corpus& corpus() {
    static Corpus* shared = [] {
        auto* c = new Corpus();
        std::mt19937 random(424242);
        std::set<std::string> seen;
        // Ends quickly, since lengths 3 to 7 over 8 letters allow 2,396,672 different words and
        // only 4000 are wanted.
        while (static_cast<int32_t>(c->vocabulary.size()) < VocabularySize) {
            std::string word;
            int length = 3 + static_cast<int>(random() % 5);
            for (int i = 0; i < length; ++i) {
                word += static_cast<char>('a' + random() % 8);
            }
            // A repeated word would have two ranks but only one term in the index, and the phrase
            // checks, which compare ranks, would then miscount.
            if (seen.insert(word).second) {
                c->vocabulary.push_back(word);
            }
        }
        // Rank r is drawn with weight 1 / (r + 1).
        std::vector<double> weights;
        // The weights add up to about 8.87, so rank 0 gets about 11% of the draws, or some 4.5 of
        // the 40 words in a document, and rank 1 half as many.
        for (int32_t r = 0; r < VocabularySize; ++r) {
            weights.push_back(1.0 / (r + 1));
        }
        std::discrete_distribution<int32_t> pick(weights.begin(), weights.end());
        vornix::analysis::WhitespaceAnalyzer analyzer;
        c->directory = new vornix::store::RAMDirectory();
        {
            vornix::index::IndexWriter writer(c->directory, &analyzer, true);
            writer.setMaxBufferedDocs(1000);
            for (int32_t d = 0; d < DocumentCount; ++d) {
                std::vector<int32_t> words;
                std::string body;
                for (int32_t i = 0; i < WordsPerDocument; ++i) {
                    words.push_back(pick(random));
                    // The space makes each word one token, so a word's place in the list matches
                    // its token position, which the phrase checks depend on.
                    body += c->vocabulary[words.back()] + " ";
                }
                c->docs.push_back(words);
                vornix::document::Document doc;
                doc.add(new vornix::document::Field(
                    u"body", widen(body).c_str(),
                    vornix::document::Field::StoreNo | vornix::document::Field::IndexTokenized));
                writer.addDocument(&doc);
            }
            writer.optimize();
            // The writer has to be finished before the reader below opens the same directory.
            writer.close();
        }
        c->reader = vornix::index::IndexReader::open(c->directory);
        c->searcher = new vornix::search::IndexSearcher(c->reader);
        return c;
    }();
    return *shared;
}

// Documents in which some word passes test.
template <class Test>
int32_t countDocs(Test test) {
    int32_t count = 0;
    for (const std::vector<int32_t>& words : corpus().docs) {
        for (size_t i = 0; i < words.size(); ++i) {
            // The test gets the whole document and a position, so that phrase checks can look at
            // neighbouring words. Leaving at the first success counts a document once however
            // often it matches.
            if (test(words, i)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// Tells whether the pattern from p on matches the text from t on, to the end of both. It is
// written apart from the library's matching so that it can check it.
bool globMatch(const std::string& pattern, size_t p, const std::string& text, size_t t) {
    if (p == pattern.size()) {
        return t == text.size();
    }
    // A star either stands for nothing more, or takes one letter and stays in force. It is handled
    // before the test for remaining text, so "a?c*" also matches "abc", where the star has nothing
    // left to take.
    if (pattern[p] == '*') {
        return globMatch(pattern, p + 1, text, t) ||
               (t < text.size() && globMatch(pattern, p, text, t + 1));
    }
    return t < text.size() && (pattern[p] == '?' || pattern[p] == text[t]) &&
           globMatch(pattern, p + 1, text, t + 1);
}

// d[i][j] is the least number of insertions, deletions and replacements that turn the first i
// letters of a into the first j of b. For "abc" and "abd" the last cell is 1.
int32_t levenshtein(const std::string& a, const std::string& b) {
    std::vector<std::vector<int32_t>> d(a.size() + 1, std::vector<int32_t>(b.size() + 1));
    // Against an empty string, every letter costs one edit; these borders must be filled before
    // the inner cells build on them.
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = static_cast<int32_t>(i);
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = static_cast<int32_t>(j);
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
    }
    return d[a.size()][b.size()];
}

// Runs query once per iteration and checks its match count.
void searchAndCheck(benchmark::State& state, Query* query, int32_t expected) {
    Corpus& c = corpus();
    int32_t matched = 0;
    for (auto _ : state) {
        std::unique_ptr<vornix::search::TopDocs> hits(c.searcher->searchTop(query, nullptr, 10));
        matched = hits->matchCount;
        benchmark::DoNotOptimize(hits->topHits);
    }
    if (matched != expected) {
        state.SkipWithError(
            ("matched " + std::to_string(matched) + ", expected " + std::to_string(expected))
                .c_str());
    }
    state.counters["hits"] = matched;
    state.counters["docs"] = DocumentCount;
}

// Returns a new reference that the caller must release; both phrase benchmarks put it in a
// RefGuard.
vornix::search::PhraseQuery* phraseOfTopTwo(int32_t slop) {
    Corpus& c = corpus();
    auto* phrase = new vornix::search::PhraseQuery();
    // The two most frequent words, in this order, so that plenty of documents hold the phrase. The
    // checks in PhraseExact and PhraseSloppy rely on ranks 0 and 1.
    for (int32_t rank : {0, 1}) {
        RefGuard<vornix::index::Term> term(
            new vornix::index::Term(u"body", widen(c.vocabulary[rank]).c_str()));
        phrase->addTerm(term.get());
    }
    phrase->setSlop(slop);
    return phrase;
}

void QueryParse(benchmark::State& state) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    vornix::queryParser::QueryParser parser(u"body", &analyzer);
    // These texts are only parsed and never searched, so their words need not occur in the corpus.
    // The doubled backslashes reach the parser as single ones.
    const std::vector<std::u16string> texts = {
        u"+apple -pie banana",
        u"title:\"quick brown fox\"~2^3 OR body:(lazy AND dog)",
        u"te?t* roam~ [alpha TO omega] {b TO d}^0.5",
        u"(a OR b) AND (c OR d) AND NOT e f g h i j k",
        u"wi\\-fi \\+escaped \"a long phrase of several words in a row\"",
    };
    // Adds up over all iterations, unlike the hit counts of the other workloads, so the check
    // multiplies: 5 texts over 1000 iterations must give 5000.
    int64_t parsed = 0;
    for (auto _ : state) {
        for (const std::u16string& text : texts) {
            RefGuard<Query> query(parser.parse(text.c_str()));
            parsed += query.get() != nullptr ? 1 : 0;
        }
    }
    if (parsed != static_cast<int64_t>(texts.size()) * state.iterations()) {
        state.SkipWithError("a query text gave no query");
    }
    state.counters["queries/s"] =
        benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}

void PhraseExact(benchmark::State& state) {
    RefGuard<vornix::search::PhraseQuery> phrase(phraseOfTopTwo(0));
    int32_t expected = countDocs([](const std::vector<int32_t>& w, size_t i) {
        // The bounds test comes first because the last word has no successor to read.
        return i + 1 < w.size() && w[i] == 0 && w[i + 1] == 1;
    });
    searchAndCheck(state, phrase.get(), expected);
}

void PhraseSloppy(benchmark::State& state) {
    const int32_t slop = 3;
    RefGuard<vornix::search::PhraseQuery> phrase(phraseOfTopTwo(slop));
    int32_t expected = countDocs([&](const std::vector<int32_t>& w, size_t i) {
        if (w[i] != 0) {
            return false;
        }
        for (size_t j = 0; j < w.size(); ++j) {
            // Measures how far word 1 is from its exact place, right after word 0. With slop 3 it
            // may stand from 2 places before word 0 (-3) to 4 places after it (3). The casts are
            // needed because the unsigned difference would wrap below zero.
            long distance = static_cast<long>(j) - 1 - static_cast<long>(i);
            if (w[j] == 1 && std::labs(distance) <= slop) {
                return true;
            }
        }
        return false;
    });
    searchAndCheck(state, phrase.get(), expected);
}

void ExpandPrefix(benchmark::State& state) {
    const std::string prefix = "ab";
    RefGuard<vornix::index::Term> term(new vornix::index::Term(u"body", widen(prefix).c_str()));
    RefGuard<vornix::search::PrefixQuery> query(new vornix::search::PrefixQuery(term.get()));
    // The expected counts are taken before searchAndCheck starts its loop, so the scan of all
    // documents is not timed.
    int32_t expected = countDocs([&](const std::vector<int32_t>& w, size_t i) {
        return corpus().vocabulary[w[i]].compare(0, prefix.size(), prefix) == 0;
    });
    searchAndCheck(state, query.get(), expected);
}

void ExpandWildcard(benchmark::State& state) {
    const std::string pattern = "a?c*";
    RefGuard<vornix::index::Term> term(new vornix::index::Term(u"body", widen(pattern).c_str()));
    RefGuard<vornix::search::WildcardQuery> query(new vornix::search::WildcardQuery(term.get()));
    int32_t expected = countDocs([&](const std::vector<int32_t>& w, size_t i) {
        return globMatch(pattern, 0, corpus().vocabulary[w[i]], 0);
    });
    searchAndCheck(state, query.get(), expected);
}

void ExpandFuzzy(benchmark::State& state) {
    // A frequent word from the corpus itself, so the query has at least its exact term to find.
    const std::string target = corpus().vocabulary[5];
    RefGuard<vornix::index::Term> term(new vornix::index::Term(u"body", widen(target).c_str()));
    RefGuard<vornix::search::FuzzyQuery> query(new vornix::search::FuzzyQuery(term.get(), 0.5));
    int32_t expected = countDocs([&](const std::vector<int32_t>& w, size_t i) {
        const std::string& word = corpus().vocabulary[w[i]];
        double shorter = static_cast<double>(std::min(word.size(), target.size()));
        // Similarity is 1 minus the edits divided by the shorter length, and must exceed the 0.5
        // given to the query. For lengths 4 and 5, one edit gives 0.75 and counts, while two give
        // exactly 0.5 and do not. Change both thresholds together. The division is sound because
        // no word is shorter than 3 letters.
        return 1.0 - levenshtein(word, target) / shorter > 0.5;
    });
    searchAndCheck(state, query.get(), expected);
}

}  // namespace

// Reported in the library's default unit, nanoseconds, while the searches below use microseconds.
BENCHMARK(QueryParse);
BENCHMARK(PhraseExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(PhraseSloppy)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpandPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpandWildcard)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpandFuzzy)->Unit(benchmark::kMicrosecond);
