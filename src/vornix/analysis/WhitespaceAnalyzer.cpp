// The analyzer that splits text at white space, keeping case.
#include "vornix/analysis/WhitespaceAnalyzer.h"

#include "vornix/analysis/CharTokenizer.h"

namespace vornix {
namespace analysis {

TokenStream* WhitespaceAnalyzer::tokenStream(const TCHAR* /*fieldName*/,
                                             vornix::util::Reader* reader) {
    return new WhitespaceTokenizer(reader);
}

}  // namespace analysis
}  // namespace vornix
