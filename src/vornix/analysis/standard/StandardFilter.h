// The filter that cleans apostrophe words and acronyms of the standard tokenizer.
#ifndef VORNIX_ANALYSIS_STANDARD_STANDARDFILTER_H
#define VORNIX_ANALYSIS_STANDARD_STANDARDFILTER_H

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {
namespace standard {

// Cuts a final "'s" (any case) from "<APOSTROPHE>" tokens and removes the dots of
// "<ACRONYM>" tokens, in place. Offsets and type stay.
class VORNIX_API StandardFilter : public TokenFilter {
  public:
    StandardFilter(TokenStream* input_, bool deleteInput_) : TokenFilter(input_, deleteInput_) {}
    bool next(Token* token) override;
    // What next() does to each token.
    static void clean(Token* token);
};

}  // namespace standard
}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_STANDARD_STANDARDFILTER_H
