// Tokens: the text buffer, offsets, type and increment.
#include "vornix/analysis/Token.h"

#include <cstring>
#include <string_view>

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace analysis {

namespace {

// Manages a token's text in a heap buffer it owns and renders tokens for display. The text setters
// make room first, then copy, terminate and record the length, so the cached length and the
// terminator agree. A token without a buffer reads as empty text.
int32_t unitCount(const TCHAR* text) {
    int32_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Appends the decimal form of `value` at `out`; returns the units written.
int32_t writeDecimal(int32_t value, TCHAR* out) {
    char digits[16];
    int32_t n = 0;
    // Widened so that negating the smallest int32_t, -2147483648, does not overflow.
    int64_t v = value;
    bool negative = v < 0;
    if (negative) {
        v = -v;
    }
    // Digits come out last first, and the loop runs at least once so that 0 gives "0".
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int32_t written = 0;
    if (negative) {
        out[written++] = u'-';
    }
    while (n > 0) {
        out[written++] = static_cast<TCHAR>(digits[--n]);
    }
    return written;
}

const TCHAR EmptyText[1] = {0};

}  // namespace

const TCHAR* const Token::DefaultType = u"word";

Token::Token()
    : startPos(0),
      endPos(0),
      typeName(DefaultType),
      posIncr(1),
      textBuffer(nullptr),
      bufferSize(0),
      termTextLen(0) {}

// Delegating first makes the buffer null and its size 0, which set() relies on when it grows the
// buffer.
Token::Token(const TCHAR* text, int32_t start, int32_t end, const TCHAR* type) : Token() {
    set(text, start, end, type);
}

Token::~Token() {
    delete[] textBuffer;
}

void Token::set(const TCHAR* text, int32_t start, int32_t end, const TCHAR* type) {
    startPos = start;
    endPos = end;
    typeName = type;
    posIncr = 1;
    setTermText(text);
}

void Token::setTermText(const TCHAR* text) {
    setTermText(text, unitCount(text));
}

void Token::setTermText(const TCHAR* text, int32_t length) {
    // One unit more than the text, for the terminator.
    growBuffer(static_cast<uint32_t>(length) + 1);
    if (length > 0) {
        // memmove allows text to overlap this buffer.
        std::memmove(textBuffer, text, static_cast<size_t>(length) * sizeof(TCHAR));
    }
    textBuffer[length] = 0;
    termTextLen = length;
}

const TCHAR* Token::emptyText() {
    return EmptyText;
}

int32_t Token::countTermText() {
    termTextLen = textBuffer != nullptr ? unitCount(textBuffer) : 0;
    return termTextLen;
}

// Requires n to be larger than bufferSize, which growBuffer checks. The new buffer is allocated
// before the old one is freed, so a failed allocation leaves the token as it was.
void Token::grow(uint32_t n) {
    TCHAR* grown = new TCHAR[n];
    if (textBuffer != nullptr) {
        // Copies the whole old buffer rather than termTextLen units, because a tokenizer may be
        // building text whose length is not recorded yet.
        std::memcpy(grown, textBuffer, bufferSize * sizeof(TCHAR));
        delete[] textBuffer;
    } else {
        grown[0] = 0;
    }
    textBuffer = grown;
    bufferSize = n;
}

void Token::throwNegativeIncrement() {
    throw KavrelError(ErrorIllegalArgument, "positionIncrement must be >= 0");
}

TCHAR* Token::toString() const {
    const TCHAR* text = termText();
    // The pointer test is a shortcut; the content test also hides a "word" type that comes from
    // another string.
    bool showType = !(typeName == DefaultType ||
                      (typeName != nullptr && std::u16string_view(typeName) == u"word"));
    int32_t textLen = unitCount(text);
    int32_t typeLen = showType && typeName != nullptr ? unitCount(typeName) : 0;
    // Parentheses, commas, labels and three numbers of at most 11 units each.
    TCHAR* out = new TCHAR[textLen + typeLen + 64];
    // Besides the two texts, the worst case is 2 parentheses, 2 commas, labels of 6 and 9, 33 for
    // the numbers and a terminator: 53 units of the 64.
    int32_t n = 0;
    out[n++] = u'(';
    std::memcpy(out + n, text, static_cast<size_t>(textLen) * sizeof(TCHAR));
    n += textLen;
    out[n++] = u',';
    n += writeDecimal(startPos, out + n);
    out[n++] = u',';
    n += writeDecimal(endPos, out + n);
    if (showType) {
        for (const TCHAR* label = u",type="; *label != 0; ++label) {
            out[n++] = *label;
        }
        std::memcpy(out + n, typeName, static_cast<size_t>(typeLen) * sizeof(TCHAR));
        n += typeLen;
    }
    // For example, "run" at 4 to 7 gives "(run,4,7)", and with increment 0 "(run,4,7,posIncr=0)".
    if (posIncr != 1) {
        for (const TCHAR* label = u",posIncr="; *label != 0; ++label) {
            out[n++] = *label;
        }
        n += writeDecimal(posIncr, out + n);
    }
    out[n++] = u')';
    out[n] = 0;
    return out;
}

}  // namespace analysis
}  // namespace vornix
