// The handle of the analyzer that yields the whole text as one token.
#include "vornix/handles/HxKeywordAnalyzer.h"

#include "vornix/analysis/KeywordAnalyzer.h"

HxKeywordAnalyzer::HxKeywordAnalyzer() : HxAnalyzer(new vornix::analysis::KeywordAnalyzer()) {}
