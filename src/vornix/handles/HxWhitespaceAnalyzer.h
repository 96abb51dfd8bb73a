// The handle of the analyzer that splits text at white space.
#ifndef VORNIX_HANDLES_HXWHITESPACEANALYZER_H
#define VORNIX_HANDLES_HXWHITESPACEANALYZER_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/util/Export.h"

// A core WhitespaceAnalyzer.
class VORNIX_API HxWhitespaceAnalyzer : public HxAnalyzer {
  public:
    HxWhitespaceAnalyzer();
};

#endif  // VORNIX_HANDLES_HXWHITESPACEANALYZER_H
