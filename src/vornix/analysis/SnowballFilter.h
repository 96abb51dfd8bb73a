// The Snowball stem filter: each token's text replaced by its stem, for one language.
#ifndef VORNIX_ANALYSIS_SNOWBALLFILTER_H
#define VORNIX_ANALYSIS_SNOWBALLFILTER_H

#include <string>
#include <vector>

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"

struct sb_stemmer;

namespace vornix {
namespace analysis {

// Stems the tokens of its input with the Snowball stemmer of one language (the system's
// libstemmer), which expects lowercase text: put it after a LowerCaseFilter. Offsets,
// types and position increments stay. Each filter has its own stemmer; one thread at a
// time.
class VORNIX_API SnowballFilter : public TokenFilter {
  public:
    // `language` is one of languages() (e.g. "english", "german", "french").
    // Throws: ErrorIllegalArgument (4) "no Snowball stemmer for language: <language>" for
    // another name; the input is not taken over then.
    SnowballFilter(TokenStream* input_, bool deleteInput_, const std::string& language);
    ~SnowballFilter() override;
    SnowballFilter(const SnowballFilter&) = delete;
    SnowballFilter& operator=(const SnowballFilter&) = delete;

    bool next(Token* token) override;

    // The languages the stemmer library knows, in its order.
    static std::vector<std::string> languages();

  private:
    sb_stemmer* stemmer;
    std::string utf8;
    std::u16string stemmed;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_SNOWBALLFILTER_H
