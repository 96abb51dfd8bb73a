// The explanation parts shared by the term and phrase weights.
#include "vornix/search/WeightExplanation.h"

#include "vornix/index/IndexReader.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Builds the two explanation pieces that do not depend on how a weight counts its matches. The
// query part multiplies boost, idf and query norm; the field part looks up one document's norm and
// hands it back for the caller's own product. The idf node is copied, so the caller can still
// attach its own to the field part.
Explanation* explainQueryWeight(const TCHAR* queryText, double boost, const Explanation& idfNode,
                                double queryNorm) {
    util::StringBuffer text;
    text.append(u"queryWeight(");
    text.append(queryText);
    text.append(u"), product of:");
    Explanation* queryNode = new Explanation(0.0, text.getBuffer());
    // A boost of 1.0 can be left out of the tree, since it does not change the product.
    if (boost != 1.0) {
        queryNode->appendDetail(new Explanation(boost, u"boost"));
    }
    queryNode->appendDetail(idfNode.copy());
    queryNode->appendDetail(new Explanation(queryNorm, u"queryNorm"));
    queryNode->setValue(boost * idfNode.getValue() * queryNorm);
    return queryNode;
}

double appendFieldNorm(Explanation* fieldNode, index::IndexReader* reader, const TCHAR* field,
                       int32_t doc) {
    double norm = 0.0;
    const uint8_t* norms = reader->norms(field);
    // The range is tested before the byte is read, as the array has one entry per document.
    if (norms != nullptr && doc >= 0 && doc < reader->maxDoc()) {
        norm = Similarity::normValue(norms[doc]);
    }
    util::StringBuffer text;
    text.append(u"fieldNorm(field=");
    text.append(field);
    text.append(u", doc=");
    text.appendInt(doc);
    text.append(u")");
    // The node is attached even for a norm of 0.0, so the tree shows which factor made the product
    // zero.
    fieldNode->appendDetail(new Explanation(norm, text.getBuffer()));
    return norm;
}

}  // namespace search
}  // namespace vornix
