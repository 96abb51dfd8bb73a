// The Snowball stem filter over the system's stemmer library.
#include "vornix/analysis/SnowballFilter.h"

#include <libstemmer.h>

#include "vornix/analysis/Token.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace analysis {

namespace {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
void toUtf8(const TCHAR* text, int32_t length, std::string& out) {
    out.clear();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        // The bound on i + 1 keeps a high surrogate at the end of the text from reading past it;
        // such a unit falls to the next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

// UTF-8 (as the stemmer writes it) to UTF-16; a malformed sequence becomes U+FFFD.
void toUtf16(const unsigned char* bytes, int32_t length, std::u16string& out) {
    out.clear();
    int32_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        int32_t extra = 0;
        uint32_t c = lead;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else if (lead >= 0x80) {
            // A continuation byte or a lead of 0xF8 and up cannot start a sequence; -1 marks it
            // invalid.
            extra = -1;
        }
        // The whole sequence must lie within length before the loop reads its continuation bytes.
        bool valid = extra >= 0 && i + extra < length;
        for (int32_t k = 1; valid && k <= extra; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        if (!valid) {
            out += char16_t(0xFFFD);
            // Only the lead is skipped, so decoding resumes at the very next byte: C3 41 gives
            // U+FFFD and then "A", without losing the letter.
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
}

}  // namespace

// The base starts with no input and no ownership, so when the constructor throws, the base
// destructor leaves the caller's stream alone. The real input is set only once the stemmer exists.
SnowballFilter::SnowballFilter(TokenStream* input_, bool deleteInput_, const std::string& language)
    : TokenFilter(nullptr, false), stemmer(sb_stemmer_new(language.c_str(), "UTF_8")) {
    if (stemmer == nullptr) {
        const std::string message = "no Snowball stemmer for language: " + language;
        throw KavrelError(ErrorIllegalArgument, message.c_str());
    }
    input = input_;
    deleteInput = deleteInput_;
}

SnowballFilter::~SnowballFilter() {
    sb_stemmer_delete(stemmer);
}

// Pulls one token from the input, converts its text to UTF-8 for the stemmer, and writes the stem
// back as UTF-16. The two string members serve as scratch space reused from token to token.
bool SnowballFilter::next(Token* token) {
    if (input == nullptr || !input->next(token)) {
        return false;
    }
    toUtf8(token->termText(), token->termTextLength(), utf8);
    const sb_symbol* stem = sb_stemmer_stem(
        stemmer, reinterpret_cast<const sb_symbol*>(utf8.data()), static_cast<int>(utf8.size()));
    if (stem == nullptr) {
        // Out of memory in the stemmer: the word goes unstemmed.
        return true;
    }
    // The stem belongs to the stemmer and is overwritten by its next call, so it is converted at
    // once. It has no promised terminator here; its size comes from sb_stemmer_length, which
    // counts bytes.
    toUtf16(stem, sb_stemmer_length(stemmer), stemmed);
    token->setTermText(stemmed.c_str(), static_cast<int32_t>(stemmed.size()));
    return true;
}

std::vector<std::string> SnowballFilter::languages() {
    std::vector<std::string> names;
    // The library's list ends with a null entry and stays the library's property, so the names are
    // copied and nothing is freed.
    for (const char** name = sb_stemmer_list(); *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    return names;
}

}  // namespace analysis
}  // namespace vornix
