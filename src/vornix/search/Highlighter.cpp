// The highlighter: word tests from the query, matches in the text, ranked fragments.
#include "vornix/search/Highlighter.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/document/Document.h"
#include "vornix/index/Array.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/ConstantScoreQuery.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/FuzzyTermEnum.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/PrefixFilter.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeFilter.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/WildcardFilter.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/search/WildcardTermEnum.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

namespace {

// A query nested deeper than this (through resolve steps) adds no more words.
constexpr int32_t MaxQueryDepth = 64;
// Distinct words remembered per field before the memory is started afresh.
constexpr size_t MaxRememberedWords = 1 << 18;

// Copies by the term's own length, so the result does not depend on the term staying alive.
std::u16string textOf(const index::Term* term) {
    return std::u16string(term->text(), static_cast<size_t>(term->textLength()));
}

// Decides where fragments may be cut. It covers the Unicode line and paragraph separators and the
// non-breaking and ideographic spaces besides the ASCII ones.
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' ||
           c == 0x00A0 || c == 0x2028 || c == 0x2029 || c == 0x3000;
}

// True for the second unit of a UTF-16 pair. A cut just before such a unit would split one
// character in two.
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One occurrence of a word that may fill a place of a phrase.
struct Occurrence {
    // Counted in tokens, not code units. markPhrase takes the offset of the term's place in the
    // phrase off it before comparing.
    int32_t position;
    // start and end are code units into the field value, end exclusive, and are copied into the
    // Mark when the phrase matches.
    int32_t start;
    int32_t end;
    int32_t termId;
};

// A marked occurrence, with the distinct term it stands for.
struct Mark {
    int32_t start;
    int32_t end;
    // Index into FieldTests::weights. cut also uses it to count a repeated word once.
    int32_t termId;
};

// What one distinct word of a field is to the query.
struct WordInfo {
    // Marked wherever it stands (a plain or expanded term of the query).
    bool marked = false;
    // The word's index among the matched words of the field (its weight), or -1.
    int32_t termId = -1;
    // The places (phrase, term index) of the query's phrases the word fills.
    std::vector<std::pair<int32_t, int32_t>> slots;
};

// Appends text[from, to). With escape on, the five characters that carry meaning in HTML text and
// attribute values are replaced unit by unit; with it off the range is copied as it is.
void appendEscaped(std::u16string& out, const std::u16string& text, size_t from, size_t to,
                   bool escape) {
    if (!escape) {
        out.append(text, from, to - from);
        return;
    }
    for (size_t i = from; i < to; ++i) {
        switch (text[i]) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            case u'\'':
                out += u"&#39;";
                break;
            default:
                out += text[i];
        }
    }
}

}  // namespace

// What the query asks of one field. collect fills the test lists once, from the constructor;
// afterwards word() reads them and adds to words and weights as new words turn up. The lists must
// not change after that, since a remembered WordInfo would no longer fit them.
struct Highlighter::FieldTests {
    struct Fuzzy {
        std::u16string prefix;
        // The rest of the term after the prefix. Only this part goes through the edit distance;
        // the prefix has to match exactly.
        std::u16string tail;
        double minimum;
    };
    struct Range {
        std::u16string lower;
        std::u16string upper;
        // Tells an open top from a real bound: when false, upper and includeUpper are not looked
        // at.
        bool hasUpper;
        bool includeLower;
        bool includeUpper;
    };
    struct Phrase {
        std::vector<std::u16string> terms;
        // Runs parallel to terms: offsets[i] is the place of terms[i] within the phrase.
        std::vector<int32_t> offsets;
        int32_t slop;
    };
    std::vector<std::u16string> exact;
    std::vector<std::u16string> prefixes;
    std::vector<std::u16string> wildcards;
    std::vector<Fuzzy> fuzzies;
    std::vector<Range> ranges;
    std::vector<Phrase> phrases;

    // The words found so far, and the weights of the matched ones by termId.
    std::unordered_map<std::u16string, WordInfo> words;
    // Indexed by termId. word() appends one entry for each id it gives out and removes none, so
    // ids held by marks stay good.
    std::vector<double> weights;
};

// The hits in a single field value. A fresh one is made for each value, so a phrase cannot match
// across two values.
struct Highlighter::Matches {
    std::vector<Mark> marks;
    // Per phrase, per term index: the occurrences in position order.
    std::vector<std::vector<std::vector<Occurrence>>> occurrences;
};

// State shared by the calls on one highlighter. Looking up a word changes the memory, the weights
// and the two scratch members below, so even fragment calls on the same object must not run at the
// same time.
struct Highlighter::Impl {
    std::map<std::u16string, FieldTests> fields;
    std::vector<int32_t> distanceTable;
    // Scratch for word(), reused so that looking up a known word need not build a new string each
    // time.
    std::u16string key;

    void collect(Query* q, index::IndexReader* reader, int32_t depth);
    const WordInfo& word(FieldTests& tests, const std::u16string& field, const TCHAR* text,
                         int32_t length, index::IndexReader* reader);
    bool passes(FieldTests& tests, const std::u16string& text);
};

// Walks the query tree and sorts its leaves into the tests of their fields. Prefix, wildcard,
// fuzzy and range queries are kept as patterns and not expanded into terms, so their cost does not
// grow with the size of the dictionary. Boosts are not recorded; the scores rest on the word
// weights alone.
void Highlighter::Impl::collect(Query* q, index::IndexReader* reader, int32_t depth) {
    if (q == nullptr || depth > MaxQueryDepth) {
        return;
    }
    if (q->instanceOf(BooleanQuery::getClassName())) {
        auto* boolean = static_cast<BooleanQuery*>(q);
        for (int32_t i = 0; i < boolean->getClauseCount(); ++i) {
            BooleanClause* clause = boolean->getClause(i);
            // A document matches in spite of prohibited clauses, not because of them, so their
            // words are not marked.
            if (!clause->prohibited) {
                collect(clause->query, reader, depth + 1);
            }
        }
    } else if (q->instanceOf(TermQuery::getClassName())) {
        index::Term* term = static_cast<TermQuery*>(q)->getTerm(false);
        fields[term->field()].exact.push_back(textOf(term));
    } else if (q->instanceOf(PhraseQuery::getClassName())) {
        auto* phrase = static_cast<PhraseQuery*>(q);
        // Leaves before the field is looked up, so an empty phrase adds no entry to fields.
        if (phrase->termCount() == 0) {
            return;
        }
        index::Term** terms = phrase->getTerms();
        int32_t* offsets = phrase->getPositionOffsets();
        FieldTests& tests = fields[phrase->getFieldName()];
        // One term has no spacing to check, so it becomes a plain word. This also keeps phrases
        // empty, and then fragments can use a term vector that has offsets but no positions.
        if (phrase->termCount() == 1) {
            tests.exact.push_back(textOf(terms[0]));
        } else {
            FieldTests::Phrase entry;
            entry.slop = phrase->getSlop();
            for (int32_t i = 0; i < phrase->termCount(); ++i) {
                entry.terms.push_back(textOf(terms[i]));
                entry.offsets.push_back(offsets[i]);
            }
            tests.phrases.push_back(std::move(entry));
        }
        // Frees the two arrays only; the terms they point to are not released here.
        delete[] terms;
        delete[] offsets;
    } else if (q->instanceOf(PrefixQuery::getClassName())) {
        index::Term* prefix = static_cast<PrefixQuery*>(q)->getPrefix(false);
        fields[prefix->field()].prefixes.push_back(textOf(prefix));
    } else if (q->instanceOf(WildcardQuery::getClassName())) {
        index::Term* pattern = static_cast<WildcardQuery*>(q)->getTerm(false);
        fields[pattern->field()].wildcards.push_back(textOf(pattern));
    } else if (q->instanceOf(FuzzyQuery::getClassName())) {
        auto* fuzzy = static_cast<FuzzyQuery*>(q);
        index::Term* term = fuzzy->getTerm(false);
        const std::u16string text = textOf(term);
        // As the fuzzy enumerator takes it: a prefix only when shorter than the text.
        const int32_t prefixLength = fuzzy->getPrefixLength();
        // For the text "search" with a prefix length of 2, cut is 2, the prefix is "se" and the
        // tail "arch". With a cut of 0 the prefix is empty and the whole text is compared by edit
        // distance.
        const size_t cut = prefixLength > 0 && prefixLength < term->textLength()
                               ? static_cast<size_t>(prefixLength)
                               : 0;
        fields[term->field()].fuzzies.push_back(
            FieldTests::Fuzzy{text.substr(0, cut), text.substr(cut), fuzzy->getMinSimilarity()});
    } else if (q->instanceOf(RangeQuery::getClassName())) {
        auto* range = static_cast<RangeQuery*>(q);
        index::Term* lower = range->getLowerTerm(false);
        index::Term* upper = range->getUpperTerm(false);
        fields[lower->field()].ranges.push_back(
            FieldTests::Range{textOf(lower), upper != nullptr ? textOf(upper) : std::u16string(),
                              upper != nullptr, range->isInclusive(), range->isInclusive()});
    } else if (q->instanceOf(ConstantScoreQuery::getClassName())) {
        // The constant-score form of a large expansion: its filter's test.
        Filter* filter = static_cast<ConstantScoreQuery*>(q)->getFilter();
        // A filter that is none of these three kinds adds no test, so nothing is marked for it.
        if (auto* prefix = dynamic_cast<PrefixFilter*>(filter)) {
            fields[prefix->getPrefix()->field()].prefixes.push_back(textOf(prefix->getPrefix()));
        } else if (auto* pattern = dynamic_cast<WildcardFilter*>(filter)) {
            fields[pattern->getPattern()->field()].wildcards.push_back(
                textOf(pattern->getPattern()));
        } else if (auto* range = dynamic_cast<RangeFilter*>(filter)) {
            const TCHAR* lower = range->getLowerText();
            const TCHAR* upper = range->getUpperText();
            // The two bounds may each be missing. A missing lower bound is taken as inclusive, a
            // missing upper one as an open top through hasUpper.
            fields[range->getFieldName()].ranges.push_back(FieldTests::Range{
                lower != nullptr ? lower : u"", upper != nullptr ? upper : u"", upper != nullptr,
                lower == nullptr || range->includesLower(), range->includesUpper()});
        }
    } else {
        // A kind this class does not know: its words are those of its rewritten form.
        Query* resolved = q->resolve(reader);
        // Getting the same query back means there is no simpler form to walk; going on would only
        // repeat this step. Another object is released by the guard once its words are collected,
        // also when collect throws.
        if (resolved != q) {
            RefGuard<Query> guard(resolved);
            collect(resolved, reader, depth + 1);
        }
    }
}

// Tells whether a word is to be marked wherever it stands. The first test that holds decides.
// Phrase terms are not looked at here, because they count only in their place; word() records
// those as slots.
bool Highlighter::Impl::passes(FieldTests& tests, const std::u16string& text) {
    if (std::find(tests.exact.begin(), tests.exact.end(), text) != tests.exact.end()) {
        return true;
    }
    for (const std::u16string& prefix : tests.prefixes) {
        // For a word shorter than the prefix, compare sees only the units there are and reports a
        // difference, so no length test is needed.
        if (text.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    const auto length = static_cast<int32_t>(text.size());
    for (const std::u16string& pattern : tests.wildcards) {
        if (WildcardTermEnum::wildcardMatch(pattern.data(), 0, static_cast<int32_t>(pattern.size()),
                                            text.data(), 0, length)) {
            return true;
        }
    }
    for (const FieldTests::Fuzzy& fuzzy : tests.fuzzies) {
        if (text.compare(0, fuzzy.prefix.size(), fuzzy.prefix) != 0) {
            continue;
        }
        // The prefix has matched by now, so the word is at least this long and the pointer and
        // length below stay within it.
        const size_t cut = fuzzy.prefix.size();
        const double similarity = FuzzyTermEnum::similarity(
            fuzzy.tail.data(), static_cast<int32_t>(fuzzy.tail.size()), text.data() + cut,
            length - static_cast<int32_t>(cut), distanceTable);
        // Strictly above, as in FuzzyTermEnum::accepts. Tail "word" against "ward" is one edit
        // over four units, 0.75, and passes a minimum of 0.5; "ab" against "ac" is 1 - 1/2 = 0.5
        // and does not.
        if (similarity > fuzzy.minimum) {
            return true;
        }
    }
    for (const FieldTests::Range& range : tests.ranges) {
        // Compares code units, not by any locale. With an exclusive lower bound "b", the word "b"
        // is skipped and "ba" goes on to the upper bound. A failed bound moves on to the next
        // range and does not reject the word.
        const int lower = text.compare(range.lower);
        if (lower < 0 || (lower == 0 && !range.includeLower)) {
            continue;
        }
        if (range.hasUpper) {
            const int upper = text.compare(range.upper);
            if (upper > 0 || (upper == 0 && !range.includeUpper)) {
                continue;
            }
        }
        return true;
    }
    return false;
}

// Finds or works out what a word means to the query, so each distinct word is tested once while it
// is remembered, however often it occurs. The reference returned points into tests.words, which a
// later call may clear, so use it before calling again.
const WordInfo& Highlighter::Impl::word(FieldTests& tests, const std::u16string& field,
                                        const TCHAR* text, int32_t length,
                                        index::IndexReader* reader) {
    key.assign(text, static_cast<size_t>(length));
    auto found = tests.words.find(key);
    if (found != tests.words.end()) {
        return found->second;
    }
    if (tests.words.size() >= MaxRememberedWords) {
        // Term ids stay valid: the weights are kept, only the lookups are forgotten.
        tests.words.clear();
    }
    WordInfo info;
    // A word can be both marked and a phrase term. Then it is highlighted everywhere, and its
    // slots still feed the phrase.
    info.marked = passes(tests, key);
    for (size_t p = 0; p < tests.phrases.size(); ++p) {
        const auto& terms = tests.phrases[p].terms;
        for (size_t i = 0; i < terms.size(); ++i) {
            // No break here: a phrase may hold the same term twice, and the word then fills both
            // places.
            if (terms[i] == key) {
                info.slots.emplace_back(static_cast<int32_t>(p), static_cast<int32_t>(i));
            }
        }
    }
    // Words that mean nothing to the query get no id and no docFreq lookup, but are remembered all
    // the same, which spares testing them again.
    if (info.marked || !info.slots.empty()) {
        double weight = 1.0;
        // Without a reader every matched word weighs 1.0, so a fragment's score is the number of
        // distinct matched words in it.
        if (reader != nullptr) {
            index::Term term(field.c_str(), key.c_str());
            weight =
                Similarity::defaultSimilarity()->idf(reader->docFreq(&term), reader->numDocs());
        }
        // The id is taken before the weight is added: with four weights stored the new word gets
        // id 4, the index its weight then lands on.
        info.termId = static_cast<int32_t>(tests.weights.size());
        tests.weights.push_back(weight);
    }
    return tests.words.emplace(key, std::move(info)).first->second;
}

Highlighter::Highlighter(Query* query_, index::IndexReader* reader_, analysis::Analyzer* analyzer_)
    : query(query_),
      reader(reader_),
      analyzer(analyzer_),
      fragmentSize(160),
      maxFragments(3),
      openMarker(u"<b>"),
      closeMarker(u"</b>"),
      separator(u" \u2026 "),
      escapeHtml(true),
      impl(std::make_unique<Impl>()) {
    // Impl already exists at this point, so a failure to allocate it leaves no reference behind.
    // Only the query and the reader are given a reference here, not the analyzer.
    if (query != nullptr) {
        query->addRef();
    }
    if (reader != nullptr) {
        reader->addRef();
    }
    // collect may throw while it resolves a query. The destructor does not run for an object whose
    // constructor failed, so both references are given back here.
    try {
        impl->collect(query, reader, 0);
    } catch (...) {
        releaseRef(query);
        releaseRef(reader);
        throw;
    }
}

Highlighter::~Highlighter() {
    releaseRef(query);
    releaseRef(reader);
}

// Sizes below 1 become 1. This is a target in code units, not a hard limit: a fragment grows past
// it to hold a longer first match.
void Highlighter::setFragmentSize(int32_t size) {
    fragmentSize = std::max<int32_t>(1, size);
}

// The lower limit matters to finish, which converts the count to size_t; a negative one would turn
// into a huge number.
void Highlighter::setMaxFragments(int32_t count) {
    maxFragments = std::max<int32_t>(1, count);
}

void Highlighter::setMarkers(const std::u16string& open, const std::u16string& close) {
    openMarker = open;
    closeMarker = close;
    // Escaping follows the opening marker alone: one that starts with an angle bracket is taken
    // for HTML, while an empty or plain one leaves the text as it is.
    escapeHtml = !open.empty() && open[0] == u'<';
}

namespace {

// Adds the marks of every place where a phrase's terms stand within its slop: the
// occurrence lists are walked together, the one whose (position - offset) is smallest
// moving on, as the sloppy phrase scorer does.
template <class Phrase>
void markPhrase(const Phrase& phrase, std::vector<std::vector<Occurrence>>& lists,
                std::vector<Mark>& marks) {
    const size_t n = lists.size();
    // A term that does not occur rules the phrase out, and the walk below reads the first entry of
    // each list.
    for (const auto& list : lists) {
        if (list.empty()) {
            return;
        }
    }
    std::vector<size_t> at(n, 0);
    while (true) {
        size_t lowest = 0;
        int64_t low = 0;
        int64_t high = 0;
        for (size_t i = 0; i < n; ++i) {
            // Terms standing exactly as in the phrase all give the same value. With offsets 0 and
            // 1, positions 5 and 6 give 5 and 5, a spread of 0; positions 5 and 8 give 5 and 7,
            // which needs a slop of at least 2.
            const int64_t value = int64_t(lists[i][at[i]].position) - phrase.offsets[i];
            if (i == 0 || value < low) {
                low = value;
                lowest = i;
            }
            if (i == 0 || value > high) {
                high = value;
            }
        }
        // The same occurrence may be marked again on a later round. That does no harm, since cut
        // merges equal spans and counts a termId once per fragment.
        if (high - low <= phrase.slop) {
            for (size_t i = 0; i < n; ++i) {
                const Occurrence& o = lists[i][at[i]];
                marks.push_back(Mark{o.start, o.end, o.termId});
            }
        }
        // Only moving the lowest can narrow the spread, which is why the lists must be in position
        // order. Once its list is used up no closer set is left, so the walk ends.
        if (++at[lowest] == lists[lowest].size()) {
            return;
        }
    }
}

// The first word start at or after `from`, not past `limit`.
int32_t wordStart(const std::u16string& text, int32_t from, int32_t limit) {
    int32_t at = from;
    // Starting inside a word, skips the rest of it. In "hello world foo" with from 3 and limit 12
    // this stops at 6, the start of "world". If no space comes before limit, the result is limit,
    // the match itself.
    while (at > 0 && at < limit && !isSpace(text[size_t(at) - 1])) {
        ++at;
    }
    while (at < limit && isSpace(text[size_t(at)])) {
        ++at;
    }
    // The start would split a surrogate pair, so it moves past the second half.
    if (at < int32_t(text.size()) && isLowSurrogate(text[size_t(at)])) {
        ++at;
    }
    return at;
}

// The end of the last word ending at or before `to`, not before `floor`; `to` itself when
// no space lies between (a text without spaces is cut where it must be).
int32_t wordEnd(const std::u16string& text, int32_t to, int32_t floor) {
    const auto length = static_cast<int32_t>(text.size());
    int32_t at = to;
    // Only a cut inside or right before a word has to go back; at the end of the text or at a
    // space it is already clean. In "hello world foo" with to 8 and floor 5 this goes back to 6,
    // and the trim below drops the space, giving 5.
    if (at < length && !isSpace(text[size_t(at)])) {
        while (at > floor && !isSpace(text[size_t(at) - 1])) {
            --at;
        }
        if (at == floor) {
            at = to;
        }
    }
    // Drops trailing spaces, so a fragment does not end in blank text.
    while (at > floor && isSpace(text[size_t(at) - 1])) {
        --at;
    }
    if (at > 0 && at < length && isLowSurrogate(text[size_t(at)])) {
        --at;
    }
    return at;
}

}  // namespace

Highlighter::Outcome Highlighter::fragments(int32_t doc, const TCHAR* field,
                                            std::vector<HighlightFragment>& out) {
    out.clear();
    std::unique_ptr<document::Document> stored(reader->document(doc));
    std::vector<std::u16string> values;
    if (stored) {
        // The array ends with a null pointer. The strings and the array are both freed here, after
        // each value has been copied.
        TCHAR** texts = stored->getValues(field);
        for (TCHAR** t = texts; t != nullptr && *t != nullptr; ++t) {
            values.emplace_back(*t);
            delete[] * t;
        }
        delete[] texts;
    }
    if (values.empty()) {
        return FieldNotStored;
    }
    auto tests = impl->fields.find(field);
    // Without tests for the field there is nothing to find, and with several values the vector
    // path below does not apply, since it cuts values[0] only. fragmentsOfText handles both cases.
    if (tests == impl->fields.end() || values.size() != 1) {
        return fragmentsOfText(field, values, out);
    }
    // One value: its term vector gives the places when it has offsets (and positions for
    // phrases); offsets outside the text mean the vector is not of this text.
    std::unique_ptr<index::TermFreqVector> vector(reader->termFreqVector(doc, field));
    index::TermPositionVector* positions = vector ? vector->asPositionVector() : nullptr;
    // Phrases are checked by position, so a vector with offsets alone is enough only when the
    // field has none.
    const bool needPositions = !tests->second.phrases.empty();
    if (positions == nullptr || positions->offsetsAt(0) == nullptr ||
        (needPositions && positions->positionsAt(0) == nullptr)) {
        return fragmentsOfText(field, values, out);
    }
    FieldTests& t = tests->second;
    const std::u16string fieldName(field);
    Matches matches;
    // Every phrase place gets a list, even if it stays empty; markPhrase takes an empty list as a
    // missing term.
    matches.occurrences.resize(t.phrases.size());
    for (size_t p = 0; p < t.phrases.size(); ++p) {
        matches.occurrences[p].resize(t.phrases[p].terms.size());
    }
    const auto length = static_cast<int32_t>(values[0].size());
    const TCHAR* const* terms = vector->terms();
    for (int32_t i = 0; terms != nullptr && i < vector->size(); ++i) {
        const WordInfo& info =
            impl->word(t, fieldName, terms[i],
                       static_cast<int32_t>(std::char_traits<char16_t>::length(terms[i])), reader);
        if (!info.marked && info.slots.empty()) {
            continue;
        }
        const Array<index::TermVectorOffsetInfo>* offsets = positions->offsetsAt(i);
        const Array<int32_t>* places = positions->positionsAt(i);
        for (int32_t k = 0; offsets != nullptr && k < offsets->length; ++k) {
            const index::TermVectorOffsetInfo& o = offsets->values[k];
            // Gives up the vector as a whole. Marks found so far live in the local matches and are
            // dropped, and the analyzer path starts afresh from the stored text.
            if (o.startOffset < 0 || o.endOffset > length || o.startOffset >= o.endOffset) {
                return fragmentsOfText(field, values, out);
            }
            if (info.marked) {
                matches.marks.push_back(Mark{o.startOffset, o.endOffset, info.termId});
            }
            // Position k and offset k describe the same occurrence. Places may be null here when
            // the field has no phrases, and then slots is empty as well.
            if (places != nullptr && k < places->length) {
                for (const auto& [p, index] : info.slots) {
                    matches.occurrences[size_t(p)][size_t(index)].push_back(
                        Occurrence{places->values[k], o.startOffset, o.endOffset, info.termId});
                }
            }
        }
    }
    for (size_t p = 0; p < t.phrases.size(); ++p) {
        for (auto& list : matches.occurrences[p]) {
            // markPhrase moves forward through each list and relies on rising positions.
            std::sort(list.begin(), list.end(), [](const Occurrence& a, const Occurrence& b) {
                return a.position < b.position;
            });
        }
        markPhrase(t.phrases[p], matches.occurrences[p], matches.marks);
    }
    std::vector<HighlightFragment> found;
    // Must come after the phrases are marked, as cut makes fragments only from the marks it is
    // given.
    cut(values[0], 0, matches, t, found);
    return finish(values, found, out);
}

Highlighter::Outcome Highlighter::fragmentsOfText(const TCHAR* field,
                                                  const std::vector<std::u16string>& values,
                                                  std::vector<HighlightFragment>& out) {
    out.clear();
    if (values.empty()) {
        return FieldNotStored;
    }
    std::vector<HighlightFragment> found;
    auto tests = impl->fields.find(field);
    // With no tests or no analyzer, found stays empty and finish answers NoMatch with an unmarked
    // opening fragment.
    if (tests != impl->fields.end() && analyzer != nullptr) {
        FieldTests& t = tests->second;
        const std::u16string fieldName(field);
        for (size_t v = 0; v < values.size(); ++v) {
            const std::u16string& value = values[v];
            const auto length = static_cast<int32_t>(value.size());
            Matches matches;
            matches.occurrences.resize(t.phrases.size());
            for (size_t p = 0; p < t.phrases.size(); ++p) {
                matches.occurrences[p].resize(t.phrases[p].terms.size());
            }
            // Starts at -1 so that a first token with an increment of 1 stands at position 0. A
            // larger increment leaves a gap, which phrases see as distance; an increment of 0 puts
            // two words in the same place.
            int32_t position = -1;
            analyzer->forEachToken(field, value.c_str(), length, [&](analysis::Token& token) {
                position += token.positionIncrement();
                // Offsets come from the analyzer and are held within the value. A token left with
                // no units is dropped below, though it has already moved the position on.
                const int32_t start = std::max<int32_t>(0, token.startOffset());
                const int32_t end = std::min(length, token.endOffset());
                const WordInfo& info =
                    impl->word(t, fieldName, token.termText(), token.termTextLength(), reader);
                if (start >= end || (!info.marked && info.slots.empty())) {
                    return true;
                }
                if (info.marked) {
                    matches.marks.push_back(Mark{start, end, info.termId});
                }
                for (const auto& [p, index] : info.slots) {
                    matches.occurrences[size_t(p)][size_t(index)].push_back(
                        Occurrence{position, start, end, info.termId});
                }
                return true;
            });
            for (size_t p = 0; p < t.phrases.size(); ++p) {
                markPhrase(t.phrases[p], matches.occurrences[p], matches.marks);
            }
            // found collects the fragments of all the values, so finish ranks them against each
            // other.
            cut(value, static_cast<int32_t>(v), matches, t, found);
        }
    }
    return finish(values, found, out);
}

// Covers the marks from left to right with fragments that do not overlap. Each one starts a little
// before the first mark not yet covered and takes in every following mark that ends within it.
// Text without marks yields no fragment.
void Highlighter::cut(const std::u16string& text, int32_t valueIndex, Matches& matches,
                      const FieldTests& tests, std::vector<HighlightFragment>& found) const {
    std::vector<Mark>& marks = matches.marks;
    // Marks arrive term by term, with the phrase marks last. Both the walk and the span merging
    // below need them in text order.
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    // Up to a third of the fragment is context before the match. For a size of 160 the lead is 53,
    // so a mark at 200 looks for a word start from 147 on.
    const int32_t lead = fragmentSize / 3;
    std::vector<int32_t> seen;
    size_t i = 0;
    int32_t previousEnd = 0;
    while (i < marks.size()) {
        const Mark& first = marks[i];
        // previousEnd keeps the context from repeating text the fragment before has already shown.
        const int32_t start =
            wordStart(text, std::max(previousEnd, first.start - lead), first.start);
        // Taking first.end into account keeps a match longer than the fragment size whole.
        int32_t end = std::max(first.end, start + fragmentSize);
        end = std::min<int32_t>(end, static_cast<int32_t>(text.size()));
        end = wordEnd(text, end, first.end);
        HighlightFragment fragment;
        fragment.valueIndex = valueIndex;
        fragment.startOffset = start;
        fragment.endOffset = end;
        fragment.text = text.substr(size_t(start), size_t(end - start));
        seen.clear();
        HighlightSpan* last = nullptr;
        for (; i < marks.size() && marks[i].end <= end; ++i) {
            const Mark& m = marks[i];
            // Each distinct word adds its weight once, so variety counts and repetition does not:
            // weights 2.0 and 3.5 give 5.5 even if the first word occurs three times.
            if (std::find(seen.begin(), seen.end(), m.termId) == seen.end()) {
                seen.push_back(m.termId);
                fragment.score += tests.weights[size_t(m.termId)];
            }
            // Spans are relative to the fragment. A mark that began before the previous cut is
            // clipped: mark 95 to 105 with a fragment starting at 100 becomes the span 0 to 5.
            const int32_t from = std::max(m.start, start) - start;
            const int32_t to = m.end - start;
            // Overlapping or touching spans become one, so 3 to 7 and 7 to 9 give 3 to 9. The
            // markers in markedText therefore never nest.
            if (last != nullptr && from <= last->end) {
                last->end = std::max(last->end, to);
            } else {
                fragment.spans.push_back(HighlightSpan{from, to});
                // Taken anew after every push, since the vector may have moved its elements.
                last = &fragment.spans.back();
            }
        }
        previousEnd = end;
        found.push_back(std::move(fragment));
    }
}

// Ranks the fragments and fills out, which both callers have cleared beforehand.
Highlighter::Outcome Highlighter::finish(const std::vector<std::u16string>& values,
                                         std::vector<HighlightFragment>& found,
                                         std::vector<HighlightFragment>& out) const {
    // Nothing matched: out gets the opening of the first value that is not empty, without spans,
    // so there is still something to show. If every value is empty, out stays empty too.
    if (found.empty()) {
        for (size_t v = 0; v < values.size(); ++v) {
            const std::u16string& text = values[v];
            if (text.empty()) {
                continue;
            }
            const int32_t start = wordStart(text, 0, static_cast<int32_t>(text.size()));
            const int32_t end = wordEnd(
                text, std::min<int32_t>(static_cast<int32_t>(text.size()), start + fragmentSize),
                start);
            HighlightFragment fragment;
            fragment.valueIndex = static_cast<int32_t>(v);
            fragment.startOffset = start;
            fragment.endOffset = end;
            fragment.text = text.substr(size_t(start), size_t(end - start));
            out.push_back(std::move(fragment));
            break;
        }
        return NoMatch;
    }
    // The sort is stable, so fragments of equal score keep the order of the values and of the
    // text.
    std::stable_sort(
        found.begin(), found.end(),
        [](const HighlightFragment& a, const HighlightFragment& b) { return a.score > b.score; });
    // Cut down only after the sort, so that the best fragments remain and not the first ones.
    if (found.size() > size_t(maxFragments)) {
        found.resize(size_t(maxFragments));
    }
    out = std::move(found);
    return Matched;
}

// Joins the fragments in the order given. The spans of each must be in rising order without
// overlap, as cut makes them, because the text between them is copied from the end of one to the
// start of the next.
std::u16string Highlighter::markedText(const std::vector<HighlightFragment>& list) const {
    std::u16string out;
    for (size_t f = 0; f < list.size(); ++f) {
        if (f > 0) {
            out += separator;
        }
        const HighlightFragment& fragment = list[f];
        size_t at = 0;
        for (const HighlightSpan& span : fragment.spans) {
            // Text inside and outside the spans is escaped alike, while the markers and the
            // separator go in as they are.
            appendEscaped(out, fragment.text, at, size_t(span.start), escapeHtml);
            out += openMarker;
            appendEscaped(out, fragment.text, size_t(span.start), size_t(span.end), escapeHtml);
            out += closeMarker;
            at = size_t(span.end);
        }
        // Adds what follows the last span, or the whole text when the fragment has none.
        appendEscaped(out, fragment.text, at, fragment.text.size(), escapeHtml);
    }
    return out;
}

}  // namespace search
}  // namespace vornix
