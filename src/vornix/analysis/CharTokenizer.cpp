// The character-class tokenizers.
#include "vornix/analysis/CharTokenizer.h"

#include "vornix/analysis/FastCharClass.h"

namespace vornix {
namespace analysis {

// Cuts the reader's text into runs, taking units from the current chunk while the virtual hooks
// decide what joins a token and in what form. Position and chunk state persist between next calls,
// so a run may span chunks.
CharTokenizer::CharTokenizer(vornix::util::Reader* input_)
    : Tokenizer(input_), offset(0), bufferIndex(0), dataLen(0), ioBuffer(nullptr) {
    buffer[0] = 0;
}

bool CharTokenizer::next(Token* token) {
    if (input == nullptr) {
        return false;
    }
    int32_t start = offset;
    int32_t length = 0;
    while (true) {
        ++offset;
        if (bufferIndex >= dataLen) {
            dataLen = input->read(ioBuffer, ChunkSize);
            bufferIndex = 0;
        }
        if (dataLen <= 0) {
            dataLen = 0;
            // The end of the text: keep the count of consumed units exact.
            --offset;
            if (length == 0) {
                return false;
            }
            break;
        }
        TCHAR ch = ioBuffer[bufferIndex++];
        if (isTokenChar(ch)) {
            if (length == 0) {
                // offset already counts ch: in " ab", 'a' is read with offset 2, so start is 1 and
                // the end 3.
                start = offset - 1;
            }
            buffer[length++] = normalize(ch);
            // Leaves the last slot for the terminating zero. The next call resumes the run, so 300
            // letters give 255, then 45.
            if (length == MaxWordLength) {
                break;
            }
        } else if (length > 0) {
            break;
        }
    }
    buffer[length] = 0;
    token->set(buffer, start, start + length, Token::DefaultType);
    return true;
}

bool LetterTokenizer::isTokenChar(TCHAR ch) const {
    return isLetterFast(ch);
}

TCHAR LowerCaseTokenizer::normalize(TCHAR ch) const {
    return toLowerCharFast(ch);
}

bool WhitespaceTokenizer::isTokenChar(TCHAR ch) const {
    return !isSpaceFast(ch);
}

}  // namespace analysis
}  // namespace vornix
