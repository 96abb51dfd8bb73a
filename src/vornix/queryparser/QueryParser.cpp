// The grammar of the query language, parsed by recursive descent.
#include "vornix/queryparser/QueryParser.h"

#include <algorithm>
#include <memory>
#include <string>

#include "vornix/queryparser/Lexer.h"
#include "vornix/queryparser/QueryToken.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/Query.h"
#include "vornix/util/CharClass.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/Reader.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace queryParser {

using search::Query;
using vornix::RefGuard;

namespace {

// Longest text of an unexpected-token message, in code units.
const int32_t TokenMessageLimit = 199;

// Holds the parser's token list for one parse and clears it however the parse ends.
class ParseScope {
  public:
    ParseScope(TokenList*& tokens_) : tokens(tokens_) { tokens = new TokenList(); }
    ~ParseScope() { releaseRef(tokens); }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

  private:
    TokenList*& tokens;
};

// A plain text of more clauses than this goes through the grammar.
constexpr size_t MostPlainClauses = 32;
// Plain texts up to this many units are copied on the stack.
constexpr size_t PlainTextOnStack = 256;

// One clause of a plain text: a word, or a quoted phrase's text without its quotes, at
// units [start, end).
struct PlainClause {
    size_t start;
    size_t end;
    bool quoted;
};

// Whether a word of a plain text may end at ch: white space, the quote that opens the next
// clause, or the text's end. Every other unit that ends a word is an operator.
bool endsPlainWord(TCHAR ch) {
    return ch == 0 || ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'"';
}

// A copy of units [from, to) of text.
std::unique_ptr<TCHAR[]> slice(const TCHAR* text, size_t from, size_t to) {
    std::unique_ptr<TCHAR[]> copy(new TCHAR[to - from + 1]);
    for (size_t i = from; i < to; ++i) {
        copy[i - from] = text[i];
    }
    copy[to - from] = 0;
    return copy;
}

}  // namespace

QueryParser::QueryParser(const TCHAR* field_, analysis::Analyzer* analyzer_)
    : QueryParserBase(analyzer_),
      field(field_ != nullptr ? util::duplicateText(field_) : nullptr),
      tokens(nullptr),
      nesting(0) {}

QueryParser::~QueryParser() {
    delete[] field;
    releaseRef(tokens);
}

Query* QueryParser::parse(const TCHAR* text, const TCHAR* field_, analysis::Analyzer* analyzer_) {
    QueryParser parser(field_, analyzer_);
    return parser.parse(text);
}

Query* QueryParser::parse(const TCHAR* text) {
    const TCHAR* whole = text != nullptr ? text : u"";
    util::StringReader reader(whole, -1, false);
    // A subclass's parse(reader) sees the reader as before; the plain reading happens where
    // it reaches this class's parse(reader) with this reader (which the lexer would read
    // from its start in any case).
    util::Reader* outerReader = plainReader;
    const TCHAR* outerText = plainText;
    plainReader = &reader;
    plainText = whole;
    struct Restore {
        QueryParser* parser;
        util::Reader* reader;
        const TCHAR* text;
        ~Restore() {
            parser->plainReader = reader;
            parser->plainText = text;
        }
    } restore{this, outerReader, outerText};
    return parse(&reader);
}

bool QueryParser::parsePlain(const TCHAR* text, Query** query) {
    // The clauses as the lexer would find them, any unit that asks for more than a word or
    // a phrase giving the text to the grammar before a factory runs.
    PlainClause clauses[MostPlainClauses];
    size_t count = 0;
    size_t at = 0;
    for (;;) {
        while (text[at] != 0 && util::isSpace(text[at])) {
            ++at;
        }
        if (text[at] == 0) {
            break;
        }
        if (count == MostPlainClauses) {
            return false;
        }
        if (text[at] == u'"') {
            size_t close = at + 1;
            while (text[close] != 0 && text[close] != u'"') {
                ++close;
            }
            if (text[close] == 0) {
                // Unterminated.
                return false;
            }
            clauses[count++] = {at + 1, close, true};
            at = close + 1;
            continue;
        }
        size_t end = at;
        while (text[end] != 0 && !Lexer::endsWord(text[end])) {
            if (text[end] == u'\\' || text[end] == u'*' || text[end] == u'?') {
                return false;
            }
            ++end;
        }
        // Nothing before the unit that ends the word (an operator, or the ~ or ^ after a
        // phrase), or an operator after it.
        if (end == at || !endsPlainWord(text[end])) {
            return false;
        }
        clauses[count++] = {at, end, false};
        at = end;
    }
    if (count == 0) {
        // The grammar's "No query given.".
        return false;
    }
    // Each clause's text terminated in a copy: the unit after a clause is white space or a
    // quote, never part of another clause.
    TCHAR onStack[PlainTextOnStack];
    std::unique_ptr<TCHAR[]> onHeap;
    TCHAR* copy = onStack;
    if (at >= PlainTextOnStack) {
        onHeap.reset(new TCHAR[at + 1]);
        copy = onHeap.get();
    }
    std::copy(text, text + at + 1, copy);
    for (size_t k = 0; k < count; ++k) {
        copy[clauses[k].end] = 0;
        if (!clauses[k].quoted) {
            const int32_t type = Lexer::plainWordType(copy + clauses[k].start);
            if (type != TokWord && type != TokNumber) {
                return false;
            }
        }
    }
    // As parseQuery and parseTerm build them: the first clause's query is appended even
    // when there is none, the later ones only when there is one.
    ClauseList list;
    ClauseListGuard listGuard(list);
    list.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const TCHAR* clauseText = copy + clauses[k].start;
        Query* clause = clauses[k].quoted ? fieldQuery(field, clauseText, defaultSlop)
                                          : fieldQuery(field, clauseText);
        if (k == 0 || clause != nullptr) {
            appendClause(list, ConjNone, ModNone, clause);
        }
    }
    *query = queryOfClauses(list);
    return true;
}

Query* QueryParser::parse(util::Reader* reader) {
    if (reader != nullptr && reader == plainReader) {
        const TCHAR* text = plainText;
        // A parse nested in a factory reads its own text.
        plainReader = nullptr;
        plainText = nullptr;
        Query* query = nullptr;
        if (parsePlain(text, &query)) {
            return query;
        }
    }
    ParseScope scope(tokens);
    nesting = 0;
    {
        Lexer lexer(this, reader);
        lexer.tokenize(tokens);
    }
    if (tokens->peek()->type == TokEnd) {
        throw KavrelError(ErrorParse, "No query given.");
    }
    // Whatever follows a top-level ")" is left unread.
    return parseQuery(field);
}

Query* QueryParser::parseQuery(const TCHAR* field_) {
    if (++nesting > MaxNesting) {
        failParse(u"Error: Query nested too deeply", 32, 0, 0);
    }
    ClauseList clauses;
    ClauseListGuard clausesGuard(clauses);
    int32_t mods = parseModifier();
    appendClause(clauses, ConjNone, mods, parseClause(field_));
    for (;;) {
        int32_t next = tokens->peek()->type;
        if (next == TokEnd) {
            delete tokens->extract();
            break;
        }
        if (next == TokCloseParen) {
            break;
        }
        int32_t conj = parseConjunction();
        mods = parseModifier();
        Query* query = parseClause(field_);
        if (query != nullptr) {
            appendClause(clauses, conj, mods, query);
        }
    }
    --nesting;
    return queryOfClauses(clauses);
}

Query* QueryParser::queryOfClauses(ClauseList& clauses) {
    if (clauses.size() == 1 && !clauses[0]->prohibited) {
        // A lone clause stands for its query; a lone prohibited clause keeps its boolean
        // query, which then matches nothing rather than the excluded documents.
        search::BooleanClause* only = clauses[0];
        Query* query = only->query;
        only->ownsQuery = false;
        releaseRef(clauses[0]);
        clauses.clear();
        return query;
    }
    return booleanQuery(clauses);
}

int32_t QueryParser::parseConjunction() {
    if (skipIf(TokAnd)) {
        return ConjAnd;
    }
    if (skipIf(TokOr)) {
        return ConjOr;
    }
    return ConjNone;
}

int32_t QueryParser::parseModifier() {
    if (skipIf(TokNot) || skipIf(TokMinus)) {
        return ModNot;
    }
    if (skipIf(TokPlus)) {
        return ModRequired;
    }
    return ModNone;
}

bool QueryParser::skipIf(int32_t type) {
    if (tokens->peek()->type != type) {
        return false;
    }
    delete tokens->extract();
    return true;
}

QueryToken* QueryParser::expect(int32_t type) {
    if (tokens->count() == 0) {
        failParse(u"Error: Unexpected end of program", 32, 0, 0);
    }
    std::unique_ptr<QueryToken> token(tokens->extract());
    if (token->type != type) {
        util::StringBuffer message;
        message.append(u"Error: Unexpected QueryToken: ");
        message.appendInt(token->type);
        message.append(u", expected: ");
        message.appendInt(type);
        std::unique_ptr<TCHAR[]> text(message.toString());
        if (message.length() > TokenMessageLimit) {
            text[TokenMessageLimit] = 0;
        }
        token.reset();
        failParse(text.get(), 32, 0, 0);
    }
    return token.release();
}

Query* QueryParser::parseClause(const TCHAR* field_) {
    std::unique_ptr<TCHAR[]> clauseField;
    std::unique_ptr<QueryToken> first(tokens->extract());
    if (first->type == TokWord && tokens->peek()->type == TokColon) {
        delete tokens->extract();
        clauseField.reset(util::duplicateText(first->value));
        removeEscapes(clauseField.get());
        field_ = clauseField.get();
    } else {
        tokens->putBack(first.release());
    }
    if (skipIf(TokOpenParen)) {
        RefGuard<Query> group(parseQuery(field_));
        delete expect(TokCloseParen);
        return group.take();
    }
    return parseTerm(field_);
}

Query* QueryParser::parseTerm(const TCHAR* field_) {
    std::unique_ptr<QueryToken> term(tokens->extract());
    std::unique_ptr<QueryToken> boost;
    RefGuard<Query> query;
    switch (term->type) {
        case TokQuoted: {
            std::unique_ptr<QueryToken> slop;
            if (tokens->peek()->type == TokSlop) {
                slop.reset(tokens->extract());
            }
            if (skipIf(TokCaret)) {
                boost.reset(expect(TokNumber));
            }
            size_t length = util::textLength(term->value);
            std::unique_ptr<TCHAR[]> text(slice(term->value, 1, length > 1 ? length - 1 : 1));
            int32_t slopValue = defaultSlop;
            if (slop) {
                int64_t value = util::textToInteger(slop->value + 1, nullptr, 10);
                slopValue = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
            }
            query.reset(fieldQuery(field_, text.get(), slopValue));
            break;
        }
        case TokRangeInclusive:
        case TokRangeExclusive: {
            if (skipIf(TokCaret)) {
                boost.reset(expect(TokNumber));
            }
            size_t length = util::textLength(term->value);
            std::unique_ptr<TCHAR[]> text(slice(term->value, 1, length > 1 ? length - 1 : 1));
            query.reset(splitRange(field_, text.get(), term->type == TokRangeInclusive));
            break;
        }
        case TokWord:
        case TokPrefixWord:
        case TokWildcardWord:
        case TokNumber: {
            bool fuzzy = skipIf(TokFuzzy);
            if (skipIf(TokCaret)) {
                boost.reset(expect(TokNumber));
                if (skipIf(TokFuzzy)) {
                    fuzzy = true;
                }
            }
            std::unique_ptr<TCHAR[]> text(util::duplicateText(term->value));
            removeEscapes(text.get());
            size_t length = util::textLength(text.get());
            if (term->type == TokWildcardWord) {
                query.reset(wildcardQuery(field_, text.get()));
            } else if (term->type == TokPrefixWord) {
                if (length > 0) {
                    text[length - 1] = 0;
                }
                query.reset(prefixQuery(field_, text.get()));
            } else if (fuzzy) {
                if (length > 0 && text[length - 1] == u'~') {
                    text[length - 1] = 0;
                }
                query.reset(fuzzyQuery(field_, text.get()));
            } else {
                query.reset(fieldQuery(field_, text.get()));
            }
            break;
        }
        default:
            // Nothing else can stand for a term: the token yields no query.
            break;
    }
    if (query.get() != nullptr && boost) {
        query->setBoost(util::textToDouble(boost->value, nullptr));
    }
    return query.take();
}

}  // namespace queryParser
}  // namespace vornix
