// The analyzer that yields the whole text as one token.
#ifndef VORNIX_ANALYSIS_KEYWORDANALYZER_H
#define VORNIX_ANALYSIS_KEYWORDANALYZER_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Hands out a new KeywordTokenizer over the reader for every field. Holds no state.
class VORNIX_API KeywordAnalyzer : public Analyzer {
  public:
    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;
    bool sameForEveryField() const override;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_KEYWORDANALYZER_H
