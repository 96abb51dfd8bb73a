// The handle of the Snowball stem filter.
#include "vornix/handles/HxSnowballFilter.h"

#include "vornix/analysis/SnowballFilter.h"

// Builds the core filter over the stored copy `input`, which is ready because its base is
// initialized before HxTokenStream.
HxSnowballFilter::HxSnowballFilter(const HxTokenStream& input_, const std::string& language)
    : HxSnowballFilterInput(input_),
      HxTokenStream(new vornix::analysis::SnowballFilter(input.coreStream(), false, language)) {}

HxSnowballFilter::~HxSnowballFilter() = default;
