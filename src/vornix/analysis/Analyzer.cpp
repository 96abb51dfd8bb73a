// The analyzer base.
#include "vornix/analysis/Analyzer.h"

#include "vornix/analysis/Token.h"

namespace vornix {
namespace analysis {

// Supplies defaults that a concrete analyzer may override, and a walk that drives its tokenStream
// through next and close with one reused Token.
int32_t Analyzer::positionIncrementGap(const TCHAR* /*fieldName*/) {
    return 0;
}

bool Analyzer::sameForEveryField() const {
    return false;
}

void Analyzer::forEachToken(const TCHAR* fieldName, const TCHAR* text, int32_t length,
                            const std::function<bool(Token&)>& onToken) {
    util::Reader* reader = new util::StringReader(text, length, false);
    TokenStream* tokens = nullptr;
    try {
        tokens = tokenStream(fieldName, reader);
        Token token;
        // A false from onToken ends the walk with that token already consumed.
        while (tokens->next(&token) && onToken(token)) {
        }
        tokens->close();
    } catch (...) {
        // Null here means tokenStream itself threw, leaving no stream to close.
        if (tokens != nullptr) {
            try {
                tokens->close();
            } catch (...) {
                // The failure on its way is the one to report.
            }
        }
        // The stream goes before the reader, which must outlive it.
        releaseRef(tokens);
        releaseRef(reader);
        throw;
    }
    releaseRef(tokens);
    releaseRef(reader);
}

}  // namespace analysis
}  // namespace vornix
