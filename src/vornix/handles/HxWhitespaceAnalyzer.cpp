// The handle of the analyzer that splits text at white space.
#include "vornix/handles/HxWhitespaceAnalyzer.h"

#include "vornix/analysis/WhitespaceAnalyzer.h"

HxWhitespaceAnalyzer::HxWhitespaceAnalyzer()
    : HxAnalyzer(new vornix::analysis::WhitespaceAnalyzer()) {}
