// The tokenizer that yields the whole input as one token.
#ifndef VORNIX_ANALYSIS_KEYWORDTOKENIZER_H
#define VORNIX_ANALYSIS_KEYWORDTOKENIZER_H

#include <cstdint>

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Yields exactly one "word" token holding the whole input, whatever its length (an empty
// input gives one empty token); later calls return false. The token buffer grows
// geometrically, so a long input costs linear time.
class VORNIX_API KeywordTokenizer : public Tokenizer {
  public:
    explicit KeywordTokenizer(vornix::util::Reader* input_) : Tokenizer(input_), done(false) {}
    bool next(Token* token) override;

  private:
    static const int32_t ChunkSize = 256;

    bool done;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_KEYWORDTOKENIZER_H
