// Cleaning of apostrophe words and acronyms.
#include "vornix/analysis/standard/StandardFilter.h"

#include "vornix/analysis/standard/StandardTokenizer.h"
#include "vornix/util/CharClass.h"

namespace vornix {
namespace analysis {
namespace standard {

// Pulls a token from the input stream and rewrites its text in place according to the type the
// tokenizer gave it. The rewriting is static, so ReusableStandardStream applies it without a
// filter object.
bool StandardFilter::next(Token* token) {
    if (input == nullptr || !input->next(token)) {
        return false;
    }
    clean(token);
    return true;
}

void StandardFilter::clean(Token* token) {
    const TCHAR* type = token->type();
    TCHAR* text = token->termTextBuffer();
    if (text == nullptr) {
        return;
    }
    // Types match by pointer, so equal text at another address does not count. For "dog's" the
    // compare starts at index 3 and leaves "dog"; for "U.S.A." three units are kept, "USA".
    if (type == tokenTypeNames[TypeApostrophe]) {
        int32_t length = token->termTextLength();
        if (length > 1 && vornix::util::compareIgnoreCase(text + length - 2, u"'s") == 0) {
            text[length - 2] = 0;
            token->setTermTextLength(length - 2);
        }
    } else if (type == tokenTypeNames[TypeAcronym]) {
        int32_t length = token->termTextLength();
        int32_t kept = 0;
        for (int32_t i = 0; i < length; ++i) {
            if (text[i] != u'.') {
                text[kept++] = text[i];
            }
        }
        text[kept] = 0;
        token->setTermTextLength(kept);
    }
}

}  // namespace standard
}  // namespace analysis
}  // namespace vornix
