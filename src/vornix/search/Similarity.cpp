// The norm byte encoding, its decoding table and the default instance.
#include "vornix/search/Similarity.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vornix/search/DefaultSimilarity.h"

namespace vornix {
namespace search {

namespace {

std::atomic<Similarity*> defaultInstance{nullptr};

uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

uint8_t Similarity::packNorm(double value) {
    if (std::isnan(value)) {
        // The canonical not-a-number pattern 0x7fc00000 has an exponent far above 31.
        return 255;
    }
    if (value <= 0.0) {
        return 0;
    }
    uint32_t bits = floatBits(static_cast<float>(value));
    int32_t mantissa = static_cast<int32_t>((bits & 0xffffffu) >> 21);
    int32_t exponent = static_cast<int32_t>((bits >> 24) & 0x7fu) - 48;
    if (exponent > 31) {
        exponent = 31;
        mantissa = 7;
    }
    if (exponent < 0) {
        exponent = 0;
        mantissa = 1;
    }
    return static_cast<uint8_t>((exponent << 3) | mantissa);
}

double Similarity::unpackNorm(uint8_t byte) {
    if (byte == 0) {
        return 0.0;
    }
    uint32_t exponent = (static_cast<uint32_t>(byte) >> 3) & 31u;
    uint32_t mantissa = static_cast<uint32_t>(byte) & 7u;
    return static_cast<double>(bitsToFloat(((exponent + 48u) << 24) | (mantissa << 21)));
}

const double* Similarity::normTable() {
    // Built once, by the first caller; threads arriving meanwhile wait for it, so no two
    // threads ever write the table.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int32_t i = 0; i < 256; ++i) {
            values[static_cast<size_t>(i)] = unpackNorm(static_cast<uint8_t>(i));
        }
        return values;
    }();
    return table.data();
}

double Similarity::normValue(uint8_t byte) {
    return normTable()[byte];
}

Similarity* Similarity::defaultSimilarity() {
    Similarity* current = defaultInstance.load(std::memory_order_acquire);
    if (current == nullptr) {
        Similarity* made = new DefaultSimilarity();
        if (defaultInstance.compare_exchange_strong(current, made, std::memory_order_acq_rel)) {
            current = made;
        } else {
            // Another thread stored one first; keep that one.
            delete made;
        }
    }
    return current;
}

void Similarity::setDefaultSimilarity(Similarity* similarity) {
    defaultInstance.store(similarity, std::memory_order_release);
}

}  // namespace search
}  // namespace vornix
