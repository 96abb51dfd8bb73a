// Error reporting and query factories shared by the query parsers.
#include "vornix/queryparser/QueryParserBase.h"

#include <memory>

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/index/Term.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/util/CharClass.h"
#include "vornix/util/Equators.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/Reader.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace queryParser {

using search::BooleanClause;
using search::BooleanQuery;
using search::Query;
using vornix::RefGuard;

namespace {

// Room of the formatted message, terminator included.
const int32_t MessageCapacity = 1024;

// Maps a null field, as passed by a parser without a default field, to the blank string, so that
// makeTerm can dereference the name and the analyzer gets a real string.
const TCHAR* fieldOrBlank(const TCHAR* field) {
    return field != nullptr ? field : util::blankString;
}

}  // namespace

// Releases whatever clauses are still in the list. queryOfClauses and booleanQuery empty the list
// once they have handed its contents on, so on success nothing is left here; after a throw this
// frees the clauses of the unfinished level.
ClauseListGuard::~ClauseListGuard() {
    for (BooleanClause*& clause : clauses) {
        releaseRef(clause);
    }
    clauses.clear();
}

// The analyzer is stored unchecked: a null one surfaces as an error in analyze, when a text is
// first analysed. With OperatorOr as the start mode, words without operators become optional
// clauses.
QueryParserBase::QueryParserBase(analysis::Analyzer* analyzer_)
    : operatorMode(OperatorOr), defaultSlop(0), lowercaseExpanded(true), analyzer(analyzer_) {}

// Gives back each name that makeTerm interned. The array holds one entry per successful internText
// call, so the calls pair up exactly.
QueryParserBase::~QueryParserBase() {
    for (size_t i = 0; i < internedFieldCount; ++i) {
        util::uninternName(internedFields[i]);
    }
}

// Builds the term for text in field, interning each field name once per parser: later terms of the
// same field find the name by a linear scan over the small array. The caller owns the returned
// reference, which the factories hold in a RefGuard.
index::Term* QueryParserBase::makeTerm(const TCHAR* field, const TCHAR* text) {
    field = fieldOrBlank(field);
    for (size_t i = 0; i < internedFieldCount; ++i) {
        if (util::compareText(internedFields[i], field) == 0) {
            return index::Term::ofInternedField(internedFields[i], text);
        }
    }
    // A blank name, or a new name when the array is full, goes through the plain constructor and
    // adds no entry, so the destructor has nothing extra to give back.
    if (*field == 0 || internedFieldCount == MostInternedFields) {
        return new index::Term(field, text);
    }
    // The name is interned before the count grows, so a throw from internText leaves no unset
    // entry for the destructor to release.
    const TCHAR* name = util::internText(field);
    internedFields[internedFieldCount++] = name;
    return index::Term::ofInternedField(name, text);
}

// Replaces the first three %d of format with ch, column and line, in that order; a format without
// %d, such as the nesting error's, ignores them. The result is a new array of at most
// MessageCapacity - 1 units plus the terminator.
TCHAR* QueryParserBase::formatMessage(const TCHAR* format, int32_t ch, int32_t column,
                                      int32_t line) {
    // Going through uint16_t keeps a unit that arrived sign-extended from printing as a negative
    // number: -1 prints as 65535.
    const int32_t values[3] = {static_cast<int32_t>(static_cast<uint16_t>(ch)), column, line};
    int32_t used = 0;
    util::StringBuffer text;
    for (const TCHAR* p = format; *p != 0 && text.length() < MessageCapacity - 1; ++p) {
        if (p[0] == u'%' && p[1] == u'd' && used < 3) {
            text.appendInt(values[used++]);
            ++p;
        } else {
            text.appendChar(*p);
        }
    }
    TCHAR* message = text.toString();
    // The loop checks the length before each step, but a number adds several units at once: at
    // length 1022, appending 65535 gives 1027, which is cut back to 1023 here.
    if (text.length() > MessageCapacity - 1) {
        message[MessageCapacity - 1] = 0;
    }
    return message;
}

// Drops each backslash and keeps the unit after it, so a\*b becomes a*b and a doubled backslash
// becomes one. A backslash at the very end has nothing to escape and stays. Writing in place works
// because the output position never passes the input position.
TCHAR* QueryParserBase::removeEscapes(TCHAR* text) {
    TCHAR* out = text;
    for (const TCHAR* in = text; *in != 0; ++in) {
        if (*in == u'\\' && in[1] != 0) {
            ++in;
        }
        *out++ = *in;
    }
    *out = 0;
    return text;
}

void QueryParserBase::raiseParseError(const TCHAR* format, int32_t ch, int32_t column,
                                      int32_t line) {
    throw KavrelError(ErrorParse, formatMessage(format, ch, column, line), true);
}

// Does not return: should raiseParseError come back, the throw here still ends the parse. Callers
// such as parseQuery and expect have no code for continuing after it.
void QueryParserBase::failParse(const TCHAR* format, int32_t ch, int32_t column, int32_t line) {
    raiseParseError(format, ch, column, line);
    throw KavrelError(ErrorParse, formatMessage(format, ch, column, line), true);
}

// Takes query and adds it as a clause, first adjusting the clause before it, since a conjunction
// is read only after its left side was appended. With OperatorOr, "a AND b OR c" makes a and b
// required and c optional. With OperatorAnd, the OR also turns b optional, leaving a as the one
// required clause.
void QueryParserBase::appendClause(ClauseList& clauses, int32_t conj, int32_t mods, Query* query) {
    RefGuard<Query> guard(query);
    // AND binds its left side too, so the previous clause becomes required; a prohibited one keeps
    // its exclusion.
    if (!clauses.empty() && conj == ConjAnd) {
        BooleanClause* last = clauses.back();
        if (!last->prohibited) {
            last->required = true;
        }
    }
    if (!clauses.empty() && operatorMode == OperatorAnd && conj == ConjOr) {
        BooleanClause* last = clauses.back();
        if (!last->prohibited) {
            last->required = false;
            last->prohibited = false;
        }
    }
    // A clause without a query, such as a stop word, adds nothing to the list. When it is the
    // first one, the next clause finds the list empty and there is no left side to adjust.
    if (query == nullptr) {
        return;
    }
    const bool prohibited = mods == ModNot;
    bool required;
    if (operatorMode == OperatorAnd) {
        required = !(prohibited || conj == ConjOr);
    } else {
        required = mods == ModRequired || (conj == ConjAnd && !prohibited);
    }
    if (required && prohibited) {
        guard.reset();
        failParse(u"Clause cannot be both required and prohibited", 32, 0, 0);
    }
    // Making room first means push_back cannot fail to allocate once the new clause exists, which
    // would leak it.
    clauses.reserve(clauses.size() + 1);
    clauses.push_back(new BooleanClause(guard.take(), true, required, prohibited));
}

// Appends the analyzer's tokens to the list, which the caller passes in empty, and reports how
// they are placed: positions sums the increments, and sharedPosition tells whether some token had
// increment zero. Increments 1, 0 give 1 and true, which queryOfTokens reads as alternatives for
// one word; 1, 0, 1 give 2 and true, which it rejects.
void QueryParserBase::analyze(const TCHAR* field, const TCHAR* text,
                              std::vector<std::u16string>& tokens, int32_t* positions,
                              bool* sharedPosition) {
    *positions = 0;
    *sharedPosition = false;
    if (analyzer == nullptr) {
        throw KavrelError(ErrorNullArgument, "The query parser has no analyzer");
    }
    // Read in place: the text outlives the stream.
    util::StringReader reader(text, -1, false);
    RefGuard<analysis::TokenStream> stream(analyzer->tokenStream(fieldOrBlank(field), &reader));
    // Declared after the stream's guard, so it is destroyed first: the stream is closed before its
    // reference is released, also when next throws.
    struct Closer {
        analysis::TokenStream* stream;
        ~Closer() { stream->close(); }
    } closer{stream.get()};
    analysis::Token token;
    try {
        while (stream->next(&token)) {
            tokens.emplace_back(token.termText());
            if (token.positionIncrement() != 0) {
                *positions += token.positionIncrement();
            } else {
                *sharedPosition = true;
            }
        }
    } catch (const KavrelError& e) {
        // A failing reader ends the text; anything else is the caller's to see.
        if (e.number() != ErrorIo) {
            throw;
        }
    }
}

// Quoted text may analyse to a single token or to none, so the slop is set only when a PhraseQuery
// came back; it then replaces the defaultSlop that queryOfTokens set.
Query* QueryParserBase::fieldQuery(const TCHAR* field, const TCHAR* text, int32_t slop) {
    Query* query = fieldQuery(field, text);
    if (query != nullptr && query->instanceOf(search::PhraseQuery::getClassName())) {
        static_cast<search::PhraseQuery*>(query)->setSlop(slop);
    }
    return query;
}

Query* QueryParserBase::fieldQuery(const TCHAR* field, const TCHAR* text) {
    SpareTokens spare(*this);
    int32_t positions;
    bool sharedPosition;
    analyze(field, text, spare.tokens, &positions, &sharedPosition);
    return queryOfTokens(field, spare.tokens, positions, sharedPosition);
}

// Chooses the query by the number and placing of the tokens: none gives null, one a TermQuery,
// several at one position a boolean query of optional terms, and several at successive positions a
// phrase.
Query* QueryParserBase::queryOfTokens(const TCHAR* field, const std::vector<std::u16string>& tokens,
                                      int32_t positions, bool sharedPosition) {
    if (tokens.empty()) {
        return nullptr;
    }
    if (tokens.size() == 1) {
        RefGuard<index::Term> term(makeTerm(field, tokens[0].c_str()));
        return new search::TermQuery(term.get());
    }
    if (sharedPosition) {
        if (positions != 1) {
            throw KavrelError(ErrorUnsupportedOperation, "MultiPhraseQuery NOT Implemented");
        }
        RefGuard<BooleanQuery> alternatives(new BooleanQuery());
        for (const std::u16string& token : tokens) {
            RefGuard<index::Term> term(makeTerm(field, token.c_str()));
            RefGuard<Query> termQuery(new search::TermQuery(term.get()));
            alternatives->add(termQuery.get(), true, false, false);
            // The guard lets go only after add has returned, so a throw from add still frees the
            // term query.
            termQuery.take();
        }
        return alternatives.take();
    }
    RefGuard<search::PhraseQuery> phrase(new search::PhraseQuery());
    phrase->setSlop(defaultSlop);
    for (const std::u16string& token : tokens) {
        RefGuard<index::Term> term(makeTerm(field, token.c_str()));
        phrase->addTerm(term.get());
    }
    return phrase.take();
}

// The pattern factories do not run the analyzer, so lowercasing here is what lets a pattern match
// terms an analyzer lowercased. It overwrites the caller's buffer, which therefore must be
// writable.
Query* QueryParserBase::prefixQuery(const TCHAR* field, TCHAR* text) {
    if (lowercaseExpanded) {
        util::toLowerInPlace(text);
    }
    RefGuard<index::Term> term(makeTerm(field, text));
    return new search::PrefixQuery(term.get());
}

Query* QueryParserBase::wildcardQuery(const TCHAR* field, TCHAR* text) {
    if (lowercaseExpanded) {
        util::toLowerInPlace(text);
    }
    RefGuard<index::Term> term(makeTerm(field, text));
    return new search::WildcardQuery(term.get());
}

Query* QueryParserBase::fuzzyQuery(const TCHAR* field, TCHAR* text) {
    if (lowercaseExpanded) {
        util::toLowerInPlace(text);
    }
    RefGuard<index::Term> term(makeTerm(field, text));
    return new search::FuzzyQuery(term.get(), 0.5, 0);
}

// Moves the clauses into a new boolean query and leaves the list empty; an empty list gives null.
Query* QueryParserBase::booleanQuery(ClauseList& clauses) {
    if (clauses.empty()) {
        return nullptr;
    }
    RefGuard<BooleanQuery> query(new BooleanQuery());
    query->reserve(clauses.size());
    size_t taken = 0;
    try {
        for (; taken < clauses.size(); ++taken) {
            query->add(clauses[taken]);
        }
    } catch (...) {
        // Clauses already added belong to the query, which its guard destroys on the way out, so
        // they must leave the list or the caller's ClauseListGuard would release them again. If
        // the third of three fails, taken is 2: the first two are erased and the third stays for
        // the guard.
        clauses.erase(clauses.begin(), clauses.begin() + static_cast<std::ptrdiff_t>(taken));
        throw;
    }
    clauses.clear();
    return query.take();
}

// Either bound may be null, and its term is then null as well; with both null there is no range
// and no query. Bounds are lowercased in the caller's buffers.
Query* QueryParserBase::rangeQuery(const TCHAR* field, TCHAR* lower, TCHAR* upper, bool inclusive) {
    if (lower == nullptr && upper == nullptr) {
        return nullptr;
    }
    RefGuard<index::Term> lowerTerm;
    RefGuard<index::Term> upperTerm;
    if (lower != nullptr) {
        if (lowercaseExpanded) {
            util::toLowerInPlace(lower);
        }
        lowerTerm.reset(makeTerm(field, lower));
    }
    if (upper != nullptr) {
        if (lowercaseExpanded) {
            util::toLowerInPlace(upper);
        }
        upperTerm.reset(makeTerm(field, upper));
    }
    return new search::RangeQuery(lowerTerm.get(), upperTerm.get(), inclusive);
}

// The bounds of "[lower TO upper]": the words around the separator TO (in any case, so an
// analyzer that lowercases never turns it into a bound), or two words without it. Each
// bound is analysed on its own; one the analyzer drops (a stop word) keeps its own text,
// lowercased by rangeQuery as the settings say, so the range stays where it was written.
Query* QueryParserBase::splitRange(const TCHAR* field, const TCHAR* text, bool inclusive) {
    std::vector<std::u16string> words;
    std::u16string word;
    for (const TCHAR* p = text;; ++p) {
        // The terminator is handled like white space so that the last word is stored before the
        // loop ends. Runs of spaces add no empty words.
        if (*p == 0 || util::isSpace(*p)) {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            if (*p == 0) {
                break;
            }
        } else {
            word += *p;
        }
    }
    // Requiring three words keeps a two-word range intact: "a TO b" becomes a and b, while "a b"
    // already has its bounds.
    if (words.size() == 3 && util::compareIgnoreCase(words[1].c_str(), u"TO") == 0) {
        words.erase(words.begin() + 1);
    }
    std::u16string bounds[2];
    bool present[2] = {false, false};
    if (words.size() == 2) {
        for (size_t i = 0; i < 2; ++i) {
            std::vector<std::u16string> tokens;
            int32_t positions;
            bool sharedPosition;
            analyze(field, words[i].c_str(), tokens, &positions, &sharedPosition);
            // A bound is a single term, so when the analyzer splits a word into several tokens the
            // first one stands for it.
            bounds[i] = tokens.empty() ? words[i] : tokens.front();
            present[i] = true;
        }
    } else {
        // Any other shape: the analysed tokens in order, the first two that are not TO.
        std::vector<std::u16string> tokens;
        int32_t positions;
        bool sharedPosition;
        analyze(field, text, tokens, &positions, &sharedPosition);
        for (const std::u16string& token : tokens) {
            if (!present[0]) {
                bounds[0] = token;
                present[0] = true;
            } else if (util::compareIgnoreCase(token.c_str(), u"TO") != 0) {
                bounds[1] = token;
                present[1] = true;
                break;
            }
        }
    }
    for (std::u16string& bound : bounds) {
        removeEscapes(&bound[0]);
        // removeEscapes shortens the text by moving its terminator, which the string's size does
        // not follow; the resize brings the two back in line.
        bound.resize(util::textLength(bound.c_str()));
    }
    // An absent bound is passed as null rather than as an empty text, which is how rangeQuery
    // tells the two apart. The pointers are to the local strings, which it may lowercase in place.
    return rangeQuery(field, present[0] ? &bounds[0][0] : nullptr,
                      present[1] ? &bounds[1][0] : nullptr, inclusive);
}

}  // namespace queryParser
}  // namespace vornix
