// The typed tokens of the query language and the queue that carries them to the parser.
#ifndef VORNIX_QUERYPARSER_QUERYTOKEN_H
#define VORNIX_QUERYPARSER_QUERYTOKEN_H

#include <cstdint>
#include <deque>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace queryParser {

// Token types. The numbers appear in the parser's error messages, so they never change.
enum QueryTokenType : int32_t {
    TokAnd = 0,
    TokOr = 1,
    TokNot = 2,
    TokPlus = 3,
    TokMinus = 4,
    TokOpenParen = 5,
    TokCloseParen = 6,
    TokColon = 7,
    TokCaret = 8,
    TokQuoted = 9,
    TokWord = 10,
    TokSlop = 11,
    TokFuzzy = 12,
    TokPrefixWord = 13,
    TokWildcardWord = 14,
    TokRangeInclusive = 15,
    TokRangeExclusive = 16,
    TokNumber = 17,
    TokEnd = 18,
    TokUnknown = 19,
};

// One token of a query text: its text as written (escapes kept), its offsets and its type.
// Owned by whoever holds it (a TokenList, or the taker of a token extracted from one). One
// thread at a time.
class VORNIX_API QueryToken : public debug::VornixBase {
  public:
    // Empty text, offsets 0, type TokUnknown.
    QueryToken();
    // Empty text of the given type.
    explicit QueryToken(int32_t type_);
    // A copy of value_; offsets 0 and its length.
    QueryToken(const TCHAR* value_, int32_t type_);
    QueryToken(const TCHAR* value_, int32_t start_, int32_t end_, int32_t type_);
    ~QueryToken() override;
    QueryToken(const QueryToken&) = delete;
    QueryToken& operator=(const QueryToken&) = delete;

    // Replaces the text with a copy of value_ (null: empty); an end below 0 becomes its length.
    void set(const TCHAR* value_, int32_t start_, int32_t end_, int32_t type_);

    // The token text: an owned copy, or the shared empty text. Never null.
    const TCHAR* value;
    int32_t start;
    int32_t end;
    int32_t type;
};

// The queue of tokens between lexer and parser, in lexing order. It owns the tokens it
// holds and deletes those still queued when it is destroyed; a token taken out with
// extract() belongs to the taker. One thread at a time.
class VORNIX_API TokenList : public debug::VornixBase {
  public:
    TokenList() = default;
    ~TokenList() override;
    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;

    // Adds token at the end; the list takes it.
    void append(QueryToken* token);
    // Puts token at the head, so it is the next one again; the list takes it.
    void putBack(QueryToken* token);
    // The head (borrowed), first appending a new TokEnd token when the queue is empty.
    QueryToken* peek();
    // Removes the head and hands it to the caller, who deletes it; a new TokEnd token when
    // the queue is empty.
    QueryToken* extract();
    int32_t count() const { return static_cast<int32_t>(tokens.size()); }

  private:
    std::deque<QueryToken*> tokens;
};

}  // namespace queryParser
}  // namespace vornix

#endif  // VORNIX_QUERYPARSER_QUERYTOKEN_H
