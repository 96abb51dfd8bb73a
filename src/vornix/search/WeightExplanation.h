// The parts of a score explanation that the term and phrase weights build alike.
#ifndef VORNIX_SEARCH_WEIGHTEXPLANATION_H
#define VORNIX_SEARCH_WEIGHTEXPLANATION_H

#include <cstdint>

#include "vornix/util/Tchar.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace search {

class Explanation;

// "queryWeight(<queryText>), product of:" with the boost (when it is not 1.0), a copy of
// idfNode and the query norm; its value is their product. Caller owns the result.
Explanation* explainQueryWeight(const TCHAR* queryText, double boost, const Explanation& idfNode,
                                double queryNorm);

// Appends "fieldNorm(field=<field>, doc=<doc>)" to fieldNode and returns the norm, 0.0 when
// the field has no norms or doc lies outside the reader.
double appendFieldNorm(Explanation* fieldNode, index::IndexReader* reader, const TCHAR* field,
                       int32_t doc);

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_WEIGHTEXPLANATION_H
