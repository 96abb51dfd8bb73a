// The analyzer handle: the host's view of a core analyzer.
#ifndef VORNIX_HANDLES_HXANALYZER_H
#define VORNIX_HANDLES_HXANALYZER_H

#include <cstdint>

#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxTokenStream.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
}  // namespace vornix

// The shared record of the analyzer handles.
class VORNIX_API HxAnalyzerPrivate : public HxSharedData {
  public:
    HxAnalyzerPrivate() : core(nullptr), deleteCore(true) {}
    HxAnalyzerPrivate(const HxAnalyzerPrivate& other);
    HxAnalyzerPrivate& operator=(const HxAnalyzerPrivate&) = delete;
    ~HxAnalyzerPrivate();

    vornix::analysis::Analyzer* core;
    bool deleteCore;
};

// Turns text into token streams. The concrete handles build their core analyzer; copies
// share it. One thread at a time.
class VORNIX_API HxAnalyzer {
  public:
    HxAnalyzer(const HxAnalyzer& other) = default;
    HxAnalyzer& operator=(const HxAnalyzer& other) = default;
    virtual ~HxAnalyzer();

    // A new stream over `reader`, owning its core stream. The stream does not keep the
    // reader alive: keep the reader handle until the stream is finished.
    HxTokenStream tokenStream(const HxString& fieldName, const HxReader& reader) const;
    // 0 for every field.
    int32_t positionIncrementGap(const HxString& fieldName) const;

    // The core analyzer, or null; it lives as long as an owning record (or its taker).
    vornix::analysis::Analyzer* coreAnalyzer() const { return priv->core; }
    // Hands the core analyzer over to another owner: no copy of this handle releases it
    // any more. Returns it.
    vornix::analysis::Analyzer* disownCore();

  protected:
    // A handle owning `core` (one reference).
    explicit HxAnalyzer(vornix::analysis::Analyzer* core);

    HxSharedDataPointer<HxAnalyzerPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXANALYZER_H
