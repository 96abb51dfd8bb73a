// The general-purpose analyzer: standard tokenizer, standard filter, case folding, stop words.
#ifndef VORNIX_ANALYSIS_STANDARD_STANDARDANALYZER_H
#define VORNIX_ANALYSIS_STANDARD_STANDARDANALYZER_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/StopFilter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {
namespace standard {

// Hands out StopFilter(LowerCaseFilter(StandardFilter(StandardTokenizer(reader)))), each
// filter owning its input. Owns one stop set, which its streams share and only read: the
// streams must not outlive the analyzer.
class VORNIX_API StandardAnalyzer : public Analyzer {
  public:
    // Stops englishStopWords.
    StandardAnalyzer();
    // Stops the texts of the null-terminated array `stopWords`. The set keeps pointers: the
    // caller keeps the texts valid while the analyzer lives.
    explicit StandardAnalyzer(const TCHAR* const* stopWords);

    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;

  private:
    StopSet stopTable;
};

}  // namespace standard
}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_STANDARD_STANDARDANALYZER_H
