// The tool's one table of analyzers, shared by the parts of its backend.
#ifndef VORNIX_TOOLS_HANDLEANALYZERS_H
#define VORNIX_TOOLS_HANDLEANALYZERS_H

#include <memory>
#include <string>
#include <vector>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxPerFieldAnalyzerWrapper.h"

namespace vornix {
namespace tool {

// A new analyzer handle for one of analyzerNames(); an unknown name gives the default.
std::unique_ptr<HxAnalyzer> makeAnalyzer(const std::string& name);

// The analyzer of an index's fields: `name` (as makeAnalyzer) for the text fields, the keyword
// analyzer for keywordFields.
std::unique_ptr<HxPerFieldAnalyzerWrapper> fieldsAnalyzer(
    const std::string& name, const std::vector<std::string>& keywordFields);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_HANDLEANALYZERS_H
