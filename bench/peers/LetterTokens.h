// The letters-only analysis the search benchmark gives every engine: vornix's simple
// analyzer (maximal runs of letters, lowercased), so the peers index exactly the terms and
// positions vornix does and the hit counts can be compared query by query.
#ifndef VORNIX_PEERS_LETTERTOKENS_H
#define VORNIX_PEERS_LETTERTOKENS_H

#include <string>
#include <vector>

#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Reader.h"

namespace peers {

// Appends the tokens of a UTF-8 text, in order, as UTF-8.
inline void letterTokens(const std::string& text, std::vector<std::string>& tokens) {
    static vornix::analysis::SimpleAnalyzer analyzer;
    const std::u16string wide = hxFromUtf8(text);
    vornix::util::StringReader reader(wide.data(), static_cast<int32_t>(wide.size()), false);
    vornix::analysis::Token token;
    vornix::analysis::TokenStream* stream = analyzer.tokenStream(u"body", &reader);
    while (stream->next(&token)) {
        tokens.push_back(hxToUtf8(
            std::u16string(token.termText(), static_cast<size_t>(token.termTextLength()))));
    }
    stream->close();
    vornix::releaseRef(stream);
}

}  // namespace peers

#endif  // VORNIX_PEERS_LETTERTOKENS_H
