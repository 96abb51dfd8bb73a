// The handle of the analyzer that yields the whole text as one token.
#ifndef VORNIX_HANDLES_HXKEYWORDANALYZER_H
#define VORNIX_HANDLES_HXKEYWORDANALYZER_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/util/Export.h"

// A core KeywordAnalyzer.
class VORNIX_API HxKeywordAnalyzer : public HxAnalyzer {
  public:
    HxKeywordAnalyzer();
};

#endif  // VORNIX_HANDLES_HXKEYWORDANALYZER_H
