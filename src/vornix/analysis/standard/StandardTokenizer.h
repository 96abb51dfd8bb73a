// The general-purpose tokenizer: words, numbers, hosts, acronyms, apostrophes, companies,
// e-mail addresses and runs of East-Asian symbols, each labelled with its type.
#ifndef VORNIX_ANALYSIS_STANDARD_STANDARDTOKENIZER_H
#define VORNIX_ANALYSIS_STANDARD_STANDARDTOKENIZER_H

#include <cstdint>

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"
#include "vornix/util/FastCharStream.h"

namespace vornix {
namespace analysis {
namespace standard {

// The token types; each number indexes tokenTypeNames.
enum StandardTokenType : int32_t {
    TypeEof = 0,         // never produced
    TypeUnknown = 1,     // dotted names of several words
    TypeAlphanum = 2,    // words and word-digit mixtures
    TypeApostrophe = 3,  // words with an inner apostrophe
    TypeAcronym = 4,     // letter-dot sequences such as U.S.A.
    TypeCompany = 5,     // words joined by '&'; '@' words without dot or digit
    TypeEmail = 6,       // word '@' dotted word
    TypeHost = 7,        // numbers with two or more dots
    TypeNum = 8,         // numbers, optionally signed, with at most one dot
    TypeCjk = 9          // runs of East-Asian symbols
};

// "<EOF>", "<UNKNOWN>", "<ALPHANUM>", "<APOSTROPHE>", "<ACRONYM>", "<COMPANY>", "<EMAIL>",
// "<HOST>", "<NUM>", "<CJK>". Tokens point at these texts, so types compare by pointer.
extern VORNIX_API const TCHAR* const tokenTypeNames[10];

// The text of the token being built. It wraps the caller's token buffer (fixed capacity)
// or owns a growable copy; appending past a wrapped buffer moves the text into an owned one.
class VORNIX_API TokenText {
  public:
    TokenText(TCHAR* array, int32_t capacity_);
    // An owned, growable copy of `text` (`length` units).
    TokenText(const TCHAR* text, int32_t length);
    ~TokenText();
    TokenText(const TokenText&) = delete;
    TokenText& operator=(const TokenText&) = delete;

    void append(TCHAR ch) {
        if (len + 1 >= capacity) {
            grow();
        }
        buffer[len++] = ch;
    }
    // Appends units[0, count).
    void append(const TCHAR* units, int32_t count) {
        TCHAR* out = tail(count);
        for (int32_t i = 0; i < count; ++i) {
            out[i] = units[i];
        }
        len += count;
    }
    // Room for `count` more units (and a terminator) at the end of the text, to be written
    // there and then taken with extend.
    TCHAR* tail(int32_t count) {
        while (len + count >= capacity) {
            grow();
        }
        return buffer + len;
    }
    void extend(int32_t count) { len += count; }
    int32_t length() const { return len; }
    TCHAR at(int32_t i) const { return buffer[i]; }
    // The last unit; requires: length() > 0.
    TCHAR last() const { return buffer[len - 1]; }
    void dropLast() { --len; }
    bool contains(TCHAR ch) const;
    // The terminated text.
    const TCHAR* terminated() {
        buffer[len] = 0;
        return buffer;
    }

  private:
    void grow();

    TCHAR* buffer;
    int32_t len;
    int32_t capacity;
    bool owned;
};

// A hand-written scanner with one character of look-ahead and push-back through a
// FastCharStream over its reader (the reader is not owned; the character stream is).
// Token texts are built in the caller's token buffer, grown once to 256 units, so a token
// costs no allocation after that. Never fails on content; reader failures (KavrelError 1)
// propagate. One thread at a time.
class VORNIX_API StandardTokenizer : public Tokenizer {
  public:
    // A null reader gives no tokens until reset.
    explicit StandardTokenizer(vornix::util::Reader* reader);
    ~StandardTokenizer() override;
    StandardTokenizer(const StandardTokenizer&) = delete;
    StandardTokenizer& operator=(const StandardTokenizer&) = delete;

    bool next(Token* token) override;
    // Starts again over `reader` (not owned), as a new tokenizer over it would.
    void reset(vornix::util::Reader* reader);

    // The read functions continue `text` (which ends with the character that led here)
    // from the current stream position, set the token through setToken and return true
    // when a token was set. `text` may wrap the token's buffer.
    bool readAlphaNum(TCHAR first, TokenText& text, Token* token);
    // `previousText` null: a fresh number in `text`; else `text` continues it as a host.
    bool readNumber(const TCHAR* previousText, TCHAR first, TokenText& text, Token* token);
    bool readCJK(TCHAR first, TokenText& text, Token* token);
    bool readDotted(TokenText& text, int32_t type, Token* token);
    bool readApostrophe(TokenText& text, Token* token);
    bool readAt(TokenText& text, Token* token);
    bool readCompany(TokenText& text, Token* token);

    // Offsets from tokenStart and the text length, the type's name, increment 1; the text
    // is copied into the token unless it already lies in the token's buffer.
    void setToken(Token* token, TokenText& text, int32_t type);

    // The offset of the first character of the token being built.
    int32_t getTokenStart() const { return tokenStart; }

  private:
    int32_t readChar() {
        ++readPos;
        // Once the text has ended, every further read sees the end again.
        return charStream->Eos() ? -1 : charStream->GetNext();
    }
    void unreadChar();
    // Appends to `text` the word units that follow, as long as they come straight from the
    // character stream and text stays below `limit` units.
    void takeWordRun(TokenText& text, int32_t limit);
    // Passes over the ASCII units that follow in the character stream's chunk and can start
    // no token (white space, zero, punctuation other than '_', '-' and '.').
    void skipSeparatorRun();

    int32_t readPos;
    int32_t tokenStart;
    vornix::util::FastCharStream* charStream;
};

}  // namespace standard
}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_STANDARD_STANDARDTOKENIZER_H
