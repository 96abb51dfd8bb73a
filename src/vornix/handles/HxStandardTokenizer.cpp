// The standard tokenizer handle.
#include "vornix/handles/HxStandardTokenizer.h"

#include <string>

#include "vornix/analysis/Token.h"
#include "vornix/analysis/standard/StandardTokenizer.h"

using vornix::analysis::Token;
using vornix::analysis::standard::StandardTokenizer;
using vornix::analysis::standard::TokenText;

namespace {

// Offers three scanning steps of the core tokenizer on handle types. The constructor creates a
// core tokenizer only if the reader handle has a core reader. Each public read method passes its
// step as a member-function pointer to continueText, which does the shared work: check for a core,
// save the token's text, run the step, put the text back.
typedef bool (StandardTokenizer::*ReadFunction)(TokenText&, Token*);

// Runs `read` on a growable copy of `text`, keeping the token's text as it was.
bool continueText(vornix::analysis::TokenStream* core, ReadFunction read, const HxString& text,
                  HxToken& token) {
    // The downcast relies on the constructor storing nothing but a StandardTokenizer in the core;
    // a null core stays null through the cast and is caught below.
    StandardTokenizer* tokenizer = static_cast<StandardTokenizer*>(core);
    if (tokenizer == nullptr) {
        return false;
    }
    Token* coreToken = token.coreToken();
    // A real copy taken before the read, since the step works on this same token and may replace
    // its text. The explicit length keeps any zero units.
    std::u16string kept(coreToken->termText(), static_cast<size_t>(coreToken->termTextLength()));
    TokenText continued(text.data(), static_cast<int32_t>(text.size()));
    bool result = (tokenizer->*read)(continued, coreToken);
    // Restored whether the step succeeded or not, so `result` tells only about the scan.
    coreToken->setTermText(kept.c_str(), static_cast<int32_t>(kept.size()));
    return result;
}

}  // namespace

HxStandardTokenizer::HxStandardTokenizer(const HxReader& reader_) : HxTokenizer(reader_) {
    vornix::util::Reader* coreReader = reader.coreReader();
    if (coreReader != nullptr) {
        priv->core = new StandardTokenizer(coreReader);
    }
}

bool HxStandardTokenizer::readApostrophe(const HxString& text, HxToken& token) {
    return continueText(priv->core, &StandardTokenizer::readApostrophe, text, token);
}

bool HxStandardTokenizer::readAt(const HxString& text, HxToken& token) {
    return continueText(priv->core, &StandardTokenizer::readAt, text, token);
}

bool HxStandardTokenizer::readCompany(const HxString& text, HxToken& token) {
    return continueText(priv->core, &StandardTokenizer::readCompany, text, token);
}
