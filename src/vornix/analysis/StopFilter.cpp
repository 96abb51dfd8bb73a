// Stop-word removal.
#include "vornix/analysis/StopFilter.h"

namespace vornix {
namespace analysis {

const TCHAR* const englishStopWords[] = {
    u"a",     u"an",    u"and",  u"are",  u"as", u"at",   u"be",   u"but",   u"by",
    u"for",   u"if",    u"in",   u"into", u"is", u"it",   u"no",   u"not",   u"of",
    u"on",    u"or",    u"s",    u"such", u"t",  u"that", u"the",  u"their", u"then",
    u"there", u"these", u"they", u"this", u"to", u"was",  u"will", u"with",  nullptr};

bool StopFilter::next(Token* token) {
    if (input == nullptr) {
        return false;
    }
    while (input->next(token)) {
        if (stopTable->find(token->termText()) == stopTable->end()) {
            return true;
        }
    }
    return false;
}

void StopFilter::fillStopTable(StopSet& set, const TCHAR* const* words) {
    if (words == nullptr) {
        return;
    }
    for (; *words != nullptr; ++words) {
        set.insert(*words);
    }
}

}  // namespace analysis
}  // namespace vornix
