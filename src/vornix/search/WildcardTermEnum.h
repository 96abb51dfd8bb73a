// The term enumerator of wildcard patterns, and the pattern matching it uses.
#ifndef VORNIX_SEARCH_WILDCARDTERMENUM_H
#define VORNIX_SEARCH_WILDCARDTERMENUM_H

#include <cstdint>

#include "vornix/search/FilteredTermEnum.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace search {

// Walks the terms of the pattern's field that start with the pattern's literal head (the
// text before its first * or ?) and passes those the whole pattern matches: ? stands for
// exactly one code unit, * for any run of them. Holds a reference to the pattern term.
class VORNIX_API WildcardTermEnum : public FilteredTermEnum {
  public:
    // Throws: the errors of the reader's term dictionary.
    WildcardTermEnum(index::IndexReader* reader, index::Term* term);
    ~WildcardTermEnum() override;

    // 1.0.
    double closeness() override { return 1.0; }
    // A term of another field, or not starting with the literal head, ends the walk.
    bool accepts(index::Term* term) override;
    bool finished() override { return finishedFlag; }
    const char* className() const override { return "WildcardTermEnum"; }

    // Whether pattern[patternStart..patternEnd) matches text[textStart..textEnd), ? matching
    // one unit and * any run including none. Linear space, no recursion.
    static bool wildcardMatch(const TCHAR* pattern, int32_t patternStart, int32_t patternEnd,
                              const TCHAR* text, int32_t textStart, int32_t textEnd);

  private:
    index::Term* searchTerm;
    TCHAR* literalHead;
    int32_t literalLength;
    bool finishedFlag;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_WILDCARDTERMENUM_H
