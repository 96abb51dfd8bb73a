// Runs a token stream to its end and records what it yields, for comparison with a table.
#ifndef VORNIX_TESTS_SUPPORT_TOKENLIST_H
#define VORNIX_TESTS_SUPPORT_TOKENLIST_H

#include <ostream>
#include <string>
#include <vector>

#include "support/TestText.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Reader.h"

namespace vornix {
namespace testsupport {

struct TokenRecord {
    std::u16string text;
    int32_t start;
    int32_t end;
    std::u16string type;
    int32_t increment;

    bool operator==(const TokenRecord& o) const {
        return text == o.text && start == o.start && end == o.end && type == o.type &&
               increment == o.increment;
    }
};

inline std::ostream& operator<<(std::ostream& out, const TokenRecord& t) {
    return out << "(" << narrow(t.text) << "," << t.start << "," << t.end << "," << narrow(t.type)
               << ",+" << t.increment << ")";
}

// Every token of `stream`, then checks that a further next() stays false. Closes the stream.
inline std::vector<TokenRecord> drain(vornix::analysis::TokenStream* stream) {
    std::vector<TokenRecord> out;
    vornix::analysis::Token token;
    while (stream->next(&token)) {
        out.push_back({token.termText(), token.startOffset(), token.endOffset(), token.type(),
                       token.positionIncrement()});
    }
    if (stream->next(&token)) {
        out.push_back({u"<next after end returned true>", -1, -1, u"", 0});
    }
    stream->close();
    return out;
}

// The tokens `analyzer` yields for `text` in field "f".
inline std::vector<TokenRecord> analyze(vornix::analysis::Analyzer& analyzer,
                                        const std::u16string& text, const TCHAR* field = u"f") {
    vornix::util::StringReader reader(text.c_str(), static_cast<int32_t>(text.size()));
    vornix::analysis::TokenStream* stream = analyzer.tokenStream(field, &reader);
    std::vector<TokenRecord> out = drain(stream);
    vornix::releaseRef(stream);
    return out;
}

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_TOKENLIST_H
