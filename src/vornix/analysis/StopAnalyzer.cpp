// The stop-word analyzer.
#include "vornix/analysis/StopAnalyzer.h"

#include <memory>
#include <typeinfo>

#include "vornix/analysis/CharTokenizer.h"

namespace vornix {
namespace analysis {

// Chains a letter tokenizer that lowercases to a stop filter that reads this analyzer's stop set.
// The set is filled in the constructors, and each stream gets only a pointer to it.
StopAnalyzer::StopAnalyzer() {
    StopFilter::fillStopTable(stopTable, englishStopWords);
}

StopAnalyzer::StopAnalyzer(const TCHAR* const* stopWords) {
    StopFilter::fillStopTable(stopTable, stopWords);
}

TokenStream* StopAnalyzer::tokenStream(const TCHAR* /*fieldName*/, vornix::util::Reader* reader) {
    std::unique_ptr<TokenStream> tokenizer(new LowerCaseTokenizer(reader));
    // The guard still owns the tokenizer here, so it is deleted if this allocation throws;
    // ownership passes to the filter afterwards.
    TokenStream* filter = new StopFilter(tokenizer.get(), true, &stopTable);
    tokenizer.release();
    return filter;
}

bool StopAnalyzer::sameForEveryField() const {
    return typeid(*this) == typeid(StopAnalyzer);
}

}  // namespace analysis
}  // namespace vornix
