// The handle of the analyzer that yields lowercased runs of letters.
#include "vornix/handles/HxSimpleAnalyzer.h"

#include "vornix/analysis/SimpleAnalyzer.h"

HxSimpleAnalyzer::HxSimpleAnalyzer() : HxAnalyzer(new vornix::analysis::SimpleAnalyzer()) {}
