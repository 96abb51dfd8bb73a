// The analyzer that lowercases runs of letters and removes stop words.
#ifndef VORNIX_ANALYSIS_STOPANALYZER_H
#define VORNIX_ANALYSIS_STOPANALYZER_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/StopFilter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Hands out a StopFilter over a new LowerCaseTokenizer. Owns one stop set, which its
// streams share and only read: the streams must not outlive the analyzer.
class VORNIX_API StopAnalyzer : public Analyzer {
  public:
    // Stops englishStopWords.
    StopAnalyzer();
    // Stops the texts of the null-terminated array `stopWords`. The set keeps pointers:
    // the caller keeps the texts valid while the analyzer lives (the array itself is
    // needed only here).
    explicit StopAnalyzer(const TCHAR* const* stopWords);

    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;
    bool sameForEveryField() const override;

  private:
    StopSet stopTable;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_STOPANALYZER_H
