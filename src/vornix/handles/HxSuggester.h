// The suggester handle: "did you mean" for a query's rare words.
#ifndef VORNIX_HANDLES_HXSUGGESTER_H
#define VORNIX_HANDLES_HXSUGGESTER_H

#include <cstdint>
#include <memory>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Suggester;
}  // namespace search
}  // namespace vornix

// A core Suggester over one reader (see vornix/search/Suggester.h for what is corrected
// and how far the dictionary is walked). Keeps the reader and the analyzer alive. Copies
// share one core suggester; one thread at a time over all copies.
class VORNIX_API HxSuggester {
  public:
    // `analyzer` should be the one the fields were indexed with.
    HxSuggester(const HxIndexReader& reader_, const HxAnalyzer& analyzer_);
    HxSuggester(const HxSuggester& other) = default;
    HxSuggester& operator=(const HxSuggester& other) = default;
    ~HxSuggester();

    // Words at or below this document frequency are corrected (default 0).
    void setMaxDocFreq(int32_t docFreq);
    // The largest edit distance tried (default 2, 1 for words of up to 4 characters).
    void setMaxEdits(int32_t edits);
    // The most frequent term of `field` near `term` and more frequent than it; empty when
    // there is none. Throws the reader's KavrelError.
    HxString suggestTerm(const HxString& field, const HxString& term,
                         int32_t* suggestionDocFreq = nullptr);
    // The query text with its rare plain words corrected over `fields`; unchanged when no
    // word is.
    HxString suggestQuery(const HxString& text, const HxStringList& fields);

    vornix::search::Suggester* coreSuggester() const;

  private:
    struct Record;
    std::shared_ptr<Record> record;
};

#endif  // VORNIX_HANDLES_HXSUGGESTER_H
