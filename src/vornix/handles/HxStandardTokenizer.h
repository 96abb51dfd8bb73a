// The handle of the standard tokenizer.
#ifndef VORNIX_HANDLES_HXSTANDARDTOKENIZER_H
#define VORNIX_HANDLES_HXSTANDARDTOKENIZER_H

#include "vornix/handles/HxString.h"
#include "vornix/handles/HxToken.h"
#include "vornix/handles/HxTokenStream.h"
#include "vornix/util/Export.h"

// A core StandardTokenizer over the reader handle's core reader (none when the reader has
// no core: the stream then yields nothing).
class VORNIX_API HxStandardTokenizer : public HxTokenizer {
  public:
    explicit HxStandardTokenizer(const HxReader& reader_);

    // Continue `text` (ending with the apostrophe, "@" or "&" the scan stopped at) from the
    // tokenizer's current position, consuming its input. The token gets the offsets and
    // type of the result; its text is left as it was. False without a core tokenizer.
    bool readApostrophe(const HxString& text, HxToken& token);
    bool readAt(const HxString& text, HxToken& token);
    bool readCompany(const HxString& text, HxToken& token);
};

#endif  // VORNIX_HANDLES_HXSTANDARDTOKENIZER_H
