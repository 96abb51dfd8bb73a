// The handle of the standard analyzer.
#ifndef VORNIX_HANDLES_HXSTANDARDANALYZER_H
#define VORNIX_HANDLES_HXSTANDARDANALYZER_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// A core StandardAnalyzer: standard tokenizer, standard filter, case folding, stop words.
class VORNIX_API HxStandardAnalyzer : public HxAnalyzer {
  public:
    // Stops the English stop words.
    HxStandardAnalyzer();
    // Stops the words of `stopWords`; the analyzer keeps copies of them as long as its
    // core lives.
    explicit HxStandardAnalyzer(const HxStringList& stopWords);
};

#endif  // VORNIX_HANDLES_HXSTANDARDANALYZER_H
