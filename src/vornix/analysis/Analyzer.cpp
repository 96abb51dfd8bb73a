// The analyzer base.
#include "vornix/analysis/Analyzer.h"

namespace vornix {
namespace analysis {

int32_t Analyzer::positionIncrementGap(const TCHAR* /*fieldName*/) {
    return 0;
}

}  // namespace analysis
}  // namespace vornix
