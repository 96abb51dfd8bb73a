// The token stream handles: streams from analyzers, and tokenizers over a reader handle.
#ifndef VORNIX_HANDLES_HXTOKENSTREAM_H
#define VORNIX_HANDLES_HXTOKENSTREAM_H

#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxToken.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {
class TokenStream;
}  // namespace analysis
}  // namespace vornix

// The shared record of the token stream handles. `closeOnRelease`: the last owning
// record closes the core stream before releasing it (tokenizer handles).
class VORNIX_API HxTokenStreamPrivate : public HxSharedData {
  public:
    HxTokenStreamPrivate() : core(nullptr), deleteCore(true), closeOnRelease(false) {}
    HxTokenStreamPrivate(const HxTokenStreamPrivate& other);
    HxTokenStreamPrivate& operator=(const HxTokenStreamPrivate&) = delete;
    ~HxTokenStreamPrivate();

    vornix::analysis::TokenStream* core;
    bool deleteCore;
    bool closeOnRelease;
};

// A stream of tokens, made by HxAnalyzer::tokenStream or by a tokenizer handle. Copies
// share one core stream. The stream does not keep its reader alive: the host keeps the
// reader handle until it has finished with the stream. One thread at a time.
class VORNIX_API HxTokenStream {
  public:
    HxTokenStream(const HxTokenStream& other) = default;
    HxTokenStream& operator=(const HxTokenStream& other) = default;
    // Releases the core stream (without closing it first).
    virtual ~HxTokenStream();

    // Fills `token` with the next token; false at the end (and after close). A handle
    // without a core stream yields nothing. Reader failures arrive as KavrelError 1.
    bool next(HxToken& token);
    // Closes the core stream; closing twice is harmless.
    void close();

    vornix::analysis::TokenStream* coreStream() const { return priv->core; }

  protected:
    friend class HxAnalyzer;
    // A handle with no core stream, for the derived handles to fill.
    HxTokenStream();
    // A handle owning `core` (one reference).
    explicit HxTokenStream(vornix::analysis::TokenStream* core);

    HxSharedDataPointer<HxTokenStreamPrivate> priv;
};

// A token stream over a reader handle, of which it keeps a copy so the core reader lives
// as long as the tokenizer. Copies share one core tokenizer, which is closed once, when
// the last copy goes, and then released.
class VORNIX_API HxTokenizer : public HxTokenStream {
  public:
    explicit HxTokenizer(const HxReader& reader_);
    HxTokenizer(const HxTokenizer& other) = default;
    HxTokenizer& operator=(const HxTokenizer& other) = default;
    ~HxTokenizer() override;

  protected:
    HxReader reader;
};

#endif  // VORNIX_HANDLES_HXTOKENSTREAM_H
