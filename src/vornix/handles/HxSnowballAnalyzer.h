// The handles of the stemming analyzers.
#ifndef VORNIX_HANDLES_HXSNOWBALLANALYZER_H
#define VORNIX_HANDLES_HXSNOWBALLANALYZER_H

#include <string>
#include <vector>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/util/Export.h"

// A core SnowballAnalyzer without stop words: standard tokenizer, standard filter, case
// folding and the Snowball stemmer of one language.
class VORNIX_API HxSnowballAnalyzer : public HxAnalyzer {
  public:
    // `language` is one of languages(). Throws: ErrorIllegalArgument (4) for another.
    explicit HxSnowballAnalyzer(const std::string& language);
    // The languages the stemmer library knows ("english", "german", "french", ...).
    static std::vector<std::string> languages();

  protected:
    explicit HxSnowballAnalyzer(vornix::analysis::Analyzer* core);
};

// A core EnglishAnalyzer: the standard chain with the English stop words and the Snowball
// English stemmer, so "running" and "runs" both index as "run".
class VORNIX_API HxEnglishAnalyzer : public HxSnowballAnalyzer {
  public:
    HxEnglishAnalyzer();
};

#endif  // VORNIX_HANDLES_HXSNOWBALLANALYZER_H
