// The settings, error reporting and query factories that every query parser shares.
#ifndef VORNIX_QUERYPARSER_QUERYPARSERBASE_H
#define VORNIX_QUERYPARSER_QUERYPARSERBASE_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace index {
class Term;
}  // namespace index
namespace search {
class BooleanClause;
class Query;
}  // namespace search
namespace queryParser {

// How words without an operator combine.
enum QueryParserOperator : int32_t {
    OperatorOr = 0,
    OperatorAnd = 1,
};

// The conjunction before a clause.
enum QueryParserConjunction : int32_t {
    ConjNone = 0,
    ConjAnd = 1,
    ConjOr = 2,
};

// The modifier before a clause.
enum QueryParserModifier : int32_t {
    ModNone = 0,
    ModNot = 10,
    ModRequired = 11,
};

// The clauses of one query level, in order. Each clause owns its query; whoever holds the
// list deletes the clauses still in it.
using ClauseList = std::vector<search::BooleanClause*>;

// The base of the query parsers: the settings, the error report through which lexer and
// parser fail, and the factories that build the leaves of a query tree, which subclasses
// may override. Every factory returns a new query the caller owns, or null for none. The
// analyzer is borrowed. One parse at a time per object; separate parsers may run in
// parallel when their analyzers allow it.
class VORNIX_API QueryParserBase : public debug::VornixBase {
  public:
    explicit QueryParserBase(analysis::Analyzer* analyzer_);
    ~QueryParserBase() override;
    QueryParserBase(const QueryParserBase&) = delete;
    QueryParserBase& operator=(const QueryParserBase&) = delete;

    // Formats format (each %d in turn takes the character code as a 16-bit value, then
    // column, then line) and throws it. Throws: KavrelError 5 (ErrorParse), always. An
    // override may throw something else; should it return, the parse fails all the same.
    virtual void raiseParseError(const TCHAR* format, int32_t ch, int32_t column, int32_t line);
    // raiseParseError, then (should an override return) the error it would have thrown.
    [[noreturn]] void failParse(const TCHAR* format, int32_t ch, int32_t column, int32_t line);
    // Adds query (taken; may be null) to clauses as required, prohibited or optional by
    // conj, mods and the operator mode; a conjunction also changes the clause before.
    // Throws: KavrelError 5 "Clause cannot be both required and prohibited".
    virtual void appendClause(ClauseList& clauses, int32_t conj, int32_t mods,
                              search::Query* query);
    // fieldQuery(field, text), a phrase query getting slop.
    virtual search::Query* fieldQuery(const TCHAR* field, const TCHAR* text, int32_t slop);
    // Analyses text with the field's analyzer: no token gives null, one a term query,
    // several a phrase query (slop defaultSlop), several at one position a boolean query
    // of optional term queries. Throws: KavrelError 7 (ErrorUnsupportedOperation)
    // "MultiPhraseQuery NOT Implemented" for tokens at shared positions over more than one
    // position; the analyzer's errors other than 1.
    virtual search::Query* fieldQuery(const TCHAR* field, const TCHAR* text);
    // Lowercase text in place when lowercaseExpanded, then the query on (field, text).
    virtual search::Query* prefixQuery(const TCHAR* field, TCHAR* text);
    virtual search::Query* wildcardQuery(const TCHAR* field, TCHAR* text);
    // Minimum similarity 0.5, prefix length 0. Throws: KavrelError 4 for an empty text.
    virtual search::Query* fuzzyQuery(const TCHAR* field, TCHAR* text);
    // Takes the clauses (the list is emptied as they move into the query): null for none,
    // else a boolean query of them in order. Throws: KavrelError 10 (ErrorTooManyClauses)
    // past the clause limit, the clauses not taken staying in the list.
    virtual search::Query* booleanQuery(ClauseList& clauses);
    // A range query on (field, lower) to (field, upper); a null bound leaves that end
    // open, and a range without bounds gives null. Both lowercased in place when
    // lowercaseExpanded.
    virtual search::Query* rangeQuery(const TCHAR* field, TCHAR* lower, TCHAR* upper,
                                      bool inclusive);
    // Analyses the text between the brackets: the first token is the lower bound, a token
    // TO after it is skipped, the next is the upper bound; then rangeQuery.
    virtual search::Query* splitRange(const TCHAR* field, const TCHAR* text, bool inclusive);

    int32_t getOperator() const { return operatorMode; }
    void setOperator(int32_t mode) { operatorMode = mode; }
    int32_t getDefaultSlop() const { return defaultSlop; }
    void setDefaultSlop(int32_t slop) { defaultSlop = slop; }
    bool getLowercaseExpandedTerms() const { return lowercaseExpanded; }
    void setLowercaseExpandedTerms(bool lowercase) { lowercaseExpanded = lowercase; }
    analysis::Analyzer* getAnalyzer() const { return analyzer; }

    // The message raiseParseError throws: format with its first three %d replaced by
    // (uint16) ch, column and line, cut to 1023 code units. Caller frees with delete[].
    static TCHAR* formatMessage(const TCHAR* format, int32_t ch, int32_t column, int32_t line);
    // Removes, in place, every backslash that is not the last unit; the unit after it is
    // kept as it is. Returns text.
    static TCHAR* removeEscapes(TCHAR* text);

  protected:
    // The token list of one analysis, lent from the parser: empty, with the room the last
    // one left, so that analysing a text allocates no list; given back at the end of the
    // scope (a nested analysis meanwhile gets a list of its own).
    class SpareTokens {
      public:
        explicit SpareTokens(QueryParserBase& parser_) : parser(parser_) {
            tokens.swap(parser.spareTokens);
            tokens.clear();
        }
        ~SpareTokens() { parser.spareTokens.swap(tokens); }
        SpareTokens(const SpareTokens&) = delete;
        SpareTokens& operator=(const SpareTokens&) = delete;

        std::vector<std::u16string> tokens;

      private:
        QueryParserBase& parser;
    };

    // The analyzer's tokens of text for field, in order; increments of 0 set
    // sharedPosition, the others add up to positions. Throws: as fieldQuery.
    void analyze(const TCHAR* field, const TCHAR* text, std::vector<std::u16string>& tokens,
                 int32_t* positions, bool* sharedPosition);
    // The query fieldQuery makes of text's analysis for field (as analyze gave it): null
    // without tokens, a term, alternatives at one position, or a phrase.
    search::Query* queryOfTokens(const TCHAR* field, const std::vector<std::u16string>& tokens,
                                 int32_t positions, bool sharedPosition);

    int32_t operatorMode;
    int32_t defaultSlop;
    bool lowercaseExpanded;
    analysis::Analyzer* analyzer;

  private:
    // A new term (one reference) on (field, text); null field is the empty one. A field
    // the parser has seen is interned once and held, so that its terms need no lookup.
    index::Term* makeTerm(const TCHAR* field, const TCHAR* text);

    // The interned names of the first fields the parser made terms of, one interning each
    // held until it is destroyed.
    static constexpr size_t MostInternedFields = 8;
    const TCHAR* internedFields[MostInternedFields] = {};
    size_t internedFieldCount = 0;
    std::vector<std::u16string> spareTokens;  // SpareTokens' room between analyses
};

// Deletes the clauses still in a list at the end of a scope.
class VORNIX_API ClauseListGuard {
  public:
    explicit ClauseListGuard(ClauseList& clauses_) : clauses(clauses_) {}
    ~ClauseListGuard();
    ClauseListGuard(const ClauseListGuard&) = delete;
    ClauseListGuard& operator=(const ClauseListGuard&) = delete;

  private:
    ClauseList& clauses;
};

}  // namespace queryParser
}  // namespace vornix

#endif  // VORNIX_QUERYPARSER_QUERYPARSERBASE_H
