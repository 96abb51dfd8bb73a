// The filter that case-folds token texts.
#ifndef VORNIX_ANALYSIS_LOWERCASEFILTER_H
#define VORNIX_ANALYSIS_LOWERCASEFILTER_H

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Replaces each code unit of a token's text by its case folding, in place: the text keeps
// its length (U+00DF becomes "s", final sigma becomes sigma). Offsets and type stay.
class VORNIX_API LowerCaseFilter : public TokenFilter {
  public:
    LowerCaseFilter(TokenStream* input_, bool deleteInput_) : TokenFilter(input_, deleteInput_) {}
    bool next(Token* token) override;
    // What next() does to each token.
    static void fold(Token* token);
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_LOWERCASEFILTER_H
