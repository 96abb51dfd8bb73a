// The stop-word analyzer handles, with word lists that live as long as their core.
#include "vornix/handles/HxStopAnalyzer.h"

#include <memory>
#include <vector>

#include "vornix/analysis/StopAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/handles/HxStandardAnalyzer.h"

namespace {

// TCHAR copies of a word list and the null-terminated array of pointers to them.
class WordCopies {
  public:
    explicit WordCopies(const HxStringList& words) {
        for (const HxString& word : words) {
            copies.emplace_back(toTcharArray(word));
            pointers.push_back(copies.back().get());
        }
        pointers.push_back(nullptr);
    }

  protected:
    std::vector<std::unique_ptr<TCHAR[]>> copies;
    std::vector<const TCHAR*> pointers;
};

// A core analyzer that owns the words its stop set points at. The words are a base built
// before the analyzer and destroyed after it.
template <class A>
class OwningWordsAnalyzer : private WordCopies, public A {
  public:
    explicit OwningWordsAnalyzer(const HxStringList& words)
        : WordCopies(words), A(pointers.data()) {}
};

}  // namespace

HxStopAnalyzer::HxStopAnalyzer() : HxAnalyzer(new vornix::analysis::StopAnalyzer()) {}

HxStopAnalyzer::HxStopAnalyzer(const HxStringList& stopWords)
    : HxAnalyzer(new OwningWordsAnalyzer<vornix::analysis::StopAnalyzer>(stopWords)) {}

HxStringList HxStopAnalyzer::englishStopWords() {
    HxStringList words;
    for (const TCHAR* const* word = vornix::analysis::englishStopWords; *word != nullptr; ++word) {
        words.emplace_back(*word);
    }
    return words;
}

HxStandardAnalyzer::HxStandardAnalyzer()
    : HxAnalyzer(new vornix::analysis::standard::StandardAnalyzer()) {}

HxStandardAnalyzer::HxStandardAnalyzer(const HxStringList& stopWords)
    : HxAnalyzer(new OwningWordsAnalyzer<vornix::analysis::standard::StandardAnalyzer>(stopWords)) {
}
