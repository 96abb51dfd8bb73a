// The per-field analyzer handle.
#include "vornix/handles/HxPerFieldAnalyzerWrapper.h"

#include <algorithm>

#include "vornix/analysis/PerFieldAnalyzerWrapper.h"

using vornix::analysis::PerFieldAnalyzerWrapper;

// Collects the analyzer handles given to a per-field wrapper and passes their cores to the core
// wrapper, while the handles wait in a shared list that deletes them at the end. The constructor
// and addAnalyzer both read the core pointer, call takeOver, then give the core wrapper that
// pointer. takeOver lists a handle once, so this loop deletes none twice.
HxPerFieldAnalyzerWrapper::HandleList::~HandleList() {
    for (HxAnalyzer* handle : handles) {
        delete handle;
    }
}

HxPerFieldAnalyzerWrapper::HxPerFieldAnalyzerWrapper(HxAnalyzer* defaultAnalyzer)
    : HxAnalyzer(nullptr), analyzers(std::make_shared<HandleList>()) {
    if (defaultAnalyzer == nullptr) {
        return;
    }
    vornix::analysis::Analyzer* defaultCore = defaultAnalyzer->coreAnalyzer();
    // Taken even when it has no core, so that the list still deletes the handle.
    takeOver(defaultAnalyzer);
    if (defaultCore != nullptr) {
        priv->core = new PerFieldAnalyzerWrapper(defaultCore);
    }
}

void HxPerFieldAnalyzerWrapper::takeOver(HxAnalyzer* analyzer) {
    if (std::find(analyzers->handles.begin(), analyzers->handles.end(), analyzer) ==
        analyzers->handles.end()) {
        analyzers->handles.push_back(analyzer);
        // Without this, deleting the handle would release the reference that the core wrapper
        // releases too.
        analyzer->disownCore();
    } else if (analyzer->coreAnalyzer() != nullptr) {
        // Given again: the core wrapper gets one more reference to hold.
        analyzer->coreAnalyzer()->addRef();
    }
}

void HxPerFieldAnalyzerWrapper::addAnalyzer(const HxString& fieldName, HxAnalyzer* analyzer) {
    PerFieldAnalyzerWrapper* wrapper = static_cast<PerFieldAnalyzerWrapper*>(priv->core);
    if (wrapper == nullptr || analyzer == nullptr || analyzer->coreAnalyzer() == nullptr) {
        return;
    }
    vornix::analysis::Analyzer* core = analyzer->coreAnalyzer();
    takeOver(analyzer);
    std::unique_ptr<TCHAR[]> name(toTcharArray(fieldName));
    wrapper->addAnalyzer(name.get(), core);
}
