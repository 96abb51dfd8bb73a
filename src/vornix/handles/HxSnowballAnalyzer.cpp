// The handles of the stemming analyzers.
#include "vornix/handles/HxSnowballAnalyzer.h"

#include "vornix/analysis/SnowballAnalyzer.h"
#include "vornix/analysis/SnowballFilter.h"

// Each constructor allocates a core analyzer and hands it to the HxAnalyzer base, the English one
// by way of the protected constructor that takes a ready-made core; the language list is the stem
// filter's own.
HxSnowballAnalyzer::HxSnowballAnalyzer(const std::string& language)
    : HxAnalyzer(new vornix::analysis::SnowballAnalyzer(language, nullptr)) {}

HxSnowballAnalyzer::HxSnowballAnalyzer(vornix::analysis::Analyzer* core) : HxAnalyzer(core) {}

std::vector<std::string> HxSnowballAnalyzer::languages() {
    return vornix::analysis::SnowballFilter::languages();
}

HxEnglishAnalyzer::HxEnglishAnalyzer()
    : HxSnowballAnalyzer(new vornix::analysis::EnglishAnalyzer()) {}
