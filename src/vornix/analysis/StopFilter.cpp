// Stop-word removal.
#include "vornix/analysis/StopFilter.h"

#include <algorithm>
#include <cstring>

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
        if (!stopTable->contains(token->termText(), token->termTextLength())) {
            return true;
        }
    }
    return false;
}

StopSet::StopSet() : buckets(BucketCount) {}

void StopSet::insert(const TCHAR* word) {
    auto at = std::lower_bound(words.begin(), words.end(), word, TextLess());
    if (at != words.end() && !TextLess()(word, *at)) {
        return;
    }
    words.insert(at, word);
    int32_t length = 0;
    while (word[length] != 0) {
        ++length;
    }
    buckets[bucketOf(word, length)].push_back({word, length});
}

bool StopSet::contains(const TCHAR* text, int32_t length) const {
    for (const Entry& entry : buckets[bucketOf(text, length)]) {
        if (entry.length == length &&
            std::memcmp(entry.text, text, static_cast<size_t>(length) * sizeof(TCHAR)) == 0) {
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
