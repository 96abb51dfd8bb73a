// String conversions of the handle layer.
#include "vornix/handles/HxString.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Converts between UTF-8, handle strings and zero-terminated core arrays. All UTF-8 input goes
// through decodeUtf8, and its callers differ only in who supplies the buffer and whether a
// terminator is added; UTF-8 output is built by hxToUtf8 one code point at a time. Bad input in
// either direction is replaced and not reported, so callers get no error to check. The array
// functions copy code units without validating them, and reading an array back stops at its first
// zero.
const char16_t Replacement = 0xFFFD;

// Does not check `cp`: the caller must have ruled out surrogates and values above 0x10FFFF. The
// top bits go into the lead byte and six bits into each following one, so U+20AC becomes E2 82 AC.
void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace {

// Decodes UTF-8 into UTF-16 code units at `out`, which has room for one unit per byte (never
// more units than bytes); a malformed sequence becomes the replacement character. Returns
// the units written.
size_t decodeUtf8(std::string_view utf8, char16_t* out) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        // ASCII, the bulk of most texts, sixteen bytes at a time.
        while (i + 16 <= n) {
#ifdef __SSE2__
            // All sixteen are widened (out has room: never more units than bytes), and those
            // before the first byte that is not ASCII are kept.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8),
                             _mm_unpackhi_epi8(bytes, zero));
            // Bit k of the mask is the top bit of byte k, so the lowest set bit counts the ASCII
            // bytes in front. A mask of 0x0020 advances both positions by 5; the units stored
            // beyond that are overwritten later or lie past the returned count.
            const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
            if (high != 0) {
                const size_t ascii = static_cast<size_t>(__builtin_ctz(high));
                i += ascii;
                o += ascii;
                break;
            }
#else
            uint64_t low;
            uint64_t high;
            std::memcpy(&low, in + i, sizeof(low));
            std::memcpy(&high, in + i + 8, sizeof(high));
            if (((low | high) & 0x8080808080808080ull) != 0) {
                break;
            }
            for (size_t k = 0; k < 16; ++k) {
                out[o + k] = static_cast<char16_t>(in[i + k]);
            }
#endif
            i += 16;
            o += 16;
        }
        // A text whose last block of sixteen is all ASCII leaves the loop above with i == n, and
        // reading in[i] would then run past the end.
        if (i >= n) {
            break;
        }
        // A sequence other than ASCII within the next sixteen bytes (or the last few bytes):
        // one unit at a time up to it.
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            out[o++] = static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int length = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
        // The lead byte gives the length and the first payload bits. `minimum` is the smallest
        // value that needs that length, used below to reject overlong forms.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            out[o++] = Replacement;
            ++i;
            continue;
        }
        int got = 1;
        // Stops at the first byte that is not a continuation, so that byte is decoded on its own:
        // E2 82 41 gives one U+FFFD and then "A".
        while (got < length && i + got < n && (in[i + got] & 0xC0) == 0x80) {
            cp = (cp << 6) | (in[i + got] & 0x3F);
            ++got;
        }
        // One replacement stands for all the bytes consumed. C0 80 decodes to 0, below the minimum
        // 0x80, and ED A0 80 to the surrogate 0xD800; each yields a single U+FFFD.
        if (got < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[o++] = Replacement;
            i += static_cast<size_t>(got);
            continue;
        }
        // U+1F600 leaves 0xF600, which splits into D83D and DE00: two units from four bytes,
        // within the room of one unit per byte.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(length);
    }
    return o;
}

}  // namespace

HxString hxFromUtf8(std::string_view utf8) {
    // Sized for the worst case of one unit per byte, then cut to the units written.
    HxString out(utf8.size(), u'\0');
    out.resize(decodeUtf8(utf8, out.data()));
    return out;
}

size_t hxUtf8ToText(std::string_view utf8, TCHAR* out) {
    return decodeUtf8(utf8, out);
}

TCHAR* hxNewTextFromUtf8(std::string_view utf8) {
    TCHAR* text = new TCHAR[utf8.size() + 1];
    text[hxUtf8ToText(utf8, text)] = 0;
    return text;
}

std::string hxToUtf8(const HxString& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra ++i skips the low
        // half. The bound check keeps a high surrogate at the very end from looking past the text.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendCodePoint(out, Replacement);
        } else {
            appendCodePoint(out, unit);
        }
    }
    return out;
}

TCHAR* toTcharArray(const HxString& text) {
    TCHAR* out = new TCHAR[text.size() + 1];
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size() * sizeof(TCHAR));
    }
    out[text.size()] = 0;
    return out;
}

HxString fromTcharArray(const TCHAR* text) {
    return text == nullptr ? HxString() : HxString(text);
}

HxString fromTcharArray(TCHAR* text, bool freeText) {
    // The cast selects the one-argument overload, which copies the text before it is freed.
    HxString out = fromTcharArray(static_cast<const TCHAR*>(text));
    if (freeText) {
        delete[] text;
    }
    return out;
}
