// The handle of the analyzer that yields lowercased runs of letters.
#ifndef VORNIX_HANDLES_HXSIMPLEANALYZER_H
#define VORNIX_HANDLES_HXSIMPLEANALYZER_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/util/Export.h"

// A core SimpleAnalyzer.
class VORNIX_API HxSimpleAnalyzer : public HxAnalyzer {
  public:
    HxSimpleAnalyzer();
};

#endif  // VORNIX_HANDLES_HXSIMPLEANALYZER_H
