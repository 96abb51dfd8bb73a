// The handle of the analyzer that dispatches per field name.
#ifndef VORNIX_HANDLES_HXPERFIELDANALYZERWRAPPER_H
#define VORNIX_HANDLES_HXPERFIELDANALYZERWRAPPER_H

#include <memory>
#include <vector>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// A core PerFieldAnalyzerWrapper. It takes over the analyzer handles it is given (heap
// allocated; the host no longer deletes or uses them) together with their core analyzers,
// which the core wrapper then owns. Copies of the wrapper share the taken handles; they
// are deleted once, when the last copy goes.
class VORNIX_API HxPerFieldAnalyzerWrapper : public HxAnalyzer {
  public:
    // Takes over `defaultAnalyzer`. A null handle, or one without a core, leaves the
    // wrapper without a core.
    explicit HxPerFieldAnalyzerWrapper(HxAnalyzer* defaultAnalyzer);

    // Takes over `analyzer` and registers its core for `fieldName`, replacing (and
    // releasing) the analyzer registered before. Without a core wrapper, or for a null
    // handle or one without a core, nothing happens and the host keeps `analyzer`.
    void addAnalyzer(const HxString& fieldName, HxAnalyzer* analyzer);

  private:
    // Deletes the taken handles.
    struct HandleList {
        std::vector<HxAnalyzer*> handles;
        ~HandleList();
    };

    // Appends `analyzer` (once) and switches its record off owning the core.
    void takeOver(HxAnalyzer* analyzer);

    std::shared_ptr<HandleList> analyzers;
};

#endif  // VORNIX_HANDLES_HXPERFIELDANALYZERWRAPPER_H
