// The fuzzy query.
#include "vornix/search/FuzzyQuery.h"

#include "vornix/index/Term.h"
#include "vornix/search/FuzzyTermEnum.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Holds a term, a minimum similarity and a prefix length that are checked once, at construction,
// and not changed by the methods here. The matching is left to FuzzyTermEnum: makeEnum hands it
// the reader and all three values, and it picks the terms. equals and hashCode work from those
// values and the boost, so queries that compare equal also hash equal.
const TCHAR FuzzyQueryName[] = u"FuzzyQuery";

// Checked before the base takes its reference, so a refused query holds nothing.
index::Term* checked(index::Term* term, double minimumSimilarity, int32_t prefixLength) {
    if (minimumSimilarity > 1.0) {
        throw KavrelError(ErrorIllegalArgument, "minimumSimilarity > 1");
    }
    if (minimumSimilarity < 0.0) {
        throw KavrelError(ErrorIllegalArgument, "minimumSimilarity < 0");
    }
    // At least one unit must be left after the prefix: for a term of five units a prefix of 4
    // passes and 5 is refused.
    if (prefixLength >= term->textLength()) {
        throw KavrelError(ErrorIllegalArgument, "prefixLength >= term.textLength()");
    }
    return term;
}

}  // namespace

FuzzyQuery::FuzzyQuery(index::Term* term_, double minimumSimilarity_, int32_t prefixLength_)
    : MultiTermQuery(checked(term_, minimumSimilarity_, prefixLength_)),
      minimumSimilarity(minimumSimilarity_),
      prefixLength(prefixLength_) {}

FilteredTermEnum* FuzzyQuery::makeEnum(index::IndexReader* reader) {
    return new FuzzyTermEnum(reader, term, minimumSimilarity, prefixLength);
}

Query* FuzzyQuery::copy() const {
    return new FuzzyQuery(*this);
}

const TCHAR* FuzzyQuery::getClassName() {
    return FuzzyQueryName;
}

const TCHAR* FuzzyQuery::getQueryName() const {
    return FuzzyQueryName;
}

// The prefix length is not printed, so two queries that differ only in it give the same text.
TCHAR* FuzzyQuery::toString(const TCHAR* field) const {
    util::StringBuffer buffer;
    appendFieldAndText(buffer, field);
    Query::appendBoost(buffer, boost);
    buffer.append(u"~");
    buffer.appendFloat(minimumSimilarity, 1);
    return buffer.toString();
}

bool FuzzyQuery::equals(const Query* other) const {
    // The kind is tested before the cast below, which does no check of its own.
    if (other == nullptr || !other->instanceOf(FuzzyQueryName)) {
        return false;
    }
    const FuzzyQuery* that = static_cast<const FuzzyQuery*>(other);
    return boost == that->boost && term->equals(that->term) &&
           minimumSimilarity == that->minimumSimilarity && prefixLength == that->prefixLength;
}

int32_t FuzzyQuery::hashCode() const {
    return static_cast<int32_t>(Similarity::packNorm(boost)) ^ term->hashCode() ^
           static_cast<int32_t>(Similarity::packNorm(minimumSimilarity)) ^ prefixLength;
}

}  // namespace search
}  // namespace vornix
