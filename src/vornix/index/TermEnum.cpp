// The shared parts of the term enumerators.
#include "vornix/index/TermEnum.h"

namespace vornix {
namespace index {

Term* TermEnum::term(bool own) {
    Term* current = term();
    if (!own && current != nullptr) {
        // The enumerator still holds its own reference, so this never frees the term.
        current->decRef();
    }
    return current;
}

bool TermEnum::skipTo(Term* target) {
    while (next()) {
        if (target->compareTo(term(false)) <= 0) {
            return true;
        }
    }
    return false;
}

}  // namespace index
}  // namespace vornix
