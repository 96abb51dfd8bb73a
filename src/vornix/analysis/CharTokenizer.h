// Tokenizers that cut text into maximal runs of token characters.
#ifndef VORNIX_ANALYSIS_CHARTOKENIZER_H
#define VORNIX_ANALYSIS_CHARTOKENIZER_H

#include <cstdint>

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {

// Reads its reader in chunks of up to 1024 code units and yields each maximal run of
// characters for which isTokenChar holds, passed through normalize, as a "word" token.
// A run longer than 255 units comes out as consecutive tokens of at most 255 units.
// Tokenizing allocates nothing beyond the growth of the caller's token buffer.
class VORNIX_API CharTokenizer : public Tokenizer {
  public:
    explicit CharTokenizer(vornix::util::Reader* input_);
    bool next(Token* token) override;

  protected:
    virtual bool isTokenChar(TCHAR ch) const = 0;
    virtual TCHAR normalize(TCHAR ch) const { return ch; }

  private:
    static const int32_t MaxWordLength = 255;
    static const int32_t ChunkSize = 1024;

    int32_t offset;
    int32_t bufferIndex;
    int32_t dataLen;
    const TCHAR* ioBuffer;
    TCHAR buffer[MaxWordLength + 1];
};

// Tokens are runs of letters.
class VORNIX_API LetterTokenizer : public CharTokenizer {
  public:
    explicit LetterTokenizer(vornix::util::Reader* input_) : CharTokenizer(input_) {}

  protected:
    bool isTokenChar(TCHAR ch) const override;
};

// Tokens are runs of letters, lowercased.
class VORNIX_API LowerCaseTokenizer : public LetterTokenizer {
  public:
    explicit LowerCaseTokenizer(vornix::util::Reader* input_) : LetterTokenizer(input_) {}

  protected:
    TCHAR normalize(TCHAR ch) const override;
};

// Tokens are runs of characters other than white space.
class VORNIX_API WhitespaceTokenizer : public CharTokenizer {
  public:
    explicit WhitespaceTokenizer(vornix::util::Reader* input_) : CharTokenizer(input_) {}

  protected:
    bool isTokenChar(TCHAR ch) const override;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_CHARTOKENIZER_H
