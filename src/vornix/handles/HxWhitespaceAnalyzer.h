// The handle of the analyzer that splits text at white space.
#ifndef VORNIX_HANDLES_HXWHITESPACEANALYZER_H
#define VORNIX_HANDLES_HXWHITESPACEANALYZER_H

#include "vornix/handles/HxAnalyzer.h"

// A core WhitespaceAnalyzer.
class HxWhitespaceAnalyzer : public HxAnalyzer {
  public:
    HxWhitespaceAnalyzer();
};

#endif  // VORNIX_HANDLES_HXWHITESPACEANALYZER_H
