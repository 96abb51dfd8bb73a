// Per-field dispatch of analyzers.
#include "vornix/analysis/PerFieldAnalyzerWrapper.h"

namespace vornix {
namespace analysis {

// Picks an analyzer by field name and lets it build the stream, falling back to the default one.
// The map and the default pointer each hold one reference per registration, so replacing an entry
// and destroying the wrapper both release what was held.
PerFieldAnalyzerWrapper::PerFieldAnalyzerWrapper(Analyzer* defaultAnalyzer_)
    : defaultAnalyzer(defaultAnalyzer_) {}

PerFieldAnalyzerWrapper::~PerFieldAnalyzerWrapper() {
    for (auto& entry : analyzerMap) {
        vornix::releaseRef(entry.second);
    }
    vornix::releaseRef(defaultAnalyzer);
}

void PerFieldAnalyzerWrapper::addAnalyzer(const TCHAR* fieldName, Analyzer* analyzer) {
    auto found = analyzerMap.find(fieldName);
    if (found != analyzerMap.end()) {
        if (found->second == analyzer) {
            // Already held: give back the extra reference the caller handed over.
            analyzer->decRef();
            return;
        }
        // The map entry is kept and only its pointer changes, so the old reference must be
        // released before it is overwritten.
        vornix::releaseRef(found->second);
        found->second = analyzer;
        return;
    }
    analyzerMap.emplace(fieldName, analyzer);
}

TokenStream* PerFieldAnalyzerWrapper::tokenStream(const TCHAR* fieldName,
                                                  vornix::util::Reader* reader) {
    Analyzer* analyzer = defaultAnalyzer;
    // A null name cannot become the map's string key, so it goes straight to the default analyzer.
    if (fieldName != nullptr) {
        auto found = analyzerMap.find(fieldName);
        if (found != analyzerMap.end()) {
            analyzer = found->second;
        }
    }
    return analyzer->tokenStream(fieldName, reader);
}

}  // namespace analysis
}  // namespace vornix
