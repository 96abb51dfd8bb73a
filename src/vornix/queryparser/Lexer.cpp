// The query lexer over a character stream with push-back.
#include "vornix/queryparser/Lexer.h"

#include <memory>

#include "vornix/queryparser/QueryParserBase.h"
#include "vornix/queryparser/QueryToken.h"
#include "vornix/util/CharClass.h"
#include "vornix/util/FastCharStream.h"
#include "vornix/util/Reader.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace queryParser {

namespace {

// A slop token holds the ~ and at most this many digits.
const int32_t MaxSlopDigits = 98;

// The characters readEscape accepts after a backslash. The question mark, & and | are not among
// them, so \? is reported as an error.
bool isEscapable(int32_t ch) {
    switch (ch) {
        case u'\\':
        case u'+':
        case u'-':
        case u'!':
        case u'(':
        case u')':
        case u':':
        case u'^':
        case u'[':
        case u']':
        case u'{':
        case u'}':
        case u'"':
        case u'~':
        case u'*':
            return true;
        default:
            return false;
    }
}

bool hasLetter(const TCHAR* text) {
    for (; *text != 0; ++text) {
        if (util::isLetter(*text)) {
            return true;
        }
    }
    return false;
}

// Stops at the first difference or at the end of a. It cannot run past the end of b, because a
// terminator there already differs from the non-zero unit of a.
bool equalsText(const TCHAR* a, const TCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

// The star, the question mark and the backslash are absent because readWord handles them inside a
// word. The minus is listed, so foo-bar gives three tokens: TokWord, TokMinus, TokWord.
bool Lexer::endsWord(int32_t ch) {
    switch (ch) {
        case u'\t':
        case u'\n':
        case u' ':
        case u'!':
        case u'"':
        case u'(':
        case u')':
        case u'+':
        case u'-':
        case u':':
        case u'[':
        case u']':
        case u'^':
        case u'{':
        case u'}':
        case u'~':
            return true;
        default:
            return false;
    }
}

// The operator tests must precede the letter test, which would make AND a TokWord and && a
// TokNumber. Since & and | do not end a word, && arrives here whole.
int32_t Lexer::plainWordType(const TCHAR* word) {
    if (util::compareIgnoreCase(word, u"AND") == 0 || equalsText(word, u"&&")) {
        return TokAnd;
    }
    if (util::compareIgnoreCase(word, u"OR") == 0 || equalsText(word, u"||")) {
        return TokOr;
    }
    if (util::compareIgnoreCase(word, u"NOT") == 0) {
        return TokNot;
    }
    return hasLetter(word) ? TokWord : TokNumber;
}

Lexer::Lexer(QueryParserBase* parser_, const TCHAR* query)
    : stream(nullptr), parser(parser_), ownsReader(true), reader(nullptr) {
    // Held by the unique_ptr until the stream exists, so the reader is freed if creating the
    // stream throws.
    std::unique_ptr<util::StringReader> owned(new util::StringReader(query));
    stream = new util::FastCharStream(owned.get());
    reader = owned.release();
}

Lexer::Lexer(QueryParserBase* parser_, util::Reader* source)
    : stream(new util::FastCharStream(source)),
      parser(parser_),
      ownsReader(false),
      reader(source) {}

Lexer::~Lexer() {
    // The stream goes first because it was built over the reader.
    releaseRef(stream);
    if (ownsReader) {
        releaseRef(reader);
    }
}

void Lexer::tokenize(TokenList* tokens) {
    for (;;) {
        // Owned here until it is appended, so a token that readToken abandons by throwing is
        // freed, as is the unused one at the end of the input.
        std::unique_ptr<QueryToken> token(new QueryToken());
        if (!readToken(token.get())) {
            break;
        }
        tokens->append(token.release());
    }
    tokens->append(new QueryToken(TokEnd));
}

// Returns int32_t and not TCHAR so that -1 cannot be confused with a character of the text.
int32_t Lexer::nextChar() {
    if (stream->Eos()) {
        return -1;
    }
    return stream->GetNext();
}

void Lexer::fail(const TCHAR* format, int32_t ch) {
    // The position is where the stream stands when the error is found. For an unterminated phrase
    // that is the end of the input and not the opening quote.
    int32_t column = stream->column();
    int32_t line = stream->line();
    parser->failParse(format, ch, column, line);
}

// Skips white space, then lets the first character choose the token. Returns false only at the end
// of the input; otherwise it fills token or leaves through fail.
bool Lexer::readToken(QueryToken* token) {
    int32_t ch;
    do {
        ch = nextChar();
        if (ch == -1) {
            return false;
        }
    } while (util::isSpace(static_cast<TCHAR>(ch)));

    int32_t type = TokUnknown;
    switch (ch) {
        case u'!':
            type = TokNot;
            break;
        case u'+':
            type = TokPlus;
            break;
        case u'-':
            type = TokMinus;
            break;
        case u'(':
            type = TokOpenParen;
            break;
        case u')':
            type = TokCloseParen;
            break;
        case u':':
            type = TokColon;
            break;
        case u'^':
            type = TokCaret;
            break;
        case u'"':
            readDelimited(u'"', u'"', TokQuoted, token);
            return true;
        case u'[':
            readDelimited(u'[', u']', TokRangeInclusive, token);
            return true;
        case u'{':
            readDelimited(u'{', u'}', TokRangeExclusive, token);
            return true;
        case u'~': {
            // Peeks without consuming, as readDigits reads the first digit itself. So ~5 becomes
            // one TokSlop, while ~ before anything else, or at the end of the input, is TokFuzzy.
            int32_t following = stream->Eos() ? -1 : stream->Peek();
            if (following != -1 && util::isNumber(static_cast<TCHAR>(following))) {
                readDigits(token);
                return true;
            }
            type = TokFuzzy;
            break;
        }
        case u'*':
        case u']':
        case u'}':
            // Needs no break because fail does not return. A star is refused only as the first
            // character of a token; later in a word readWord accepts it.
            fail(u"Unrecognized TCHAR %d at %d::%d.", ch);
        default:
            readWord(ch, token);
            return true;
    }
    TCHAR single[2] = {static_cast<TCHAR>(ch), 0};
    token->set(single, 0, -1, type);
    return true;
}

// Takes everything up to the first closer unchanged, including white space, backslashes and
// further openers, so ranges do not nest. Both delimiters stay in the token text.
void Lexer::readDelimited(TCHAR opener, TCHAR closer, int32_t type, QueryToken* token) {
    util::StringBuffer text;
    text.appendChar(opener);
    for (;;) {
        int32_t ch = nextChar();
        if (ch == -1) {
            break;
        }
        text.appendChar(static_cast<TCHAR>(ch));
        if (ch == closer) {
            token->set(text.getBuffer(), 0, -1, type);
            return;
        }
    }
    if (type == TokQuoted) {
        fail(u"Unterminated string! %d %d::%d", 32);
    }
    if (type == TokRangeInclusive) {
        fail(u"Unterminated inclusive range! %d %d::%d", 32);
    }
    // Only TokRangeExclusive is left here, as readToken passes just three types.
    fail(u"Unterminated exclusive range! %d %d::%d", 32);
}

void Lexer::readDigits(QueryToken* token) {
    util::StringBuffer text;
    text.appendChar(u'~');
    // The length includes the ~, so the loop starts at 1 and stops at 99, after 98 digits. A
    // further digit stays in the stream and begins the next token.
    while (text.length() <= MaxSlopDigits) {
        int32_t ch = nextChar();
        if (ch == -1) {
            break;
        }
        if (!util::isNumber(static_cast<TCHAR>(ch))) {
            stream->UnGet();
            break;
        }
        text.appendChar(static_cast<TCHAR>(ch));
    }
    token->set(text.getBuffer(), 0, -1, TokSlop);
}

// Appends the escaped character itself, so readWord does not count an escaped star: a\* is a
// TokWord and not a prefix word.
void Lexer::readEscape(util::StringBuffer& text) {
    int32_t ch = nextChar();
    if (ch == -1 || !isEscapable(ch)) {
        fail(u"Unrecognized escape sequence at %d %d::%d", 32);
    }
    text.appendChar(u'\\');
    text.appendChar(static_cast<TCHAR>(ch));
}

void Lexer::readWord(int32_t first, QueryToken* token) {
    util::StringBuffer text;
    int32_t starCount = 0;
    bool hasQuestion = false;
    int32_t ch = first;
    while (ch != -1) {
        if (endsWord(ch)) {
            // Pushed back so that the next readToken call sees it; without this, the colon in
            // title:word would be lost.
            stream->UnGet();
            break;
        }
        if (ch == u'*') {
            ++starCount;
            text.appendChar(u'*');
        } else if (ch == u'?') {
            hasQuestion = true;
            text.appendChar(u'?');
        } else if (ch == u'\\') {
            readEscape(text);
        } else {
            text.appendChar(static_cast<TCHAR>(ch));
        }
        ch = nextChar();
    }

    const TCHAR* word = text.getBuffer();
    int32_t length = text.length();
    int32_t type;
    // Tested before the stars, so te?t* is a TokWildcardWord although it ends with a star.
    if (hasQuestion) {
        type = TokWildcardWord;
    } else if (starCount == 1 && word[length - 1] == u'*') {
        type = TokPrefixWord;
    } else if (starCount >= 1) {
        type = TokWildcardWord;
    } else {
        type = plainWordType(word);
    }
    token->set(word, 0, -1, type);
}

}  // namespace queryParser
}  // namespace vornix
