// The whole-input tokenizer.
#include "vornix/analysis/KeywordTokenizer.h"

#include <cstring>

namespace vornix {
namespace analysis {

// Gathers what the reader delivers, chunk by chunk, into the token's own buffer and returns it as
// one token; a read of zero or less ends the input. The done flag is set before reading, so a
// second call returns false and leaves the token alone.
bool KeywordTokenizer::next(Token* token) {
    if (done || input == nullptr) {
        return false;
    }
    done = true;
    uint32_t length = 0;
    // Guarantees a buffer for the terminator even when the input is empty.
    token->growBuffer(1);
    while (true) {
        const TCHAR* chunk = nullptr;
        int32_t got = input->read(chunk, ChunkSize);
        if (got <= 0) {
            break;
        }
        uint32_t needed = length + static_cast<uint32_t>(got) + 1;
        // With a one-unit buffer, reads of 256 and 44 units grow it to 257, then 514.
        if (token->bufferLength() < needed) {
            uint32_t doubled = token->bufferLength() * 2;
            token->growBuffer(doubled > needed ? doubled : needed);
        }
        std::memcpy(token->termTextBuffer() + length, chunk,
                    static_cast<size_t>(got) * sizeof(TCHAR));
        length += static_cast<uint32_t>(got);
    }
    token->termTextBuffer()[length] = 0;
    token->setTermTextLength(static_cast<int32_t>(length));
    token->setStartOffset(0);
    token->setEndOffset(static_cast<int32_t>(length));
    token->setType(Token::DefaultType);
    token->setPositionIncrement(1);
    return true;
}

}  // namespace analysis
}  // namespace vornix
