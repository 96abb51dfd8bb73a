// The handle of the Snowball stem filter.
#ifndef VORNIX_HANDLES_HXSNOWBALLFILTER_H
#define VORNIX_HANDLES_HXSNOWBALLFILTER_H

#include <string>

#include "vornix/handles/HxTokenStream.h"
#include "vornix/util/Export.h"

// Keeps the filtered stream's handle alive for as long as the filter (a base built first
// and destroyed last).
class VORNIX_API HxSnowballFilterInput {
  protected:
    explicit HxSnowballFilterInput(const HxTokenStream& input_) : input(input_) {}
    HxTokenStream input;
};

// A core SnowballFilter over the core stream of `input`: each token's text replaced by its
// stem. Give it lowercase tokens. Copies share one core filter; one thread at a time.
class VORNIX_API HxSnowballFilter : private HxSnowballFilterInput, public HxTokenStream {
  public:
    // Throws: ErrorIllegalArgument (4) for a language without a stemmer (see
    // HxSnowballAnalyzer::languages()).
    HxSnowballFilter(const HxTokenStream& input_, const std::string& language);
    HxSnowballFilter(const HxSnowballFilter& other) = default;
    HxSnowballFilter& operator=(const HxSnowballFilter& other) = default;
    ~HxSnowballFilter() override;
};

#endif  // VORNIX_HANDLES_HXSNOWBALLFILTER_H
