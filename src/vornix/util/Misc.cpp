// Free text, number, hash, time and UTF-8 helpers.
#include "vornix/util/Misc.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <time.h>

#include "vornix/util/CharClass.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace util {

namespace {

// Converts between zero-terminated UTF-16 text, 8-bit text, numbers and UTF-8, and also joins,
// compares and hashes text and reads the clock. No state is kept between calls. Functions that
// return a raw pointer without being given an output array allocate with new[] and hand the array
// over; the others fill the caller's array or string. Both integer conversions check the radix
// before touching any text, so a bad one throws with nothing written. The two UTF-8 decoders share
// one routine that gathers the bits, and differ in how they fit a code point into units.
void checkRadix(int32_t radix) {
    if (radix < 2 || radix > 36) {
        throw KavrelError(ErrorIllegalArgument, "radix must be between 2 and 36");
    }
}

// Value of a digit unit in radix 36, or 36 and above for a non-digit.
uint32_t digitValue(TCHAR ch) {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'z') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'Z') {
        return ch - u'A' + 10;
    }
    // 99 lies above every radix checkRadix admits, so any other unit, the terminator included,
    // ends the digit loop of textToInteger.
    return 99;
}

}  // namespace

size_t textLength(const TCHAR* text) {
    const TCHAR* p = text;
    while (*p != 0) {
        ++p;
    }
    return static_cast<size_t>(p - text);
}

TCHAR* duplicateText(const TCHAR* text) {
    size_t n = textLength(text);
    TCHAR* copy = new TCHAR[n + 1];
    // Copying n + 1 units brings the terminator along; memcpy counts bytes, hence the sizeof.
    std::memcpy(copy, text, (n + 1) * sizeof(TCHAR));
    return copy;
}

char* duplicateNarrow(const char* text) {
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

TCHAR* joinText(const TCHAR* a, const TCHAR* b, const TCHAR* c, const TCHAR* d, const TCHAR* e,
                const TCHAR* f) {
    const TCHAR* parts[6] = {a, b, c, d, e, f};
    size_t lengths[6];
    size_t total = 0;
    for (int i = 0; i < 6; ++i) {
        // A null argument gets length 0, so the second pass skips it and never hands null to
        // memcpy. For "ab", null, "c" the lengths are 2, 0, 1 and four units are allocated.
        lengths[i] = parts[i] != nullptr ? textLength(parts[i]) : 0;
        total += lengths[i];
    }
    TCHAR* result = new TCHAR[total + 1];
    TCHAR* p = result;
    for (int i = 0; i < 6; ++i) {
        if (lengths[i] > 0) {
            std::memcpy(p, parts[i], lengths[i] * sizeof(TCHAR));
            p += lengths[i];
        }
    }
    *p = 0;
    return result;
}

std::u16string joinStrings(const std::u16string& a, const std::u16string& b,
                           const std::u16string& c, const std::u16string& d,
                           const std::u16string& e, const std::u16string& f) {
    std::u16string result;
    result.reserve(a.size() + b.size() + c.size() + d.size() + e.size() + f.size());
    result.append(a).append(b).append(c).append(d).append(e).append(f);
    return result;
}

int32_t textDifference(const TCHAR* a, int32_t lenA, const TCHAR* b, int32_t lenB) {
    int32_t n = lenA < lenB ? lenA : lenB;
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return i;
        }
    }
    // Reached when the common prefix is equal: "ab" against "abc" gives 2. A negative length skips
    // the loop and gives 0.
    return n < 0 ? 0 : n;
}

// The hashes wrap at 32 bits; unsigned arithmetic keeps that defined.
int32_t hashText(const TCHAR* text) {
    uint32_t h = 0;
    for (; *text != 0; ++text) {
        h = h * 31u + *text;
    }
    return static_cast<int32_t>(h);
}

int32_t hashTextN(const TCHAR* text, size_t n) {
    // hashUnits takes two units a step, since (h * 31 + x) * 31 + y equals h * 961 + x * 31 + y.
    // The result therefore matches hashText when no terminator lies within the n units.
    return static_cast<int32_t>(hashUnits(text, n));
}

int32_t hashString(const std::u16string& s) {
    return hashTextN(s.data(), s.size());
}

int32_t hashNarrow(const char* text) {
    uint32_t h = 0;
    for (; *text != 0; ++text) {
        // The cast to signed char fixes the sign whatever the platform's plain char is. Byte 0xE9
        // enters as -23, so it hashes differently here than its widened unit 0xFFE9 does in
        // hashText.
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
    }
    return static_cast<int32_t>(h);
}

std::u16string segmentFileName(const std::u16string& segment, const std::u16string& extension,
                               int32_t n) {
    std::u16string result;
    segmentFileName(result, segment, extension, n);
    return result;
}

void segmentFileName(std::u16string& into, const std::u16string& segment,
                     const std::u16string& extension, int32_t n) {
    // The old contents are replaced before `extension` is read, so `into` must not be the same
    // object as `extension`.
    into.assign(segment);
    into.append(extension);
    // Only -1 means "no number"; any other negative value is written with its sign.
    if (n != -1) {
        TCHAR digits[IntegerTextSize];
        into.append(integerToText(n, digits, 10));
    }
}

int64_t nowMillis() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The seconds are widened to 64 bits before the multiplication, so a narrow time_t cannot
    // overflow. The clock is the settable wall clock, so a later call may return a smaller value.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMillis(int64_t ms) {
    if (ms <= 0) {
        return;
    }
    struct timespec request;
    request.tv_sec = static_cast<time_t>(ms / 1000);
    // Splitting off whole seconds keeps tv_nsec below one billion, as nanosleep requires: 1500 ms
    // becomes 1 s and 500000000 ns.
    request.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    struct timespec remaining;
    // A signal can end the sleep early; the loop then sleeps for the rest only. Any other failure
    // ends the wait.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining;
    }
}

char* narrowText(const TCHAR* text) {
    size_t n = textLength(text);
    char* result = new char[n + 1];
    for (size_t i = 0; i < n; ++i) {
        // The high byte is dropped, so U+0141 becomes "A" (0x41), and a unit such as U+0100
        // becomes a zero byte that ends the result early for C string functions.
        result[i] = static_cast<char>(text[i] & 0xFF);
    }
    result[n] = 0;
    return result;
}

char* narrowText(const TCHAR* text, char* out, size_t outSize) {
    size_t i = 0;
    // The bound is tested first, so text[outSize] is never read.
    for (; i < outSize && text[i] != 0; ++i) {
        out[i] = static_cast<char>(text[i] & 0xFF);
    }
    // A text of outSize or more units fills the array and leaves no terminator: "abc" with outSize
    // 3 writes just the three letters.
    if (i < outSize) {
        out[i] = 0;
    }
    return out;
}

TCHAR* widenText(const char* text) {
    size_t n = std::strlen(text);
    TCHAR* result = new TCHAR[n + 1];
    widenText(text, result, n + 1);
    return result;
}

TCHAR* widenText(const char* text, TCHAR* out, size_t outSize) {
    size_t i = 0;
    for (; i < outSize && text[i] != 0; ++i) {
        // Going through signed char makes the sign extension independent of the platform: 0xE9
        // becomes 0xFFE9. narrowText keeps the low byte and so restores the original.
        out[i] = static_cast<TCHAR>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    }
    if (i < outSize) {
        out[i] = 0;
    }
    return out;
}

TCHAR* integerToText(int64_t value, TCHAR* text, int32_t radix) {
    checkRadix(radix);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    bool negative = radix == 10 && value < 0;
    // Negating in unsigned arithmetic is defined for INT64_MIN as well.
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (negative) {
        magnitude = 0 - magnitude;
    }
    // Radix 2 is the longest case, one digit for each of the 64 bits; the sign and terminator go
    // straight to `text`.
    TCHAR reversed[64];
    int n = 0;
    // The body runs at least once so that 0 gives "0". Digits come out least significant first:
    // -42 in radix 10 leaves "24" here, and the copy below writes "-42".
    do {
        reversed[n++] = static_cast<TCHAR>(digits[magnitude % static_cast<uint64_t>(radix)]);
        magnitude /= static_cast<uint64_t>(radix);
    } while (magnitude != 0);
    TCHAR* p = text;
    if (negative) {
        *p++ = u'-';
    }
    while (n > 0) {
        *p++ = reversed[--n];
    }
    *p = 0;
    return text;
}

int64_t textToInteger(const TCHAR* text, const TCHAR** end, int32_t radix) {
    checkRadix(radix);
    const TCHAR* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    // The negative range reaches one further, to 2^63, so INT64_MIN parses exactly instead of
    // counting as overflow.
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    bool overflow = false;
    const TCHAR* digitsStart = p;
    for (uint32_t d; (d = digitValue(*p)) < static_cast<uint32_t>(radix); ++p) {
        // Digits after an overflow are still consumed, so `*end` lands behind the whole number.
        if (overflow) {
            continue;
        }
        // Tests before multiplying, so the product cannot wrap. In radix 10 with a positive limit,
        // magnitude 922337203685477580 accepts a next digit 7, as the quotient is the same number,
        // but rejects 8, where the quotient drops by one.
        if (magnitude > (limit - d) / static_cast<uint64_t>(radix)) {
            overflow = true;
        } else {
            magnitude = magnitude * static_cast<uint64_t>(radix) + d;
        }
    }
    // Without a digit, `*end` goes back to the very start, before any skipped space or sign.
    if (p == digitsStart) {
        if (end != nullptr) {
            *end = text;
        }
        return 0;
    }
    if (end != nullptr) {
        *end = p;
    }
    if (overflow) {
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    // Negating while unsigned lets a magnitude of 2^63 become INT64_MIN without signed overflow.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double textToDouble(const TCHAR* text, const TCHAR** end) {
    // Recognise the accepted form first, then convert the narrowed span.
    const TCHAR* p = text;
    // Unlike textToInteger, leading white space is not skipped and counts as no number.
    if (*p == u'+' || *p == u'-') {
        ++p;
    }
    size_t mantissaDigits = 0;
    while (*p >= u'0' && *p <= u'9') {
        ++p;
        ++mantissaDigits;
    }
    if (*p == u'.') {
        const TCHAR* q = p + 1;
        size_t fractionDigits = 0;
        while (*q >= u'0' && *q <= u'9') {
            ++q;
            ++fractionDigits;
        }
        // The point is consumed only with a digit on at least one side: "5." and ".5" pass, a lone
        // "." does not.
        if (mantissaDigits > 0 || fractionDigits > 0) {
            p = q;
            mantissaDigits += fractionDigits;
        }
    }
    if (mantissaDigits == 0) {
        if (end != nullptr) {
            *end = text;
        }
        return 0.0;
    }
    if (*p == u'e' || *p == u'E') {
        const TCHAR* q = p + 1;
        if (*q == u'+' || *q == u'-') {
            ++q;
        }
        // The exponent is taken only if a digit follows; for "2e+" parsing stops before the "e"
        // and the value is 2.
        if (*q >= u'0' && *q <= u'9') {
            while (*q >= u'0' && *q <= u'9') {
                ++q;
            }
            p = q;
        }
    }
    if (end != nullptr) {
        *end = p;
    }
    std::string span;
    span.reserve(static_cast<size_t>(p - text));
    const TCHAR* start = text;
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is removed here and applied to the result at
    // the end.
    if (*start == u'+' || *start == u'-') {
        negative = *start == u'-';
        ++start;
    }
    for (const TCHAR* q = start; q < p; ++q) {
        span.push_back(static_cast<char>(*q));
    }
    double value = 0.0;
    auto result =
        std::from_chars(span.data(), span.data() + span.size(), value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same error and leaves `value` unchanged,
    // so the text must tell which it was.
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range: decide between overflow and underflow by the exponent's size.
        size_t ePos = span.find_first_of("eE");
        long exponent = 0;
        if (ePos != std::string::npos) {
            const char* e = span.c_str() + ePos + 1;
            bool eNegative = *e == '-';
            if (*e == '+' || *e == '-') {
                ++e;
            }
            // The bound stops the accumulation at six significant digits, which keeps `exponent`
            // from overflowing on a long digit string.
            for (; *e >= '0' && *e <= '9' && exponent < 100000; ++e) {
                exponent = exponent * 10 + (*e - '0');
            }
            if (eNegative) {
                exponent = -exponent;
            }
        }
        // Decimal exponent of the first significant digit ("123" gives 2, "0.001" -3).
        size_t dot = span.find('.');
        size_t integerDigits = dot != std::string::npos ? dot : std::min(ePos, span.size());
        size_t firstNonZero = span.find_first_not_of("0.");
        long lead = firstNonZero < integerDigits
                        ? static_cast<long>(integerDigits - firstNonZero) - 1
                        : -static_cast<long>(firstNonZero - integerDigits);
        // The range error arises only far from 1, so the sign of the sum decides: "1e400" gives 0
        // + 400 and infinity, "0.001e-400" gives -3 - 400 and zero.
        bool big = lead + exponent > 0;
        value = big ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

int32_t utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    if ((lead & 0xFC) == 0xF8) {
        return 5;
    }
    if ((lead & 0xFE) == 0xFC) {
        return 6;
    }
    // Left over are the continuation bytes 0x80 to 0xBF, and 0xFE and 0xFF.
    return -1;
}

namespace {

// Decodes the code point of one sequence; returns its length, 0 for a bad lead byte.
// `*broken` is set when a following byte is not a continuation byte.
int32_t decodeCodePoint(const uint8_t* bytes, uint32_t* codePoint, bool* broken) {
    int32_t length = utf8SequenceLength(bytes[0]);
    if (length <= 0) {
        return 0;
    }
    // Indexed by sequence length; each mask keeps the payload bits of the lead byte. Entry 0 is
    // never used, since such lengths returned above.
    static const uint8_t leadMasks[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t value = bytes[0] & leadMasks[length];
    *broken = false;
    for (int32_t i = 1; i < length; ++i) {
        // Each byte is checked before the next is read, so a zero terminator stops the loop.
        if ((bytes[i] & 0xC0) != 0x80) {
            *broken = true;
            break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    *codePoint = value;
    return length;
}

}  // namespace

int32_t utf8DecodeOne(TCHAR* out, const uint8_t* bytes) {
    uint32_t codePoint = 0;
    bool broken = false;
    int32_t length = decodeCodePoint(bytes, &codePoint, &broken);
    if (length == 0) {
        return 0;
    }
    *out =
        broken || codePoint > 0xFFFF ? static_cast<TCHAR>(0xFFFF) : static_cast<TCHAR>(codePoint);
    return length;
}

int32_t utf8DecodeOne(TCHAR* out, int32_t* unitCount, const uint8_t* bytes) {
    uint32_t codePoint = 0;
    bool broken = false;
    int32_t length = decodeCodePoint(bytes, &codePoint, &broken);
    if (length == 0) {
        *unitCount = 0;
        return 0;
    }
    // `broken` must be tested along with the range, because the code point then holds only the
    // bits gathered so far.
    if (broken || codePoint > 0x10FFFF) {
        out[0] = static_cast<TCHAR>(0xFFFF);
        *unitCount = 1;
    } else if (codePoint > 0xFFFF) {
        // The 20-bit offset is split into two halves of ten bits: U+1F600 has offset 0xF600 and
        // becomes 0xD83D, 0xDE00.
        uint32_t offset = codePoint - 0x10000;
        out[0] = static_cast<TCHAR>(0xD800 + (offset >> 10));
        out[1] = static_cast<TCHAR>(0xDC00 + (offset & 0x3FF));
        *unitCount = 2;
    } else {
        out[0] = static_cast<TCHAR>(codePoint);
        *unitCount = 1;
    }
    return length;
}

}  // namespace util
}  // namespace vornix
