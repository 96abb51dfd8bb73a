// The suggester: a bounded walk of the dictionary for each rare word of a query.
#include "vornix/search/Suggester.h"

#include <algorithm>
#include <string_view>

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/FuzzyTermEnum.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace search {

namespace {

// Words of up to this length are corrected by one edit at most.
constexpr size_t ShortWord = 4;

// These four characters are what suggestQuery splits on; any other space character stays part of
// its chunk.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A word holding one of these is query syntax, not a plain word.
bool hasSyntax(const std::u16string& word) {
    // The signs +, -, ( and ) are missing from this set because suggestQuery strips them from the
    // edges of a word. Inside a word they go to the analyzer.
    return word.find_first_of(u"*?~^\"\\[]{}:!&|") != std::u16string::npos;
}

// The match is exact and case-sensitive: "AND" is an operator, while "and" is looked up like any
// other word.
bool isOperator(const std::u16string& word) {
    return word == u"AND" || word == u"OR" || word == u"NOT" || word == u"TO" || word == u"&&" ||
           word == u"||";
}

int32_t docFreqOf(index::IndexReader* reader, const std::u16string& field,
                  const std::u16string& text) {
    index::Term term(field.c_str(), text.c_str());
    return reader->docFreq(&term);
}

}  // namespace

Suggester::Suggester(index::IndexReader* reader_, analysis::Analyzer* analyzer_)
    : reader(reader_), analyzer(analyzer_), maxDocFreq(0), maxEdits(2) {
    if (reader != nullptr) {
        reader->addRef();
    }
}

Suggester::~Suggester() {
    releaseRef(reader);
}

// Walks the dictionary once for each distinct starting character and keeps one best candidate
// across both walks. The distance table is a member that the calls share, which is one reason two
// threads must not use the same suggester.
std::u16string Suggester::suggestTerm(const TCHAR* field, const std::u16string& term,
                                      int32_t* suggestionDocFreq) {
    // The limit is the smaller of the setting and what the length allows: with the default of 2,
    // "lake" gets 1 edit and "lakes" gets 2. A setting of 0 or less ends the search here, before
    // the reader is touched.
    const int32_t edits = std::min<int32_t>(maxEdits, term.size() <= ShortWord ? 1 : 2);
    if (edits <= 0 || term.empty()) {
        return std::u16string();
    }
    const std::u16string fieldName(field);
    const int32_t ownDocFreq = docFreqOf(reader, fieldName, term);
    std::u16string best;
    int32_t bestDocFreq = ownDocFreq;
    // One more than the limit, so the first acceptable candidate wins on distance alone. With a
    // limit of 2 and an own frequency of 0, a term at distance 2 in 50 documents is taken, then
    // replaced by one at distance 1 in 3 documents, which only a term at distance 1 in more than 3
    // can replace.
    int32_t bestEdits = edits + 1;
    const auto length = static_cast<int32_t>(term.size());
    // For "nidex" the walks cover the terms in "n" and in "i", so "index" is reached. For
    // "aardvark" the second entry stays empty, as it would repeat the first walk.
    std::u16string starts[2] = {term.substr(0, 1), std::u16string()};
    if (term.size() > 1 && term[1] != term[0]) {
        starts[1] = term.substr(1, 1);
    }
    for (const std::u16string& start : starts) {
        if (start.empty()) {
            continue;
        }
        index::Term first(fieldName.c_str(), start.c_str());
        index::TermEnum* terms = reader->terms(&first);
        try {
            // The current term is read before next() is called, so the enumeration has to stand on
            // its first term already. A continue in this loop still runs next() in the condition.
            do {
                index::Term* t = terms->term(false);
                // Terms come ordered by field and then by text, so the first one from another
                // field or with another first character ends the walk.
                if (t == nullptr || std::u16string_view(t->field()) != fieldName ||
                    t->text()[0] != start[0]) {
                    break;
                }
                const int32_t otherLength = t->textLength();
                // The difference in length is a lower bound of the edit distance, so this cheap
                // test spares the table computation. With 6 characters and 2 edits, only terms of
                // 4 to 8 characters go on.
                if (std::abs(otherLength - length) > edits) {
                    continue;
                }
                const int32_t distance = FuzzyTermEnum::editDistance(term.data(), length, t->text(),
                                                                     otherLength, distanceTable);
                // Distance 0 is the word itself, which is no correction.
                if (distance == 0 || distance > edits) {
                    continue;
                }
                // Fewer edits first, then the most frequent; never a term rarer than the
                // word itself.
                const int32_t docFreq = terms->docFreq();
                if (docFreq > ownDocFreq &&
                    (distance < bestEdits || (distance == bestEdits && docFreq > bestDocFreq))) {
                    best.assign(t->text(), size_t(otherLength));
                    bestDocFreq = docFreq;
                    bestEdits = distance;
                }
            } while (terms->next());
        } catch (...) {
            // An error would bypass the close and release after the loop, so the enumeration is
            // disposed of here before the error travels on.
            discardStream(terms);
            throw;
        }
        terms->close();
        releaseRef(terms);
    }
    // bestDocFreq starts as the word's own frequency, so without a suggestion 0 is reported
    // instead of that number.
    if (suggestionDocFreq != nullptr) {
        *suggestionDocFreq = best.empty() ? 0 : bestDocFreq;
    }
    return best;
}

std::u16string Suggester::analyzed(const std::u16string& field, const std::u16string& word) {
    std::u16string result;
    int32_t count = 0;
    analyzer->forEachToken(field.c_str(), word.c_str(), static_cast<int32_t>(word.size()),
                           [&](analysis::Token& token) {
                               // The second token already settles that the word has no single
                               // form, so the callback returns false there. The text is copied at
                               // the first token, before the analyzer moves on.
                               if (++count == 1) {
                                   result.assign(token.termText(), size_t(token.termTextLength()));
                               }
                               return count < 2;
                           });
    return count == 1 ? result : std::u16string();
}

std::u16string Suggester::suggestQuery(const std::u16string& text,
                                       const std::vector<std::u16string>& fields) {
    struct Replacement {
        size_t start;
        size_t end;
        std::u16string with;
    };
    // Offsets refer to the original text, which stays untouched until the scan is over.
    std::vector<Replacement> replacements;
    bool inQuote = false;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at])) {
            ++at;
        }
        const size_t chunkStart = at;
        while (at < text.size() && !isBlank(text[at])) {
            ++at;
        }
        const std::u16string chunk = text.substr(chunkStart, at - chunkStart);
        const bool quoteBefore = inQuote;
        // An odd number of quotes in a chunk flips the state. In "red green apple" within quotes,
        // the first chunk opens the phrase, the middle one is passed over through quoteBefore, and
        // the last closes it.
        inQuote ^= (std::count(chunk.begin(), chunk.end(), u'"') % 2) == 1;
        if (chunk.empty() || quoteBefore || chunk.find(u'"') != std::u16string::npos ||
            isOperator(chunk)) {
            continue;
        }
        std::vector<std::u16string> wordFields = fields;
        size_t start = chunkStart;
        const size_t colon = chunk.find(u':');
        if (colon != std::u16string::npos) {
            if (colon == 0) {
                continue;
            }
            // A prefix replaces the caller's fields: "title:wrld" is checked in "title" alone, and
            // the word starts at offset 6.
            wordFields.assign(1, chunk.substr(0, colon));
            start += colon + 1;
        }
        // Narrowing the range keeps the signs in the query: in "+(wrld)" only offsets 2 to 6 are
        // replaced.
        while (start < at && (text[start] == u'+' || text[start] == u'-' || text[start] == u'(')) {
            ++start;
        }
        size_t end = at;
        while (end > start && text[end - 1] == u')') {
            --end;
        }
        const std::u16string word = text.substr(start, end - start);
        // A second colon is caught here, since "a:b:c" leaves "b:c" as the word.
        if (word.empty() || hasSyntax(word)) {
            continue;
        }
        bool known = false;
        std::u16string best;
        int32_t bestDocFreq = 0;
        for (const std::u16string& field : wordFields) {
            const std::u16string term = analyzed(field, word);
            if (term.empty()) {
                continue;
            }
            // One field that knows the word is enough to keep it, even if an earlier field already
            // offered a suggestion.
            if (docFreqOf(reader, field, term) > maxDocFreq) {
                known = true;
                break;
            }
            int32_t docFreq = 0;
            std::u16string suggestion = suggestTerm(field.c_str(), term, &docFreq);
            // Between fields the document frequency decides, not the distance; on a tie the
            // earlier field keeps its suggestion.
            if (!suggestion.empty() && docFreq > bestDocFreq) {
                best = std::move(suggestion);
                bestDocFreq = docFreq;
            }
        }
        if (!known && !best.empty()) {
            replacements.push_back(Replacement{start, end, std::move(best)});
        }
    }
    std::u16string result = text;
    // Going from the last replacement to the first keeps the earlier offsets valid. For "helo
    // wrld", changing 5 to 9 first leaves 0 to 4 in place, although "hello" is longer than "helo".
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        result.replace(it->start, it->end - it->start, it->with);
    }
    return result;
}

}  // namespace search
}  // namespace vornix
