// Case folding of token texts.
#include "vornix/analysis/LowerCaseFilter.h"

#include "vornix/util/CharClass.h"

namespace vornix {
namespace analysis {

bool LowerCaseFilter::next(Token* token) {
    if (input == nullptr || !input->next(token)) {
        return false;
    }
    TCHAR* text = token->termTextBuffer();
    if (text != nullptr) {
        vornix::util::foldCaseInPlace(text, token->termTextLength());
    }
    return true;
}

}  // namespace analysis
}  // namespace vornix
