// The grammar of the query language, parsed by recursive descent.
#include "vornix/queryparser/QueryParser.h"

#include <memory>
#include <string>

#include "vornix/queryparser/Lexer.h"
#include "vornix/queryparser/QueryToken.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/Query.h"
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
    util::StringReader reader(text != nullptr ? text : u"");
    return parse(&reader);
}

Query* QueryParser::parse(util::Reader* reader) {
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
