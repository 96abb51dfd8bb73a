// The standard scanner.
#include "vornix/analysis/standard/StandardTokenizer.h"

#include <cstring>

#include "vornix/analysis/FastCharClass.h"

namespace vornix {
namespace analysis {
namespace standard {

// Splits a character stream into typed tokens. next() skips separators and picks a scanner by the
// first character; a word that stops at '&', an apostrophe, '.' or '@' is handed on to the scanner
// for that joiner, and a successful scan ends in setToken. The scanners share readPos, which has
// to move with the character stream because offsets come from it, and tokenStart, which next()
// sets before it calls them. Text is built directly in the caller's token buffer through a
// TokenText.
const TCHAR* const tokenTypeNames[10] = {u"<EOF>",     u"<UNKNOWN>", u"<ALPHANUM>", u"<APOSTROPHE>",
                                         u"<ACRONYM>", u"<COMPANY>", u"<EMAIL>",    u"<HOST>",
                                         u"<NUM>",     u"<CJK>"};

namespace {

// Token texts stay below this length; the token buffer holds it and a terminator.
const int32_t MaxText = 255;
// TokenText grows once len + 1 reaches the capacity, so 255 units and the terminator just fit in
// 256 and the text stays in the token's buffer.
const int32_t TokenBufferSize = 256;

// Takes the int32_t that readChar returns: the end mark -1 lies outside each range and so ends a
// run.
bool isEastAsianSymbol(int32_t ch) {
    return (ch >= 0x3040 && ch <= 0x318F) || (ch >= 0x3300 && ch <= 0x337F) ||
           (ch >= 0x3400 && ch <= 0x3D2D) || (ch >= 0x4E00 && ch <= 0x9FFF) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xAC00 && ch <= 0xD7AF);
}

// The sign test must come before the cast, since -1 would turn into the unit 0xFFFF and be
// classified as a character.
bool isWordChar(int32_t ch) {
    return ch >= 0 && isWordUnitFast(static_cast<TCHAR>(ch));
}

bool isNumberChar(int32_t ch) {
    return ch >= 0 && isNumberFast(static_cast<TCHAR>(ch));
}

bool isDottedChar(int32_t ch) {
    return isWordChar(ch) || ch == u'-' || ch == u'.';
}

}  // namespace

// Wraps memory the caller keeps: the destructor leaves it alone, and the array must outlive this
// object or its first growth.
TokenText::TokenText(TCHAR* array, int32_t capacity_)
    : buffer(array), len(0), capacity(capacity_), owned(false) {}

TokenText::TokenText(const TCHAR* text, int32_t length)
    : buffer(nullptr), len(length), capacity(length + 32), owned(true) {
    buffer = new TCHAR[static_cast<size_t>(capacity)];
    if (length > 0) {
        std::memcpy(buffer, text, static_cast<size_t>(length) * sizeof(TCHAR));
    }
}

TokenText::~TokenText() {
    if (owned) {
        delete[] buffer;
    }
}

// Moves the text to a larger owned buffer, for example from 256 to 514 units; the + 2 lets even a
// capacity of 0 grow. A wrapped buffer is left to its owner, and pointers from tail() or
// terminated() no longer point at the text.
void TokenText::grow() {
    int32_t grownCapacity = capacity * 2 + 2;
    TCHAR* grown = new TCHAR[static_cast<size_t>(grownCapacity)];
    if (len > 0) {
        std::memcpy(grown, buffer, static_cast<size_t>(len) * sizeof(TCHAR));
    }
    if (owned) {
        delete[] buffer;
    }
    buffer = grown;
    capacity = grownCapacity;
    owned = true;
}

bool TokenText::contains(TCHAR ch) const {
    for (int32_t i = 0; i < len; ++i) {
        if (buffer[i] == ch) {
            return true;
        }
    }
    return false;
}

StandardTokenizer::StandardTokenizer(vornix::util::Reader* reader)
    : Tokenizer(reader), readPos(-1), tokenStart(-1), charStream(nullptr) {
    charStream = new vornix::util::FastCharStream(reader);
    // The scanner never asks for lines or columns.
    charStream->setCountLines(false);
}

StandardTokenizer::~StandardTokenizer() {
    vornix::releaseRef(charStream);
}

// The reader is held twice and both must change together: input decides whether next() runs at
// all, charStream supplies the characters. With readPos at -1 the first character read gets offset
// 0.
void StandardTokenizer::reset(vornix::util::Reader* reader) {
    input = reader;
    readPos = -1;
    tokenStart = -1;
    charStream->reset(reader);
}

// Undoes one readChar. At the end of the text readChar moves readPos but takes nothing from the
// stream, so callers test for -1 before they push back.
void StandardTokenizer::unreadChar() {
    charStream->UnGet();
    --readPos;
}

void StandardTokenizer::setToken(Token* token, TokenText& text, int32_t type) {
    int32_t length = text.length();
    const TCHAR* terminated = text.terminated();
    // If the text never outgrew the token's buffer, it is already in place and only the length is
    // missing; otherwise it lies in a buffer that dies with the TokenText and must be handed over.
    if (terminated != token->termTextBuffer()) {
        token->setTermText(terminated, length);
    } else {
        token->setTermTextLength(length);
    }
    token->setStartOffset(tokenStart);
    // The end follows from the final text length, not from readPos, which may have moved past
    // dropped or look-ahead characters. A text of 3 units starting at 4 gets offsets 4 and 7.
    token->setEndOffset(tokenStart + length);
    token->setType(tokenTypeNames[type]);
    token->setPositionIncrement(1);
}

bool StandardTokenizer::next(Token* token) {
    if (input == nullptr) {
        return false;
    }
    // Must precede the TokenText below, which takes the buffer's address and capacity as they are
    // at that moment.
    token->growBuffer(TokenBufferSize);
    while (!charStream->Eos()) {
        skipSeparatorRun();
        int32_t ch = readChar();
        // Skipping separators may have used up the stream, so -1 can arrive here; it is tested
        // before the cast, and the loop condition then ends the scan.
        if (ch == 0 || ch == -1 || isSpaceFast(static_cast<TCHAR>(ch))) {
            continue;
        }
        // Built anew in each round, so what a failed readNumber left in the buffer is overwritten
        // from the start.
        TokenText text(token->termTextBuffer(), static_cast<int32_t>(token->bufferLength()));
        TCHAR unit = static_cast<TCHAR>(ch);
        if (isLetterFast(unit) || ch == u'_') {
            tokenStart = readPos;
            return readAlphaNum(unit, text, token);
        }
        if (isNumberFast(unit) || ch == u'-' || ch == u'.') {
            tokenStart = readPos;
            if (readNumber(nullptr, unit, text, token)) {
                return true;
            }
            // A sign or dot without a number gave no token; scanning goes on from where readNumber
            // left the stream.
            continue;
        }
        if (isEastAsianSymbol(ch)) {
            tokenStart = readPos;
            if (readCJK(unit, text, token)) {
                return true;
            }
        }
    }
    return false;
}

// Works on the stream's pending units directly, bypassing readChar, so it must advance the stream
// and readPos itself. It may stop at a non-word unit, at the end of the pending units or at the
// limit; the caller finds out which with its next readChar.
void StandardTokenizer::takeWordRun(TokenText& text, int32_t limit) {
    int32_t available = 0;
    const TCHAR* run = charStream->pending(available);
    const int32_t room = limit - text.length();
    if (available > room) {
        available = room;
    }
    if (available <= 0) {
        return;
    }
    // Copied as they are scanned; the limit keeps a text in the token's buffer from growing.
    TCHAR* out = text.tail(available);
    int32_t n = 0;
    while (n < available && isWordUnitFast(run[n])) {
        out[n] = run[n];
        ++n;
    }
    if (n > 0) {
        // Word units are never line breaks.
        text.extend(n);
        charStream->skipPending(n);
        readPos += n;
    }
}

// Stops at the first unit that might start a token and leaves it for next() to classify. For "
// ,a" at the start of a text it passes 3 units, readPos goes from -1 to 2, and the following
// readChar gives 'a' offset 3. The test for 0x80 comes first so that the class table is indexed
// with ASCII units only.
void StandardTokenizer::skipSeparatorRun() {
    int32_t available = 0;
    const TCHAR* run = charStream->pending(available);
    int32_t n = 0;
    while (n < available) {
        const TCHAR unit = run[n];
        if (unit >= 0x80 || unit == u'-' || unit == u'.' ||
            (asciiClassTable.classes[unit] & (AsciiLetter | AsciiNumber | AsciiUnderscore)) != 0) {
            break;
        }
        ++n;
    }
    if (n > 0) {
        // Unlike a word run, these units can include line breaks, hence the other skip call.
        charStream->skipPendingLines(n);
        readPos += n;
    }
}

bool StandardTokenizer::readAlphaNum(TCHAR first, TokenText& text, Token* token) {
    text.append(first);
    int32_t ch;
    while (true) {
        // The common case, a run of word units in the stream's chunk, without a call per
        // unit; what it leaves is read unit by unit below, as it always was.
        takeWordRun(text, MaxText);
        ch = readChar();
        if (!isWordChar(ch) || text.length() >= MaxText) {
            break;
        }
        text.append(static_cast<TCHAR>(ch));
    }
    // A joiner counts only if more text follows and there is room for it and another unit. "AT&"
    // at the end of the text therefore gives the plain word "AT". The joiner is appended before
    // the hand-over because the scanners called here drop it again when nothing joins.
    if (ch != -1 && !charStream->Eos() && text.length() < MaxText - 1) {
        switch (ch) {
            case u'&':
                text.append(u'&');
                return readCompany(text, token);
            case u'\'':
                text.append(u'\'');
                return readApostrophe(text, token);
            case u'.':
                text.append(u'.');
                return readDotted(text, TypeUnknown, token);
            case u'@':
                text.append(u'@');
                return readAt(text, token);
            default:
                break;
        }
    }
    setToken(token, text, TypeAlphanum);
    return true;
}

bool StandardTokenizer::readNumber(const TCHAR* previousText, TCHAR first, TokenText& text,
                                   Token* token) {
    int32_t type = TypeNum;
    bool dotStart = false;
    // previousText serves only as a flag; the earlier digits are already in `text`.
    if (previousText != nullptr) {
        // `text` already holds the previous number: it continues as a host.
        type = TypeHost;
    } else {
        dotStart = first == u'.';
    }
    if (text.length() >= MaxText) {
        return false;
    }
    text.append(first);
    bool signStart = previousText == nullptr && first == u'-';
    int32_t ch = readChar();
    while (isNumberChar(ch) && text.length() < MaxText) {
        text.append(static_cast<TCHAR>(ch));
        ch = readChar();
    }
    // "-a" ends here with the 'a' pushed back, while "-.5" goes on, since a dot may follow a sign.
    if (text.length() == 1 && ((signStart && ch != u'.') || dotStart)) {
        // A lone sign or dot is no token.
        if (ch != -1) {
            unreadChar();
        }
        return false;
    }
    if (ch != -1 && !charStream->Eos()) {
        if (ch == u'.') {
            if (text.length() >= MaxText) {
                return false;
            }
            text.append(u'.');
            ch = readChar();
            while (isNumberChar(ch) && text.length() < MaxText) {
                text.append(static_cast<TCHAR>(ch));
                ch = readChar();
            }
            if (!isNumberChar(ch) && ch != u'.') {
                if (ch != -1) {
                    unreadChar();
                }
            } else if (ch == u'.' && !charStream->Eos() && isNumberChar(charStream->Peek())) {
                // A second dot with a digit behind it makes a host. In "1.2.3" the text is "1.2"
                // here, and the nested call appends ".3" and sets TypeHost.
                return readNumber(text.terminated(), u'.', text, token);
            }
        } else {
            unreadChar();
        }
    }
    // A final dot belongs to the sentence, not the number. In "12. x" the space was pushed back
    // above and the dot follows here, leaving "12".
    if (text.length() > 0 && text.last() == u'.') {
        text.dropLast();
        unreadChar();
    }
    // Reached by input such as "-. ", where dropping the dot leaves a bare sign.
    if (text.length() > 0 && text.last() == u'-') {
        return false;
    }
    setToken(token, text, type);
    return true;
}

bool StandardTokenizer::readCJK(TCHAR first, TokenText& text, Token* token) {
    text.append(first);
    int32_t ch = readChar();
    while (isEastAsianSymbol(ch) && text.length() < MaxText) {
        text.append(static_cast<TCHAR>(ch));
        ch = readChar();
    }
    // The character that ends the run starts what follows.
    if (ch != -1) {
        unreadChar();
    }
    setToken(token, text, TypeCjk);
    return true;
}

// Continues a text that ends in '.' or '@' over word units, dots and dashes, then settles the type
// from what was joined. Two marks in a row end the name. The next character is only peeked at
// first, so if it is itself a mark nothing is read and readCount stays 0.
bool StandardTokenizer::readDotted(TokenText& text, int32_t type, Token* token) {
    const int32_t markPos = readPos;
    int32_t ch = charStream->Eos() ? -1 : charStream->Peek();
    if (ch != u'.' && ch != u'-') {
        bool prevDot = text.length() > 0 && text.last() == u'.';
        bool prevDash = text.length() > 0 && text.last() == u'-';
        while (ch != -1 && !charStream->Eos() && text.length() < MaxText - 1) {
            ch = readChar();
            if (!isDottedChar(ch)) {
                break;
            }
            if ((ch == u'.' || ch == u'-') && (prevDot || prevDash)) {
                // A trailing dash is dropped at once; a trailing dot stays, because the acronym
                // test below needs it.
                if (prevDash) {
                    text.dropLast();
                }
                break;
            }
            text.append(static_cast<TCHAR>(ch));
            prevDot = ch == u'.';
            prevDash = ch == u'-';
        }
    }
    int32_t readCount = readPos - markPos;
    // Nothing was joined: in "end. Next" only the space was read, so the dot goes and "end"
    // becomes a plain word.
    if (readCount == 0 || (readCount == 1 && !isDottedChar(ch))) {
        if (text.length() > 0 && text.last() == u'.') {
            text.dropLast();
        }
        if (!text.contains(u'.')) {
            type = TypeAlphanum;
        }
    } else if (text.length() > 0 && text.last() == u'.') {
        // An acronym has letters at even places and dots at odd ones. "U.S.A." passes and keeps
        // its last dot, which StandardFilter removes later; "ab.c." fails at index 1 and becomes
        // "ab.c".
        bool acronym = true;
        for (int32_t i = 0; i < text.length() - 1; ++i) {
            TCHAR unit = text.at(i);
            if ((i % 2 == 0) ? !isLetterFast(unit) : unit != u'.') {
                acronym = false;
                break;
            }
        }
        if (acronym) {
            type = TypeAcronym;
        } else {
            text.dropLast();
            if (!text.contains(u'.')) {
                type = TypeAlphanum;
            }
        }
    }
    if (ch != -1 && !charStream->Eos()) {
        // A dotted name may be the part before an '@'. readAt calls back into this method with the
        // longer text, and the token is set there.
        if (ch == u'@' && text.length() < MaxText - 1) {
            text.append(u'@');
            return readAt(text, token);
        }
        unreadChar();
    }
    setToken(token, text, type);
    return true;
}

bool StandardTokenizer::readApostrophe(TokenText& text, Token* token) {
    if (input == nullptr) {
        return false;
    }
    int32_t type = TypeApostrophe;
    int32_t before = text.length();
    int32_t ch = readChar();
    while (ch >= 0 && isLetterFast(static_cast<TCHAR>(ch)) && text.length() < MaxText) {
        text.append(static_cast<TCHAR>(ch));
        ch = readChar();
    }
    // No letter followed: "dogs' " loses the apostrophe and becomes the plain word "dogs", whereas
    // "dog's" keeps its type for StandardFilter to act on.
    if (text.length() == before) {
        text.dropLast();
        type = TypeAlphanum;
    }
    if (ch != -1) {
        unreadChar();
    }
    setToken(token, text, type);
    return true;
}

// Joins one '&' only. "A&B&C" gives "A&B" as a company; the second '&' is pushed back and skipped
// by next(), and "C" follows as a word.
bool StandardTokenizer::readCompany(TokenText& text, Token* token) {
    if (input == nullptr) {
        return false;
    }
    const int32_t markPos = readPos;
    int32_t ch = readChar();
    while (isWordChar(ch) && text.length() < MaxText) {
        text.append(static_cast<TCHAR>(ch));
        ch = readChar();
    }
    if (readPos == markPos + 1 && ch != u'-' && ch != u'.') {
        // Nothing joined after the '&': the stopping character stays consumed.
        text.dropLast();
        setToken(token, text, TypeAlphanum);
        return true;
    }
    if (ch != -1) {
        unreadChar();
    }
    setToken(token, text, TypeCompany);
    return true;
}

bool StandardTokenizer::readAt(TokenText& text, Token* token) {
    if (input == nullptr) {
        return false;
    }
    // Sets text, offsets and a first type; only the type is corrected below. "me@home" has no dot
    // or digit and becomes a company, "me7@home" stays an e-mail address. The whole text is
    // checked, including the part before the '@'.
    readDotted(text, TypeEmail, token);
    const TCHAR* result = token->termText();
    bool plain = true;
    for (const TCHAR* p = result; *p != 0; ++p) {
        if (*p == u'.' || (*p >= u'0' && *p <= u'9')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        token->setType(tokenTypeNames[TypeCompany]);
    }
    return true;
}

}  // namespace standard
}  // namespace analysis
}  // namespace vornix
