// Token streams: the tokenizers that read characters and the filters that transform tokens.
#ifndef VORNIX_ANALYSIS_TOKENSTREAM_H
#define VORNIX_ANALYSIS_TOKENSTREAM_H

#include "vornix/analysis/Token.h"
#include "vornix/util/Export.h"
#include "vornix/util/Reader.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {

// A sequence of tokens. The consumer calls next() until it returns false (or stops early),
// then close(), then releases the stream. One thread at a time.
class VORNIX_API TokenStream : public vornix::debug::VornixBase {
  public:
    ~TokenStream() override = default;
    // Fills `token` (text, offsets, type, increment) with the next token and returns true;
    // returns false at the end, and again on every later call. Reader failures propagate
    // (KavrelError 1).
    virtual bool next(Token* token) = 0;
    // Releases what the stream holds. Closing twice is harmless.
    virtual void close() = 0;
};

// A token stream that reads its text from a Reader it does not own.
class VORNIX_API Tokenizer : public TokenStream {
  public:
    Tokenizer() : input(nullptr) {}
    explicit Tokenizer(vornix::util::Reader* input_) : input(input_) {}
    ~Tokenizer() override = default;
    // Forgets the reader without closing or deleting it; next() then returns false.
    void close() override { input = nullptr; }

  protected:
    vornix::util::Reader* input;
};

// A token stream over another stream, which it releases on close when `deleteInput` is set.
class VORNIX_API TokenFilter : public TokenStream {
  public:
    TokenFilter(TokenStream* input_, bool deleteInput_)
        : input(input_), deleteInput(deleteInput_) {}
    // Closes (and, when owned, releases) the input.
    ~TokenFilter() override;
    // Closes the input, releases it when owned, and forgets it; a second close does nothing.
    void close() override;

  protected:
    TokenStream* input;
    bool deleteInput;
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_TOKENSTREAM_H
