// The term query and its weight.
#include "vornix/search/TermQuery.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Searchable.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermScorer.h"
#include "vornix/search/WeightExplanation.h"
#include "vornix/util/Equators.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Ties a term to its scoring: the query holds the term and boost, and its weight turns them into
// the factor a scorer multiplies by. A search calls squaredWeightSum, then applyNorm, then
// makeScorer, because the scorer reads the weight's value once, when it is built. The weight
// borrows the searcher, query and term, so these must outlive it, and the weight must outlive its
// scorers. explain rebuilds the same product as a tree, from the idf and norm those earlier calls
// stored. This name also serves as the type tag that equals tests.
const TCHAR TermQueryName[] = u"TermQuery";

// Appends a text the caller frees with delete[] and frees it.
void appendOwned(util::StringBuffer& buffer, TCHAR* text) {
    // Ownership is taken before the append, so the text is freed even if the append throws.
    std::unique_ptr<TCHAR[]> owned(text);
    buffer.append(owned.get());
}

}  // namespace

TermQuery::TermQuery(index::Term* term_) : term(term_) {
    term->addRef();
}

// The copy needs a reference of its own, since both destructors release the shared term.
TermQuery::TermQuery(const TermQuery& other) : Query(other), term(other.term) {
    term->addRef();
}

TermQuery::~TermQuery() {
    releaseRef(term);
}

index::Term* TermQuery::getTerm(bool addRef) const {
    if (addRef) {
        term->addRef();
    }
    return term;
}

Query* TermQuery::copy() const {
    return new TermQuery(*this);
}

const TCHAR* TermQuery::getClassName() {
    return TermQueryName;
}

const TCHAR* TermQuery::getQueryName() const {
    return TermQueryName;
}

TCHAR* TermQuery::toString(const TCHAR* field) const {
    util::StringBuffer buffer;
    appendFieldPrefix(buffer, field, term->field());
    buffer.append(term->text());
    appendBoost(buffer, boost);
    return buffer.toString();
}

bool TermQuery::equals(const Query* other) const {
    // The type test must come before the cast below, which checks nothing itself.
    if (other == nullptr || !other->instanceOf(TermQueryName)) {
        return false;
    }
    const TermQuery* that = static_cast<const TermQuery*>(other);
    return boost == that->boost && term->equals(that->term);
}

// Equal queries have equal boosts and terms and so hash alike. Boosts that pack to the same value
// merely collide, and equals tells them apart by the full boost.
int32_t TermQuery::hashCode() const {
    return static_cast<int32_t>(Similarity::packNorm(boost)) ^ term->hashCode();
}

Weight* TermQuery::_createWeight(Searcher* searcher) {
    return new TermWeight(searcher, this, term);
}

TermQuery::TermWeight::TermWeight(Searcher* searcher_, TermQuery* query_, index::Term* term_)
    : searcher(searcher_),
      value_(0.0),
      idfValue(0.0),
      queryNormValue(0.0),
      queryWeight(0.0),
      query_(query_),
      term(term_),
      docFreq(-1) {}

// With an idf of 2.0 and a boost of 1.5 the query weight is 3.0 and 9.0 is returned. The searcher
// sums such squares to find the norm that it hands to applyNorm.
double TermQuery::TermWeight::squaredWeightSum() {
    // Similarity::idf(term, searcher), the document frequency kept for the scorers.
    docFreq = searcher->docFreq(term);
    idfValue = query_->similarityFor(searcher)->idf(docFreq, searcher->maxDoc());
    queryWeight = idfValue * query_->getBoost();
    return queryWeight * queryWeight;
}

// Continuing with a query weight of 3.0 and an idf of 2.0, a norm of 0.1 gives a weight of 0.3 and
// a value of 0.6. The idf thus enters twice, once for the query and once for the field. The weight
// is scaled in place, so a repeated call needs squaredWeightSum before it.
void TermQuery::TermWeight::applyNorm(double norm) {
    queryNormValue = norm;
    queryWeight *= norm;
    value_ = queryWeight * idfValue;
}

Scorer* TermQuery::TermWeight::makeScorer(index::IndexReader* reader) {
    index::TermDocs* termDocs = reader->termDocs(term);
    if (termDocs == nullptr) {
        return nullptr;
    }
    // Holds the iterator while norms() may throw; take() then passes the reference to the scorer.
    RefGuard<index::TermDocs> guard(termDocs);
    const uint8_t* norms = reader->norms(term->field());
    TermScorer* scorer = new TermScorer(this, guard.take(), query_->similarityFor(searcher), norms);
    scorer->expectPostings(docFreq, reader->maxDoc());
    return scorer;
}

void TermQuery::TermWeight::explain(index::IndexReader* reader, int32_t doc, Explanation* result) {
    std::unique_ptr<TCHAR[]> queryText(query_->toString());
    const double boost = query_->getBoost();

    util::StringBuffer text;
    text.append(u"weight(");
    text.append(queryText.get());
    text.append(u" in ");
    text.appendInt(doc);
    text.append(u"), product of:");
    result->setDescription(text.getBuffer());

    text.clear();
    text.append(u"idf(docFreq=");
    text.appendInt(searcher->docFreq(term));
    text.append(u")");
    std::unique_ptr<Explanation> idfNode(new Explanation(idfValue, text.getBuffer()));

    // The query part: boost, idf, queryNorm.
    std::unique_ptr<Explanation> queryNode(
        explainQueryWeight(queryText.get(), boost, *idfNode, queryNormValue));

    // The field part: tf, idf, fieldNorm.
    text.clear();
    text.append(u"fieldWeight(");
    appendOwned(text, term->toString());
    text.append(u" in ");
    text.appendInt(doc);
    text.append(u"), product of:");
    std::unique_ptr<Explanation> fieldNode(new Explanation(0.0, text.getBuffer()));
    std::unique_ptr<Explanation> tfNode(new Explanation());
    {
        // A scorer is made just for this, because its explain uses up the postings.
        RefGuard<Scorer> scorer(makeScorer(reader));
        if (scorer.get() != nullptr) {
            scorer->explain(doc, tfNode.get());
        }
    }
    // The value is read before release(), after which the node belongs to the tree. The idf node
    // is treated the same way; the query part holds its own copy.
    double tfValue = tfNode->getValue();
    fieldNode->appendDetail(tfNode.release());
    double idf = idfNode->getValue();
    fieldNode->appendDetail(idfNode.release());
    const double norm = appendFieldNorm(fieldNode.get(), reader, term->field(), doc);
    fieldNode->setValue(tfValue * idf * norm);

    // With boost 1.0, idf 2.0, queryNorm 0.1, tf 1.5 and fieldNorm 0.5 the parts are 0.2 and 1.5,
    // giving 0.3. The scorer reaches the same: 1.5 times the value 0.4 times 0.5.
    result->setValue(queryNode->getValue() * fieldNode->getValue());
    result->appendDetail(queryNode.release());
    result->appendDetail(fieldNode.release());
}

TCHAR* TermQuery::TermWeight::toString() {
    return util::joinText(u"weight(", query_->getQueryName(), u")");
}

}  // namespace search
}  // namespace vornix
