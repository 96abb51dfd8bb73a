// The analyzer that splits text at white space, keeping case.
#ifndef VORNIX_ANALYSIS_WHITESPACEANALYZER_H
#define VORNIX_ANALYSIS_WHITESPACEANALYZER_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Hands out a new WhitespaceTokenizer over the reader for every field. Holds no state.
class VORNIX_API WhitespaceAnalyzer : public Analyzer {
  public:
    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;
    bool sameForEveryField() const override;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_WHITESPACEANALYZER_H
