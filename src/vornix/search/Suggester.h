// The suggester: "did you mean", the frequent terms close to a query's rare words.
#ifndef VORNIX_SEARCH_SUGGESTER_H
#define VORNIX_SEARCH_SUGGESTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace index {
class IndexReader;
}  // namespace index
namespace search {

// Corrects the words of a query that the index does not know (or knows too rarely) into the
// nearest terms of the same field within a small edit distance, the most frequent among
// the nearest: the fuzzy query's edit distance, 1 for words of up to 4 characters and 2
// beyond (setMaxEdits lowers it).
// To stay fast on large dictionaries the walk covers the terms that start with the word's
// first or second character, of a length within the distance: a slip in the first letter
// is corrected when it swaps, doubles or drops it, not when it replaces it.
//
// Borrows the reader (one reference, dropped at destruction) and the analyzer, which must
// outlive the suggester and should be the one the fields were indexed with. One thread at
// a time.
class VORNIX_API Suggester {
  public:
    Suggester(index::IndexReader* reader, analysis::Analyzer* analyzer);
    ~Suggester();
    Suggester(const Suggester&) = delete;
    Suggester& operator=(const Suggester&) = delete;

    // Words at or below this document frequency are corrected (default 0: only words no
    // document holds, so a correct rare word is left alone).
    void setMaxDocFreq(int32_t docFreq) { maxDocFreq = docFreq; }
    int32_t getMaxDocFreq() const { return maxDocFreq; }
    // The largest edit distance tried (default 2; 0 turns the suggester off).
    void setMaxEdits(int32_t edits) { maxEdits = edits; }
    int32_t getMaxEdits() const { return maxEdits; }

    // The term of `field` nearest to `term` (an indexed form) within the distance and more
    // frequent than `term` itself, the most frequent among the nearest; empty when there is
    // none. `suggestionDocFreq`, when given, receives its
    // document frequency. Throws: the reader's errors.
    std::u16string suggestTerm(const TCHAR* field, const std::u16string& term,
                               int32_t* suggestionDocFreq = nullptr);

    // The query text with each plain word that is rare in every one of `fields` (or in the
    // field its prefix names) replaced by its suggestion, the best over those fields; the
    // text unchanged when no word is corrected. Words with operators or wildcards, quoted
    // words and the operators themselves stay as they are; the word is analysed with the
    // field's analyzer first (a word that analyses into more or fewer than one term stays).
    std::u16string suggestQuery(const std::u16string& text,
                                const std::vector<std::u16string>& fields);

  private:
    // The word's one indexed form in `field`, or empty.
    std::u16string analyzed(const std::u16string& field, const std::u16string& word);

    index::IndexReader* reader;
    analysis::Analyzer* analyzer;
    int32_t maxDocFreq;
    int32_t maxEdits;
    std::vector<int32_t> distanceTable;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SUGGESTER_H
