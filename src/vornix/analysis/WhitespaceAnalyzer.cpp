// The analyzer that splits text at white space, keeping case.
#include "vornix/analysis/WhitespaceAnalyzer.h"

#include <typeinfo>

#include "vornix/analysis/CharTokenizer.h"

namespace vornix {
namespace analysis {

TokenStream* WhitespaceAnalyzer::tokenStream(const TCHAR* /*fieldName*/,
                                             vornix::util::Reader* reader) {
    return new WhitespaceTokenizer(reader);
}

bool WhitespaceAnalyzer::sameForEveryField() const {
    return typeid(*this) == typeid(WhitespaceAnalyzer);
}

}  // namespace analysis
}  // namespace vornix
