// Tokenizer and filter bases.
#include "vornix/analysis/TokenStream.h"

namespace vornix {
namespace analysis {

TokenFilter::~TokenFilter() {
    TokenFilter::close();
}

void TokenFilter::close() {
    if (input != nullptr) {
        input->close();
        if (deleteInput) {
            vornix::releaseRef(input);
        }
        input = nullptr;
    }
}

}  // namespace analysis
}  // namespace vornix
