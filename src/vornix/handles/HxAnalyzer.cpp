// The analyzer handles.
#include "vornix/handles/HxAnalyzer.h"

#include <memory>

#include "vornix/analysis/Analyzer.h"

// A copied record that owns the core takes a reference of its own, which its destructor gives
// back.
HxAnalyzerPrivate::HxAnalyzerPrivate(const HxAnalyzerPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxAnalyzerPrivate::~HxAnalyzerPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

// The new record starts with `deleteCore` true, so it takes over the caller's reference without
// adding one.
HxAnalyzer::HxAnalyzer(vornix::analysis::Analyzer* core) : priv(new HxAnalyzerPrivate) {
    priv->core = core;
}

HxAnalyzer::~HxAnalyzer() = default;

HxTokenStream HxAnalyzer::tokenStream(const HxString& fieldName, const HxReader& reader) const {
    vornix::analysis::Analyzer* analyzer = priv->core;
    vornix::util::Reader* coreReader = reader.coreReader();
    if (analyzer == nullptr || coreReader == nullptr) {
        return HxTokenStream();
    }
    std::unique_ptr<TCHAR[]> name(toTcharArray(fieldName));
    return HxTokenStream(analyzer->tokenStream(name.get(), coreReader));
}

int32_t HxAnalyzer::positionIncrementGap(const HxString& /*fieldName*/) const {
    return 0;
}

// Clearing the flag stops the record's destructor from releasing the core. The pointer stays set,
// so coreAnalyzer still returns the analyzer afterwards.
vornix::analysis::Analyzer* HxAnalyzer::disownCore() {
    HxAnalyzerPrivate* shared = priv.sharedData();
    shared->deleteCore = false;
    return shared->core;
}
