// The general-purpose analyzer: standard tokenizer, standard filter, case folding, stop words.
#ifndef VORNIX_ANALYSIS_STANDARD_STANDARDANALYZER_H
#define VORNIX_ANALYSIS_STANDARD_STANDARDANALYZER_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/StopFilter.h"
#include "vornix/analysis/standard/StandardTokenizer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {
namespace standard {

// Hands out StopFilter(LowerCaseFilter(StandardFilter(StandardTokenizer(reader)))), each
// filter owning its input. Owns one stop set, which its streams share and only read: the
// streams must not outlive the analyzer.
class VORNIX_API StandardAnalyzer : public Analyzer {
  public:
    // Stops englishStopWords.
    StandardAnalyzer();
    // Stops the texts of the null-terminated array `stopWords`. The set keeps pointers: the
    // caller keeps the texts valid while the analyzer lives.
    explicit StandardAnalyzer(const TCHAR* const* stopWords);

    TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) override;
    bool sameForEveryField() const override;

    const StopSet& stopSet() const { return stopTable; }

  private:
    StopSet stopTable;
};

// The chain of a StandardAnalyzer made once for one text after another, for an indexer
// that analyses many: reset points it at the next reader, so that analysing a text
// allocates nothing. It gives the tokens the analyzer's tokenStream gives. It reads the
// analyzer's stop set, so it must not outlive the analyzer; it does not own its readers.
// One thread at a time.
class VORNIX_API ReusableStandardStream : public TokenStream {
  public:
    explicit ReusableStandardStream(const StandardAnalyzer& analyzer);
    ReusableStandardStream(const ReusableStandardStream&) = delete;
    ReusableStandardStream& operator=(const ReusableStandardStream&) = delete;

    // Starts over `reader`; until then (and after close) next() gives nothing.
    void reset(vornix::util::Reader* reader) { tokenizer.reset(reader); }
    bool next(Token* token) override;
    // Forgets the reader.
    void close() override { tokenizer.reset(nullptr); }
    // The stop set it reads.
    const StopSet* stopSet() const { return stopTable; }

  private:
    StandardTokenizer tokenizer;
    const StopSet* stopTable;
};

}  // namespace standard
}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_STANDARD_STANDARDANALYZER_H
