// String conversions of the handle layer.
#include "vornix/handles/HxString.h"

#include <cstdint>
#include <cstring>

namespace {

const char16_t Replacement = 0xFFFD;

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

// Decodes UTF-8 into UTF-16 code units handed to put, one sequence at a time; a malformed
// sequence becomes the replacement character. Never more units than bytes.
template <class Put>
void decodeUtf8(std::string_view utf8, Put&& put) {
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        // ASCII, the bulk of most texts, eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, utf8.data() + i, sizeof(word));
            if ((word & 0x8080808080808080ull) != 0) {
                break;
            }
            for (size_t k = 0; k < 8; ++k) {
                put(static_cast<char16_t>(static_cast<unsigned char>(utf8[i + k])));
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            put(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        int length = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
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
            put(Replacement);
            ++i;
            continue;
        }
        int got = 1;
        while (got < length && i + got < n &&
               (static_cast<unsigned char>(utf8[i + got]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + got]) & 0x3F);
            ++got;
        }
        if (got < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            put(Replacement);
            i += static_cast<size_t>(got);
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(length);
    }
}

}  // namespace

HxString hxFromUtf8(std::string_view utf8) {
    HxString out;
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&](char16_t unit) { out += unit; });
    return out;
}

size_t hxUtf8ToText(std::string_view utf8, TCHAR* out) {
    size_t length = 0;
    decodeUtf8(utf8, [&](char16_t unit) { out[length++] = unit; });
    return length;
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
    HxString out = fromTcharArray(static_cast<const TCHAR*>(text));
    if (freeText) {
        delete[] text;
    }
    return out;
}
