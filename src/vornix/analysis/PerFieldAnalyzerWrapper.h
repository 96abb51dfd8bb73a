// The analyzer that dispatches to an analyzer registered per field name.
#ifndef VORNIX_ANALYSIS_PERFIELDANALYZERWRAPPER_H
#define VORNIX_ANALYSIS_PERFIELDANALYZERWRAPPER_H

#include <string>
#include <unordered_map>

#include "vornix/analysis/Analyzer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Hands out the stream of the analyzer registered for a field (names compared by content),
// else of the default analyzer. Owns every analyzer it holds: it takes over the reference
// to the default analyzer (no addRef) and to each added analyzer, and releases them when
// destroyed. The position increment gap is 0 for every field.
class VORNIX_API PerFieldAnalyzerWrapper : public Analyzer {
  public:
    // Requires: defaultAnalyzer_ not null.
    explicit PerFieldAnalyzerWrapper(Analyzer* defaultAnalyzer_);
    ~PerFieldAnalyzerWrapper() override;
    PerFieldAnalyzerWrapper(const PerFieldAnalyzerWrapper&) = delete;
    PerFieldAnalyzerWrapper& operator=(const PerFieldAnalyzerWrapper&) = delete;

    // Registers `analyzer` for `fieldName` (the name is copied), taking over its reference;
    // an analyzer registered before for that field is released first. Registering the
    // analyzer the field already has gives back the reference handed over.
    void addAnalyzer(const TCHAR* fieldName, Analyzer* analyzer);

    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;

  private:
    Analyzer* defaultAnalyzer;
    std::unordered_map<std::u16string, Analyzer*> analyzerMap;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_PERFIELDANALYZERWRAPPER_H
