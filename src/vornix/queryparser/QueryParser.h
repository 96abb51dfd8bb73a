// The query parser: the grammar of the query language over a default field.
#ifndef VORNIX_QUERYPARSER_QUERYPARSER_H
#define VORNIX_QUERYPARSER_QUERYPARSER_H

#include <cstdint>

#include "vornix/queryparser/QueryParserBase.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace util {
class Reader;
}  // namespace util
namespace queryParser {

class QueryToken;
class TokenList;

// Parses query text by recursive descent into a query tree: clauses with + - ! NOT, AND
// and OR between them, field prefixes, groups in parentheses, quoted phrases with a slop,
// ranges, prefix, wildcard and fuzzy words, and boosts. Words without a field prefix go
// to the default field. One parse at a time per object.
class VORNIX_API QueryParser : public QueryParserBase {
  public:
    // field_ (copied; may be null for none) is the default field; the analyzer is
    // borrowed.
    QueryParser(const TCHAR* field_, analysis::Analyzer* analyzer_);
    ~QueryParser() override;

    // The default field, or null.
    const TCHAR* getField() const { return field; }

    // The query tree of the reader's text: a new query the caller owns, or null when
    // nothing in it yields a query (only stop words, say). Throws: KavrelError 5
    // (ErrorParse) "No query given." for a text without tokens, and for every lexical and
    // grammar error; 7 and 10 from the factories; 1 when the reader fails.
    virtual search::Query* parse(util::Reader* reader);
    // The same over text (null counts as the empty text): parse(reader) over a reader of
    // it, which reads a text of plain words and quoted phrases only (no operator, field,
    // group, range, escape, wildcard, slop or boost) without the lexer when it is given
    // that reader, and gives the query the grammar gives, through the same factories in
    // the same order.
    virtual search::Query* parse(const TCHAR* text);
    // Parses text with a parser made for the call.
    static search::Query* parse(const TCHAR* text, const TCHAR* field,
                                analysis::Analyzer* analyzer);

    // Groups nest at most this deep; deeper nesting is a parse error.
    static constexpr int32_t MaxNesting = 256;

  private:
    // The query of text when it is plain (as parse(text) says): true with *query set (null
    // when nothing yields a query), or false, no factory called, for any other text.
    bool parsePlain(const TCHAR* text, search::Query** query);
    search::Query* parseQuery(const TCHAR* field_);
    // The query of one level's clauses, which it takes: a lone clause that is not
    // prohibited stands for its own query, anything else is booleanQuery(clauses).
    search::Query* queryOfClauses(ClauseList& clauses);
    int32_t parseConjunction();
    int32_t parseModifier();
    search::Query* parseClause(const TCHAR* field_);
    search::Query* parseTerm(const TCHAR* field_);
    // Takes the next token, which must be of type; the caller owns it.
    QueryToken* expect(int32_t type);
    // Takes and deletes the next token when it is of type; whether it was.
    bool skipIf(int32_t type);

    TCHAR* field;
    TokenList* tokens;
    int32_t nesting;
    // While parse(text) runs: its reader and text, for parse(reader) to read plainly.
    util::Reader* plainReader = nullptr;
    const TCHAR* plainText = nullptr;
};

}  // namespace queryParser
}  // namespace vornix

#endif  // VORNIX_QUERYPARSER_QUERYPARSER_H
