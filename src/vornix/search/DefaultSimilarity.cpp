// The default scoring factors.
#include "vornix/search/DefaultSimilarity.h"

#include <cmath>

namespace vornix {
namespace search {

// Computes each factor of the score from its arguments alone, so calls need no order; where a zero
// count or sum would be the divisor, lengthFactor(), queryNorm() and coord() return 0.0 instead.
double DefaultSimilarity::idf(int32_t docFreq, int32_t numDocs) {
    // docFreq + 1 is formed in integers, as the stored scores were computed.
    int32_t denominator = static_cast<int32_t>(static_cast<uint32_t>(docFreq) + 1u);
    return std::log(static_cast<double>(numDocs) / static_cast<double>(denominator)) + 1.0;
}

double DefaultSimilarity::tf(double freq) {
    return std::sqrt(freq);
}

double DefaultSimilarity::lengthFactor(const TCHAR* /*fieldName*/, int32_t tokenCount) {
    if (tokenCount == 0) {
        return 0.0;
    }
    return 1.0 / std::sqrt(static_cast<double>(tokenCount));
}

double DefaultSimilarity::queryNorm(double sumOfSquaredWeights) {
    if (sumOfSquaredWeights == 0.0) {
        return 0.0;
    }
    return 1.0 / std::sqrt(sumOfSquaredWeights);
}

// Falls as the distance grows: 0 gives 1.0 and 3 gives 0.25.
double DefaultSimilarity::proximityFactor(int32_t distance) {
    int32_t denominator = static_cast<int32_t>(static_cast<uint32_t>(distance) + 1u);
    return 1.0 / static_cast<double>(denominator);
}

double DefaultSimilarity::coord(int32_t overlap, int32_t maxOverlap) {
    if (maxOverlap == 0) {
        return 0.0;
    }
    // Both counts are widened first, since an integer division would turn 2 of 3 into 0.
    return static_cast<double>(overlap) / static_cast<double>(maxOverlap);
}

}  // namespace search
}  // namespace vornix
