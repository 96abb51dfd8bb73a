// The filter that removes stop words, and the set of words it compares with.
#ifndef VORNIX_ANALYSIS_STOPFILTER_H
#define VORNIX_ANALYSIS_STOPFILTER_H

#include <cstdint>
#include <vector>

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace analysis {

// Orders zero-terminated texts by code unit.
struct VORNIX_API TextLess {
    bool operator()(const TCHAR* a, const TCHAR* b) const {
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        return *a < *b;
    }
};

// A set of stop words ordered by code unit: pointers to texts it does not own, which
// stay valid while the set is used. Besides the ordered list it keeps a small hash index
// over length and first and last unit, laid out flat, so a lookup compares with one word
// or two; a text longer than every word is refused at once.
class VORNIX_API StopSet {
  public:
    StopSet();
    // Adds `word` unless an equal text is in the set.
    void insert(const TCHAR* word);
    // True when the set holds a text equal to `text` (`length` units).
    bool contains(const TCHAR* text, int32_t length) const;
    size_t size() const { return words.size(); }

  private:
    struct Entry {
        const TCHAR* text;
        int32_t length;
    };
    static const uint32_t BucketCount = 256;

    static uint32_t bucketOf(const TCHAR* text, int32_t length) {
        if (length == 0) {
            return 0;
        }
        return (static_cast<uint32_t>(length) * 131u + text[0] * 31u + text[length - 1]) &
               (BucketCount - 1);
    }

    std::vector<const TCHAR*> words;
    // The entries grouped by bucket: bucket b's are entries[bucketStarts[b],
    // bucketStarts[b + 1]).
    std::vector<Entry> entries;
    std::vector<uint32_t> bucketStarts;
    int32_t longest = -1;
};

// Drops the tokens whose text is in the stop set (exact, case-sensitive). Removed tokens
// leave no trace: the increment of the token that follows is unchanged. The set is not
// owned; its owner (the analyzer) outlives the filter.
class VORNIX_API StopFilter : public TokenFilter {
  public:
    StopFilter(TokenStream* input_, bool deleteInput_, const StopSet* stopTable_)
        : TokenFilter(input_, deleteInput_), stopTable(stopTable_) {}
    bool next(Token* token) override;

    // Adds each text of the null-terminated array `words` to `set` (pointers, not copies).
    static void fillStopTable(StopSet& set, const TCHAR* const* words);

  private:
    const StopSet* stopTable;
};

// The 35 English stop words, "a" to "with", followed by a null entry.
extern VORNIX_API const TCHAR* const englishStopWords[];

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_STOPFILTER_H
