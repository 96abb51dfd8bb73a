// The standard analysis chain.
#include "vornix/analysis/standard/StandardAnalyzer.h"

#include <memory>
#include <typeinfo>

#include "vornix/analysis/LowerCaseFilter.h"
#include "vornix/analysis/standard/StandardFilter.h"
#include "vornix/analysis/standard/StandardTokenizer.h"

namespace vornix {
namespace analysis {
namespace standard {

StandardAnalyzer::StandardAnalyzer() {
    StopFilter::fillStopTable(stopTable, englishStopWords);
}

StandardAnalyzer::StandardAnalyzer(const TCHAR* const* stopWords) {
    StopFilter::fillStopTable(stopTable, stopWords);
}

TokenStream* StandardAnalyzer::tokenStream(const TCHAR* /*fieldName*/,
                                           vornix::util::Reader* reader) {
    // Each filter owns its input once built; until then a guard does, so a failed
    // allocation leaks nothing.
    std::unique_ptr<TokenStream> stream(new StandardTokenizer(reader));
    stream.reset(new StandardFilter(stream.release(), true));
    stream.reset(new LowerCaseFilter(stream.release(), true));
    stream.reset(new StopFilter(stream.release(), true, &stopTable));
    return stream.release();
}

ReusableStandardStream::ReusableStandardStream(const StandardAnalyzer& analyzer)
    : tokenizer(nullptr), stopTable(&analyzer.stopSet()) {}

bool ReusableStandardStream::next(Token* token) {
    // The filters of the analyzer's chain, in their order, without a call per filter.
    while (tokenizer.next(token)) {
        StandardFilter::clean(token);
        LowerCaseFilter::fold(token);
        if (!stopTable->contains(token->termText(), token->termTextLength())) {
            return true;
        }
    }
    return false;
}

bool StandardAnalyzer::sameForEveryField() const {
    return typeid(*this) == typeid(StandardAnalyzer);
}

}  // namespace standard
}  // namespace analysis
}  // namespace vornix
