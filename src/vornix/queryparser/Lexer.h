// The query lexer: splits query text into typed tokens.
#ifndef VORNIX_QUERYPARSER_LEXER_H
#define VORNIX_QUERYPARSER_LEXER_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {
class FastCharStream;
class Reader;
class StringBuffer;
}  // namespace util
namespace queryParser {

class QueryParserBase;
class QueryToken;
class TokenList;

// Reads the characters of one query text and appends its tokens to a TokenList: operator
// characters and words, quoted phrases and bracketed ranges as single tokens, words
// classified as plain, prefix, wildcard or number words. Escapes stay in the token text.
// Lexical errors go to the parser's raiseParseError, so they end in KavrelError 5. One
// lexer serves one tokenize call by one thread.
class VORNIX_API Lexer : public debug::VornixBase {
  public:
    // Lexes a copy of query. The parser is borrowed and receives the error reports.
    Lexer(QueryParserBase* parser_, const TCHAR* query);
    // Lexes the caller's reader, which must outlive the lexer.
    Lexer(QueryParserBase* parser_, util::Reader* source);
    ~Lexer() override;
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // Appends every token of the input to tokens, then a TokEnd token.
    // Throws: KavrelError 5 (ErrorParse) for a lexical error, the tokens read so far staying
    // in the list; KavrelError 1 (ErrorIo) when the reader fails.
    void tokenize(TokenList* tokens);

    // Whether ch ends a word and is left for the next token: tab, line feed, space and the
    // operator characters ! " ( ) + - : [ ] ^ { } ~.
    static bool endsWord(int32_t ch);
    // The type of a word without * or ?: TokAnd, TokOr or TokNot for the operator words
    // (AND, OR, NOT in any case, && and ||), TokNumber for a word without a letter, else
    // TokWord.
    static int32_t plainWordType(const TCHAR* word);

  private:
    bool readToken(QueryToken* token);
    void readDelimited(TCHAR opener, TCHAR closer, int32_t type, QueryToken* token);
    void readDigits(QueryToken* token);
    void readWord(int32_t first, QueryToken* token);
    void readEscape(util::StringBuffer& text);
    // The next character, or -1 once the input has ended (never reads past the end).
    int32_t nextChar();
    // Reports a lexical error through the parser; never returns.
    [[noreturn]] void fail(const TCHAR* format, int32_t ch);

    util::FastCharStream* stream;
    QueryParserBase* parser;
    bool ownsReader;
    util::Reader* reader;
};

}  // namespace queryParser
}  // namespace vornix

#endif  // VORNIX_QUERYPARSER_LEXER_H
