// The tool's one table of analyzers, shared by the parts of its backend.
#ifndef VORNIX_TOOLS_HANDLEANALYZERS_H
#define VORNIX_TOOLS_HANDLEANALYZERS_H

#include <memory>
#include <string>

#include "vornix/handles/HxAnalyzer.h"

namespace vornix {
namespace tool {

// A new analyzer handle for one of analyzerNames(); an unknown name gives the default.
std::unique_ptr<HxAnalyzer> makeAnalyzer(const std::string& name);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_HANDLEANALYZERS_H
