// The analyzer that yields lowercased runs of letters.
#ifndef VORNIX_ANALYSIS_SIMPLEANALYZER_H
#define VORNIX_ANALYSIS_SIMPLEANALYZER_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Hands out a new LowerCaseTokenizer over the reader for every field. Holds no state.
class VORNIX_API SimpleAnalyzer : public Analyzer {
  public:
    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;
    bool sameForEveryField() const override;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_SIMPLEANALYZER_H
