// Wildcard pattern matching over the term dictionary.
#include "vornix/search/WildcardTermEnum.h"

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

// Finds the index terms that fit a wildcard pattern without scanning the whole dictionary. The
// constructor cuts the pattern at its first * or ? and opens the reader's terms at that literal
// head; accepts checks the head and leaves the rest to wildcardMatch. The walk ends at the first
// term without the head, which relies on terms with the same field and head standing together.
WildcardTermEnum::WildcardTermEnum(index::IndexReader* reader, index::Term* term)
    : searchTerm(term), literalHead(nullptr), literalLength(0), finishedFlag(false) {
    searchTerm->addRef();
    const TCHAR* text = term->text();
    const int32_t length = term->textLength();
    // For "ab*c?" this stops at 2 and the head is "ab". A pattern that begins with a wildcard
    // gives 0, which makes each term of the field a candidate.
    while (literalLength < length && text[literalLength] != u'*' && text[literalLength] != u'?') {
        ++literalLength;
    }
    literalHead = new TCHAR[literalLength + 1];
    for (int32_t i = 0; i < literalLength; ++i) {
        literalHead[i] = text[i];
    }
    literalHead[literalLength] = 0;
    try {
        RefGuard<index::Term> start(new index::Term(term, literalHead));
        attach(reader->terms(start.get()));
    } catch (...) {
        // A failed constructor runs no destructor of this class: free what it holds.
        delete[] literalHead;
        releaseRef(searchTerm);
        throw;
    }
}

WildcardTermEnum::~WildcardTermEnum() {
    close();
    releaseRef(searchTerm);
    delete[] literalHead;
}

bool WildcardTermEnum::accepts(index::Term* term) {
    if (term != nullptr && term->field() == searchTerm->field() &&
        term->textLength() >= literalLength) {
        const TCHAR* text = term->text();
        bool headMatches = true;
        for (int32_t i = 0; i < literalLength; ++i) {
            if (text[i] != literalHead[i]) {
                headMatches = false;
                break;
            }
        }
        if (headMatches) {
            // A mismatch here only skips this term. Later terms with the same head may still
            // match, so finishedFlag stays unset.
            return wildcardMatch(searchTerm->text(), literalLength, searchTerm->textLength(), text,
                                 literalLength, term->textLength());
        }
    }
    finishedFlag = true;
    return false;
}

bool WildcardTermEnum::wildcardMatch(const TCHAR* pattern, int32_t patternStart, int32_t patternEnd,
                                     const TCHAR* text, int32_t textStart, int32_t textEnd) {
    int32_t p = patternStart;
    int32_t t = textStart;
    // The last * seen and the text position its run is tried up to; widened on mismatch.
    int32_t starAt = -1;
    int32_t starText = textStart;
    while (t < textEnd) {
        if (p < patternEnd && pattern[p] == u'*') {
            starAt = p++;
            starText = t;
        } else if (p < patternEnd && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starAt >= 0) {
            // Goes back to the last * and lets it take one more unit. With "*ab" on "aab", the b
            // fails at text position 1; p and t both return to 1 and the second try matches.
            p = starAt + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars may remain, as they can stand for nothing.
    while (p < patternEnd && pattern[p] == u'*') {
        ++p;
    }
    return p == patternEnd;
}

}  // namespace search
}  // namespace vornix
