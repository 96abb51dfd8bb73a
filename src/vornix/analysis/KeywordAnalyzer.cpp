// The analyzer that yields the whole text as one token.
#include "vornix/analysis/KeywordAnalyzer.h"

#include "vornix/analysis/KeywordTokenizer.h"

namespace vornix {
namespace analysis {

TokenStream* KeywordAnalyzer::tokenStream(const TCHAR* /*fieldName*/,
                                          vornix::util::Reader* reader) {
    return new KeywordTokenizer(reader);
}

}  // namespace analysis
}  // namespace vornix
