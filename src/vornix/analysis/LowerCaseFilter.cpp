// Case folding of token texts.
#include "vornix/analysis/LowerCaseFilter.h"

#include "vornix/analysis/FastCharClass.h"

namespace vornix {
namespace analysis {

bool LowerCaseFilter::next(Token* token) {
    if (input == nullptr || !input->next(token)) {
        return false;
    }
    fold(token);
    return true;
}

void LowerCaseFilter::fold(Token* token) {
    TCHAR* text = token->termTextBuffer();
    if (text != nullptr) {
        int32_t length = token->termTextLength();
        for (int32_t i = 0; i < length; ++i) {
            text[i] = foldCaseFast(text[i]);
        }
    }
}

}  // namespace analysis
}  // namespace vornix
