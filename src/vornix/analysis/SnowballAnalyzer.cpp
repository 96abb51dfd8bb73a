// The stemming analysis chain.
#include "vornix/analysis/SnowballAnalyzer.h"

#include <memory>

#include "vornix/analysis/LowerCaseFilter.h"
#include "vornix/analysis/SnowballFilter.h"
#include "vornix/analysis/standard/StandardFilter.h"
#include "vornix/analysis/standard/StandardTokenizer.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace analysis {

SnowballAnalyzer::SnowballAnalyzer(const std::string& language_, const TCHAR* const* stopWords)
    : language(language_) {
    // Refuses an unknown language now rather than at the first document.
    SnowballFilter probe(nullptr, false, language);
    if (stopWords != nullptr) {
        StopFilter::fillStopTable(stopTable, stopWords);
    }
}

TokenStream* SnowballAnalyzer::tokenStream(const TCHAR* /*fieldName*/,
                                           vornix::util::Reader* reader) {
    // Each filter owns its input once built; until then a guard does, so a failed
    // allocation leaks nothing.
    std::unique_ptr<TokenStream> stream(new standard::StandardTokenizer(reader));
    stream.reset(new standard::StandardFilter(stream.release(), true));
    stream.reset(new LowerCaseFilter(stream.release(), true));
    stream.reset(new StopFilter(stream.release(), true, &stopTable));
    auto stems = std::make_unique<SnowballFilter>(stream.get(), true, language);
    stream.release();
    return stems.release();
}

EnglishAnalyzer::EnglishAnalyzer() : SnowballAnalyzer("english", englishStopWords) {}

}  // namespace analysis
}  // namespace vornix
