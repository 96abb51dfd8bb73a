// A token: a term's text with its offsets in the source, a type name and a position step.
#ifndef VORNIX_ANALYSIS_TOKEN_H
#define VORNIX_ANALYSIS_TOKEN_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {

// One token of a token stream. The token owns its text buffer, which grows to exactly the
// size asked for and never shrinks, so one token reused across next() calls allocates only
// while its buffer grows. The type name is a pointer the token does not own. Offsets count
// UTF-16 code units from the start of the stream. One thread at a time.
class VORNIX_API Token : public vornix::debug::VornixBase {
  public:
    // The type of tokens that name no other: "word".
    static const TCHAR* const DefaultType;

    // An empty token: no buffer (its text reads as empty), offsets 0, type "word",
    // increment 1.
    Token();
    // A token holding a copy of `text`, with increment 1. `type` must outlive the token.
    Token(const TCHAR* text, int32_t start, int32_t end, const TCHAR* type = DefaultType);
    ~Token() override;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // Sets offsets and type, resets the increment to 1 and copies `text`.
    void set(const TCHAR* text, int32_t start, int32_t end, const TCHAR* type = DefaultType);
    // Copies `text` and its terminator into the buffer, growing it when needed.
    void setTermText(const TCHAR* text);
    // Copies `length` units of `text` and adds a terminator.
    void setTermText(const TCHAR* text, int32_t length);
    // The text; the empty text while the token has no buffer.
    const TCHAR* termText() const { return textBuffer != nullptr ? textBuffer : emptyText(); }
    // The writable buffer (null until it first grows), for tokenizers that build the text
    // in place. After writing, terminate the text and call resetTermTextLength().
    TCHAR* termTextBuffer() { return textBuffer; }
    // The length of the text, recomputed from the terminator when it was reset.
    int32_t termTextLength() { return termTextLen >= 0 ? termTextLen : countTermText(); }
    // Marks the length as unknown: the next termTextLength() counts up to the terminator.
    void resetTermTextLength() { termTextLen = -1; }
    // Records the length of a text written into the buffer directly. Requires: the buffer
    // holds `length` units followed by a terminator.
    void setTermTextLength(int32_t length) { termTextLen = length; }
    // Grows the buffer to exactly n units (keeping its content) when it is smaller.
    void growBuffer(uint32_t n) {
        if (bufferSize < n) {
            grow(n);
        }
    }
    uint32_t bufferLength() const { return bufferSize; }

    int32_t startOffset() const { return startPos; }
    void setStartOffset(int32_t value) { startPos = value; }
    int32_t endOffset() const { return endPos; }
    void setEndOffset(int32_t value) { endPos = value; }
    const TCHAR* type() const { return typeName; }
    // Stores the pointer; the caller keeps the name alive while the token uses it.
    void setType(const TCHAR* name) { typeName = name; }
    int32_t positionIncrement() const { return posIncr; }
    // Throws KavrelError 4 "positionIncrement must be >= 0" for a negative value and
    // leaves the token unchanged.
    void setPositionIncrement(int32_t value) {
        if (value < 0) {
            throwNegativeIncrement();
        }
        posIncr = value;
    }

    // "(text,start,end)" with ",type=T" when the type is not "word" and ",posIncr=N" when
    // the increment is not 1. Caller frees with delete[].
    TCHAR* toString() const;

  private:
    static const TCHAR* emptyText();
    void grow(uint32_t n);
    [[noreturn]] static void throwNegativeIncrement();
    // Counts the text up to its terminator and records the length.
    int32_t countTermText();

    int32_t startPos;
    int32_t endPos;
    const TCHAR* typeName;
    int32_t posIncr;
    TCHAR* textBuffer;
    uint32_t bufferSize;
    int32_t termTextLen;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_TOKEN_H
