// Stop-word removal.
#include "vornix/analysis/StopFilter.h"

#include <algorithm>

#include "vornix/util/Misc.h"

namespace vornix {
namespace analysis {

// Removes stop words by pulling tokens until one is not in the set. The set keeps a sorted list,
// used to find duplicates on insertion, and a flat bucket index, used for lookups; insert must
// update both together.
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

StopSet::StopSet() : bucketStarts(BucketCount + 1, 0) {}

void StopSet::insert(const TCHAR* word) {
    auto at = std::lower_bound(words.begin(), words.end(), word, TextLess());
    // lower_bound gives the first word not less than the new one; if the new one is not less
    // either, they are equal.
    if (at != words.end() && !TextLess()(word, *at)) {
        return;
    }
    words.insert(at, word);
    int32_t length = 0;
    while (word[length] != 0) {
        ++length;
    }
    longest = std::max(longest, length);
    // The entry goes last in its bucket; the buckets after it start one later.
    const uint32_t bucket = bucketOf(word, length);
    entries.insert(entries.begin() + bucketStarts[bucket + 1], Entry{word, length});
    // For "a", 131 + 97 * 31 + 97 = 3235, and 3235 & 255 = 163, so bucketStarts[164] to
    // bucketStarts[256] each grow by one.
    for (uint32_t b = bucket + 1; b <= BucketCount; ++b) {
        bucketStarts[b] += 1;
    }
}

bool StopSet::contains(const TCHAR* text, int32_t length) const {
    // An empty set has longest -1, so even an empty text is refused here. The text needs no
    // terminator, as only length bounds it.
    if (length > longest) {
        return false;
    }
    const uint32_t bucket = bucketOf(text, length);
    for (uint32_t i = bucketStarts[bucket]; i < bucketStarts[bucket + 1]; ++i) {
        const Entry& entry = entries[i];
        if (entry.length == length &&
            util::sameUnits(entry.text, text, static_cast<size_t>(length))) {
            return true;
        }
    }
    return false;
}

void StopFilter::fillStopTable(StopSet& set, const TCHAR* const* words) {
    if (words == nullptr) {
        return;
    }
    // The null entry ends the array; duplicates are dropped by insert.
    for (; *words != nullptr; ++words) {
        set.insert(*words);
    }
}

}  // namespace analysis
}  // namespace vornix
