// The phrase query, its weight, and the weight of a phrase of one term.
#include "vornix/search/PhraseQuery.h"

#include <cstdint>
#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/PhraseScorer.h"
#include "vornix/search/Searchable.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/WeightExplanation.h"
#include "vornix/util/Equators.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Matches documents in which a list of terms occurs at given offsets within one field. addTerm()
// keeps terms and offsets parallel, and _createWeight() wraps a term query's weight for a single
// term or builds a PhraseWeight otherwise. PhraseWeight works in steps: squaredWeightSum()
// computes the idf sum and records docFreqs, applyNorm() scales that result, and makeScorer() and
// explain() come after. makeScorer() reuses the recorded frequencies to order its cursors, and
// explain() runs a scorer of its own for the one document.
const TCHAR PhraseQueryName[] = u"PhraseQuery";

// Longest error text, in code units.
const int32_t MessageLimit = 199;

// The weight of a phrase of one term: the term query's weight, over a term query that it
// owns, so the phrase scores and explains exactly as that term query. Its query() is the
// phrase, so the searcher never mistakes the inner term query for a resolved form.
class SingleTermWeight : public Weight {
  public:
    // Takes over the caller's references to termQuery_ and inner_; phrase_ is only borrowed and
    // must outlive the weight.
    SingleTermWeight(PhraseQuery* phrase_, TermQuery* termQuery_, Weight* inner_)
        : phrase(phrase_), termQuery(termQuery_), inner(inner_) {}
    ~SingleTermWeight() override {
        // The inner weight goes first, since it was made from the term query.
        releaseRef(inner);
        releaseRef(termQuery);
    }

    Query* query() override { return phrase; }
    double value() override { return inner->value(); }
    double squaredWeightSum() override { return inner->squaredWeightSum(); }
    void applyNorm(double norm) override { inner->applyNorm(norm); }
    Scorer* makeScorer(index::IndexReader* reader) override { return inner->makeScorer(reader); }
    void explain(index::IndexReader* reader, int32_t doc, Explanation* result) override {
        inner->explain(reader, doc, result);
    }
    TCHAR* toString() override { return inner->toString(); }

  private:
    PhraseQuery* phrase;
    TermQuery* termQuery;
    Weight* inner;
};

uint32_t hashStep(uint32_t h, int32_t value) {
    // Unsigned arithmetic lets the product wrap round; signed overflow would be undefined.
    return 31u * h + static_cast<uint32_t>(value);
}

}  // namespace

PhraseQuery::PhraseQuery() : slop(0), fieldName(nullptr) {}

PhraseQuery::PhraseQuery(const PhraseQuery& other)
    : Query(other),
      offsets(other.offsets),
      slop(other.slop),
      fieldName(other.fieldName),
      terms(other.terms) {
    // The copied vector shares the term objects, so each needs one more reference to balance the
    // destructor's release.
    for (index::Term* term : terms) {
        term->addRef();
    }
}

PhraseQuery::~PhraseQuery() {
    for (index::Term*& term : terms) {
        releaseRef(term);
    }
}

const TCHAR* PhraseQuery::getClassName() {
    return PhraseQueryName;
}

const TCHAR* PhraseQuery::getQueryName() const {
    return PhraseQueryName;
}

void PhraseQuery::addTerm(index::Term* term) {
    // After offsets 0 and 2 the next term gets 3: it follows the last offset given, not the number
    // of terms.
    addTerm(term, offsets.empty() ? 0 : offsets.back() + 1);
}

void PhraseQuery::addTerm(index::Term* term, int32_t offset) {
    // Compares addresses, not characters, so it relies on terms of the same field returning the
    // same pointer.
    if (!terms.empty() && term->field() != fieldName) {
        util::StringBuffer message;
        message.append(u"All phrase terms must be in the same field: ");
        message.append(term->field());
        TCHAR* text = message.toString();
        // Long field names are cut in place by writing a terminator at the limit.
        if (message.length() > MessageLimit) {
            text[MessageLimit] = 0;
        }
        throw KavrelError(ErrorIllegalArgument, text, true);
    }
    // Both vectors get their room before anything changes, so neither push_back below can throw.
    // Otherwise a failure could leave a counted reference unheld or the two vectors with different
    // lengths.
    terms.reserve(terms.size() + 1);
    offsets.reserve(offsets.size() + 1);
    if (terms.empty()) {
        // The name is not copied; the query's reference keeps the first term, which supplied it,
        // alive.
        fieldName = term->field();
    }
    term->addRef();
    terms.push_back(term);
    offsets.push_back(offset);
}

index::Term** PhraseQuery::getTerms() const {
    // The extra slot holds the closing null. The caller frees the array, but the terms in it carry
    // no added references.
    index::Term** result = new index::Term*[terms.size() + 1];
    for (size_t i = 0; i < terms.size(); ++i) {
        result[i] = terms[i];
    }
    result[terms.size()] = nullptr;
    return result;
}

int32_t* PhraseQuery::getPositionOffsets() const {
    // An empty phrase still gets an array of one entry, whose value is not set. Nothing marks the
    // end, so readers need the term count.
    int32_t* result = new int32_t[offsets.size() > 0 ? offsets.size() : 1];
    for (size_t i = 0; i < offsets.size(); ++i) {
        result[i] = offsets[i];
    }
    return result;
}

Query* PhraseQuery::copy() const {
    return new PhraseQuery(*this);
}

TCHAR* PhraseQuery::toString(const TCHAR* field) const {
    if (terms.empty()) {
        return util::duplicateText(u"");
    }
    util::StringBuffer buffer;
    // The prefix is left out when the caller's field is the phrase's own. The terms new and york
    // in field title with slop 2, asked with a null field, give title:"new york"~2. Offsets are
    // not printed, so phrases that differ only there read alike.
    if (field == nullptr || util::compareText(field, fieldName) != 0) {
        buffer.append(fieldName);
        buffer.append(u":");
    }
    buffer.append(u"\"");
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) {
            buffer.append(u" ");
        }
        buffer.append(terms[i]->text());
    }
    buffer.append(u"\"");
    if (slop != 0) {
        buffer.append(u"~");
        buffer.appendFloat(slop, 0);
    }
    appendBoost(buffer, boost);
    return buffer.toString();
}

bool PhraseQuery::equals(const Query* other) const {
    if (other == nullptr || !other->instanceOf(PhraseQueryName)) {
        return false;
    }
    const PhraseQuery* that = static_cast<const PhraseQuery*>(other);
    // The size check also protects the loop below, which indexes both term lists with one counter.
    if (boost != that->boost || slop != that->slop || terms.size() != that->terms.size() ||
        offsets != that->offsets) {
        return false;
    }
    for (size_t i = 0; i < terms.size(); ++i) {
        if (!terms[i]->equals(that->terms[i])) {
            return false;
        }
    }
    return true;
}

int32_t PhraseQuery::hashCode() const {
    // Uses the same four things as equals(), namely boost, slop, terms and offsets, so equal
    // phrases hash alike.
    uint32_t h = static_cast<uint32_t>(Similarity::packNorm(boost)) ^
                 static_cast<uint32_t>(Similarity::packNorm(static_cast<double>(slop)));
    for (index::Term* term : terms) {
        h = hashStep(h, term->hashCode());
    }
    for (int32_t offset : offsets) {
        h = hashStep(h, offset);
    }
    return static_cast<int32_t>(h);
}

Weight* PhraseQuery::_createWeight(Searcher* searcher) {
    if (terms.size() == 1) {
        RefGuard<TermQuery> termQuery(new TermQuery(terms[0]));
        // The term query stands for the whole phrase, so it must carry the phrase's boost.
        termQuery->setBoost(boost);
        RefGuard<Weight> inner(termQuery->_createWeight(searcher));
        // The guards let go only once the new weight holds both objects; if its allocation throws,
        // they release them.
        Weight* weight = new SingleTermWeight(this, termQuery.get(), inner.get());
        termQuery.take();
        inner.take();
        return weight;
    }
    return new PhraseWeight(searcher, this);
}

PhraseQuery::PhraseWeight::PhraseWeight(Searcher* searcher_, PhraseQuery* query_)
    : searcher(searcher_),
      value_(0.0),
      idfValue(0.0),
      queryNormValue(0.0),
      queryWeight(0.0),
      query_(query_) {}

double PhraseQuery::PhraseWeight::squaredWeightSum() {
    // The sum over the terms' idf in term order, each term's document frequency asked
    // before the maxDoc, as Similarity::idf(terms, searcher) gives it; the frequencies are
    // kept to order the scorers' cursors.
    Similarity* similarity = query_->similarityFor(searcher);
    // Cleared first, so that a repeated call rebuilds the list instead of lengthening it and keeps
    // one entry per term.
    docFreqs.clear();
    docFreqs.reserve(query_->terms.size());
    idfValue = 0.0;
    for (index::Term* term : query_->terms) {
        const int32_t docFreq = searcher->docFreq(term);
        docFreqs.push_back(docFreq);
        idfValue += similarity->idf(docFreq, searcher->maxDoc());
    }
    // Two terms with idf 2 and 3 and boost 1 give an idfValue of 5, a queryWeight of 5 and a
    // returned 25.
    queryWeight = idfValue * query_->getBoost();
    return queryWeight * queryWeight;
}

void PhraseQuery::PhraseWeight::applyNorm(double norm) {
    queryNormValue = norm;
    // Scales in place, so a second call without a new squaredWeightSum() would apply both norms.
    // Continuing with queryWeight 5 and idfValue 5, a norm of 0.2 gives queryWeight 1 and value_
    // 5.
    queryWeight *= norm;
    value_ = queryWeight * idfValue;
}

Scorer* PhraseQuery::PhraseWeight::makeScorer(index::IndexReader* reader) {
    const std::vector<index::Term*>& terms = query_->terms;
    // A phrase without terms matches nothing, which the null scorer expresses.
    if (terms.empty()) {
        return nullptr;
    }
    std::vector<index::TermPositions*> iterators;
    // With the room reserved, push_back below cannot throw while a fresh iterator is still held by
    // nobody.
    iterators.reserve(terms.size());
    // Closes and releases the iterators gathered so far on an early return or a throw.
    struct IteratorsGuard {
        std::vector<index::TermPositions*>& held;
        ~IteratorsGuard() {
            for (index::TermPositions*& p : held) {
                if (p != nullptr) {
                    p->close();
                    releaseRef(p);
                }
            }
        }
    } guard{iterators};
    for (index::Term* term : terms) {
        index::TermPositions* positions = reader->termPositions(term);
        // One term without positions in this reader rules out the phrase; the guard cleans up the
        // earlier iterators.
        if (positions == nullptr) {
            return nullptr;
        }
        iterators.push_back(positions);
    }
    Similarity* similarity = query_->similarityFor(searcher);
    const uint8_t* norms = reader->norms(query_->fieldName);
    // The rarest term leads: its documents are the fewest to try.
    std::vector<int32_t> costs(docFreqs);
    // The recorded list has another length when squaredWeightSum() has not run on this weight;
    // then the reader's own counts serve. They only order the cursors and do not enter the score.
    if (costs.size() != terms.size()) {
        costs.clear();
        for (index::Term* term : terms) {
            costs.push_back(reader->docFreq(term));
        }
    }
    PhraseScorer* scorer;
    if (query_->slop != 0) {
        scorer = new SloppyPhraseScorer(this, iterators.data(), query_->offsets.data(),
                                        static_cast<int32_t>(terms.size()), similarity,
                                        query_->slop, norms);
    } else {
        scorer = new ExactPhraseScorer(this, iterators.data(), query_->offsets.data(),
                                       static_cast<int32_t>(terms.size()), similarity, norms);
    }
    // The scorer has taken over the iterators by now. Emptying the vector stops the guard from
    // closing them under it, and this must wait until the constructor has returned, so that a
    // failed allocation still cleans up.
    iterators.clear();
    // Covers orderBy(): if it throws, the scorer is released along with what it holds.
    RefGuard<PhraseScorer> made(scorer);
    made->orderBy(costs.data());
    return made.take();
}

void PhraseQuery::PhraseWeight::explain(index::IndexReader* reader, int32_t doc,
                                        Explanation* result) {
    std::unique_ptr<TCHAR[]> queryText(query_->toString());
    const double boost = query_->getBoost();
    const std::vector<index::Term*>& terms = query_->terms;
    const TCHAR* fieldName = query_->fieldName != nullptr ? query_->fieldName : u"";

    util::StringBuffer text;
    text.append(u"weight(");
    text.append(queryText.get());
    text.append(u" in ");
    text.appendInt(doc);
    text.append(u"), product of:");
    result->setDescription(text.getBuffer());

    util::StringBuffer docFreqs;
    util::StringBuffer phraseText;
    phraseText.append(u"\"");
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) {
            docFreqs.append(u" ");
            phraseText.append(u" ");
        }
        docFreqs.append(terms[i]->text());
        docFreqs.append(u"=");
        // Asked again from the searcher for display, while the idf shown is the value kept from
        // squaredWeightSum().
        docFreqs.appendInt(searcher->docFreq(terms[i]));
        phraseText.append(terms[i]->text());
    }
    phraseText.append(u"\"");

    text.clear();
    text.append(u"idf(");
    text.append(fieldName);
    text.append(u": ");
    text.append(docFreqs.getBuffer());
    text.append(u")");
    std::unique_ptr<Explanation> idfNode(new Explanation(idfValue, text.getBuffer()));

    // Receives idfNode by reference, so it has to run before that node is handed to fieldNode
    // further down.
    std::unique_ptr<Explanation> queryNode(
        explainQueryWeight(queryText.get(), boost, *idfNode, queryNormValue));

    text.clear();
    text.append(u"fieldWeight(");
    text.append(fieldName);
    text.append(u":");
    text.append(phraseText.getBuffer());
    text.append(u" in ");
    text.appendInt(doc);
    text.append(u"), product of:");
    // The 0.0 is provisional; the value is set once tf, idf and norm are known.
    std::unique_ptr<Explanation> fieldNode(new Explanation(0.0, text.getBuffer()));
    std::unique_ptr<Explanation> tfNode(new Explanation());
    {
        // A fresh scorer is made just for this document, and the block releases it before the rest
        // is put together.
        RefGuard<Scorer> scorer(makeScorer(reader));
        if (scorer.get() != nullptr) {
            scorer->explain(doc, tfNode.get());
        } else {
            // No scorer in this reader: the phrase does not occur.
            tfNode->setValue(query_->similarityFor(searcher)->tf(0.0));
            tfNode->setDescription(u"tf(phraseFreq=0.0)");
        }
    }
    // Values are read before release(), which leaves the smart pointer null.
    double tfValue = tfNode->getValue();
    fieldNode->appendDetail(tfNode.release());
    double idf = idfNode->getValue();
    fieldNode->appendDetail(idfNode.release());
    const double norm = appendFieldNorm(fieldNode.get(), reader, fieldName, doc);
    // A tf of 1, an idf of 5 and a norm of 0.5 give a field weight of 2.5.
    fieldNode->setValue(tfValue * idf * norm);

    // A query weight of exactly 1.0 changes nothing in the product, so the result takes on the
    // field node's value, text and details directly. The details are copied because fieldNode
    // still owns its own and is freed on return.
    if (queryNode->getValue() == 1.0) {
        result->setValue(fieldNode->getValue());
        result->setDescription(fieldNode->getDescription());
        for (int32_t i = 0; i < fieldNode->detailCount(); ++i) {
            result->appendDetail(fieldNode->detailAt(i)->copy());
        }
        return;
    }
    // The product is formed while both pointers are still set; afterwards the result owns the two
    // nodes.
    result->setValue(queryNode->getValue() * fieldNode->getValue());
    result->appendDetail(queryNode.release());
    result->appendDetail(fieldNode.release());
}

TCHAR* PhraseQuery::PhraseWeight::toString() {
    return util::duplicateText(u"weight(PhraseQuery)");
}

}  // namespace search
}  // namespace vornix
