// The analyzer that yields the whole text as one token.
#include "vornix/analysis/KeywordAnalyzer.h"

#include <typeinfo>

#include "vornix/analysis/KeywordTokenizer.h"

namespace vornix {
namespace analysis {

TokenStream* KeywordAnalyzer::tokenStream(const TCHAR* /*fieldName*/,
                                          vornix::util::Reader* reader) {
    return new KeywordTokenizer(reader);
}

bool KeywordAnalyzer::sameForEveryField() const {
    return typeid(*this) == typeid(KeywordAnalyzer);
}

}  // namespace analysis
}  // namespace vornix
