// The stemming analyzer: the standard chain with a Snowball stem filter at its end.
#ifndef VORNIX_ANALYSIS_SNOWBALLANALYZER_H
#define VORNIX_ANALYSIS_SNOWBALLANALYZER_H

#include <string>

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/StopFilter.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Hands out SnowballFilter(StopFilter(LowerCaseFilter(StandardFilter(StandardTokenizer(
// reader))))), each filter owning its input: words of one language reduced to their stems,
// so "running" and "runs" meet at "run". Owns one stop set, which its streams share and only
// read: the streams must not outlive the analyzer.
class VORNIX_API SnowballAnalyzer : public Analyzer {
  public:
    // Stems for `language` (one of SnowballFilter::languages()) and stops the texts of the
    // null-terminated array `stopWords` (none when null); the set keeps pointers, so the
    // caller keeps the texts valid while the analyzer lives. Throws: ErrorIllegalArgument
    // (4) for a language without a stemmer.
    SnowballAnalyzer(const std::string& language_, const TCHAR* const* stopWords);
    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;

    const std::string& getLanguage() const { return language; }

  private:
    std::string language;
    StopSet stopTable;
};

// The English stemming analyzer: SnowballAnalyzer("english", englishStopWords).
class VORNIX_API EnglishAnalyzer : public SnowballAnalyzer {
  public:
    EnglishAnalyzer();
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_SNOWBALLANALYZER_H
