// The analyzer that yields lowercased runs of letters.
#include "vornix/analysis/SimpleAnalyzer.h"

#include <typeinfo>

#include "vornix/analysis/CharTokenizer.h"

namespace vornix {
namespace analysis {

TokenStream* SimpleAnalyzer::tokenStream(const TCHAR* /*fieldName*/, vornix::util::Reader* reader) {
    return new LowerCaseTokenizer(reader);
}

bool SimpleAnalyzer::sameForEveryField() const {
    return typeid(*this) == typeid(SimpleAnalyzer);
}

}  // namespace analysis
}  // namespace vornix
