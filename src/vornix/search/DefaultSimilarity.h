// The scoring model every searcher and writer uses unless told otherwise.
#ifndef VORNIX_SEARCH_DEFAULTSIMILARITY_H
#define VORNIX_SEARCH_DEFAULTSIMILARITY_H

#include "vornix/search/Similarity.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// tf-idf with length normalisation: idf = ln(numDocs / (docFreq + 1)) + 1, tf = sqrt(freq),
// lengthFactor = 1 / sqrt(tokens), queryNorm = 1 / sqrt(sum), proximityFactor =
// 1 / (distance + 1), coord = overlap / maxOverlap. Stateless; threads may share it.
class VORNIX_API DefaultSimilarity : public Similarity {
  public:
    using Similarity::idf;
    using Similarity::tf;

    // Unusual counts fall out of the formula: numDocs 0 gives negative infinity.
    double idf(int32_t docFreq, int32_t numDocs) override;
    double tf(double freq) override;
    // 0.0 for no tokens; the field name is not used.
    double lengthFactor(const TCHAR* fieldName, int32_t tokenCount) override;
    // 0.0 when the sum is 0.0.
    double queryNorm(double sumOfSquaredWeights) override;
    double proximityFactor(int32_t distance) override;
    // 0.0 when maxOverlap is 0.
    double coord(int32_t overlap, int32_t maxOverlap) override;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_DEFAULTSIMILARITY_H
