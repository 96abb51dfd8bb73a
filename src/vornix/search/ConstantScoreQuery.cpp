// The constant-score query: a filter's documents, one score each.
#include "vornix/search/ConstantScoreQuery.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Filter.h"
#include "vornix/search/Scorer.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Turns the documents a filter allows into hits that share one score. The query creates a
// ConstantWeight, whose makeScorer() fetches the filter's bit set for a reader and passes it to a
// ConstantScorer together with the finished score. That score is built in two steps,
// squaredWeightSum() and then applyNorm(), so a scorer made before both have run carries 0.
// Equality and hashing both rest on the boost and the filter's text.
const TCHAR ConstantScoreQueryName[] = u"ConstantScoreQuery";

// Takes no reference to the searcher or the query, so both must outlive the weight.
class ConstantWeight : public Weight {
  public:
    ConstantWeight(Searcher* searcher_, ConstantScoreQuery* query_)
        : searcher(searcher_), query_(query_) {}
    Query* query() override { return query_; }
    double value() override { return value_; }
    // Starts over from the current boost at each call, dropping any norm applied before. A boost
    // of 2 returns 4.
    double squaredWeightSum() override {
        weight = query_->getBoost();
        return weight * weight;
    }
    // Multiplies into weight, so it belongs once after each squaredWeightSum(): boost 2 and norm
    // 0.25 give the score 0.5, and a second call would give 0.125.
    void applyNorm(double norm) override {
        weight *= norm;
        value_ = weight;
    }
    Scorer* makeScorer(index::IndexReader* reader) override;
    void explain(index::IndexReader* reader, int32_t doc, Explanation* result) override;

  private:
    Searcher* searcher;
    ConstantScoreQuery* query_;
    double weight = 0;
    double value_ = 0;
};

// Walks the set bits of the filter's set for one reader.
class ConstantScorer : public Scorer {
  public:
    ConstantScorer(Similarity* similarity, Filter* filter_, util::BitSet* bits_, double score_)
        : Scorer(similarity), filter(filter_), bits(bits_), scoreValue(score_) {}
    // The filter says whether the set belongs to its caller or is kept by the filter itself. The
    // filter is borrowed and is asked here, so it must still be alive when the scorer goes.
    ~ConstantScorer() override {
        if (filter->callerDeletesBits(bits)) {
            releaseRef(bits);
        }
    }
    double score() override { return scoreValue; }
    // current starts at -1, so the first call looks from document 0. After the end it stands at
    // size, and further calls keep returning false.
    bool next() override { return skipTo(current + 1); }
    int32_t doc() const override { return current; }
    // Finds the first set bit at or after target, lowest bit of a byte first: document 10 is bit 2
    // of byte 1. A negative target counts as 0.
    bool skipTo(int32_t target) override {
        const int32_t size = bits->size();
        const uint8_t* data = bits->data();
        int32_t at = target < 0 ? 0 : target;
        while (at < size) {
            const uint8_t byte = data[at >> 3];
            if (byte == 0) {
                // Nothing is set in this byte, so go to the first bit of the next one: from 10,
                // (10 | 7) + 1 is 16. This may pass size, which simply ends the loop.
                at = (at | 7) + 1;
                continue;
            }
            if ((byte >> (at & 7)) & 1) {
                current = at;
                return true;
            }
            ++at;
        }
        current = size;
        return false;
    }
    void explain(int32_t doc, Explanation* result) override {
        // The range is tested before the bit is read. The answer comes straight from the set, so
        // the scorer's position does not change.
        const bool allowed = doc >= 0 && doc < bits->size() && bits->get(doc);
        result->setValue(allowed ? scoreValue : 0.0);
        result->setDescription(allowed ? u"allowed by the filter" : u"not allowed by the filter");
    }
    TCHAR* toString() override { return util::StringBuffer(u"ConstantScorer").toString(); }

  private:
    Filter* filter;
    util::BitSet* bits;
    double scoreValue;
    int32_t current = -1;
};

// No set from the filter means no scorer, so callers must expect null, as explain() below does.
Scorer* ConstantWeight::makeScorer(index::IndexReader* reader) {
    util::BitSet* bits = query_->getFilter()->allowedDocs(reader);
    if (bits == nullptr) {
        return nullptr;
    }
    return new ConstantScorer(query_->similarityFor(searcher), query_->getFilter(), bits, value_);
}

void ConstantWeight::explain(index::IndexReader* reader, int32_t doc, Explanation* result) {
    std::unique_ptr<TCHAR[]> text(query_->toString());
    util::StringBuffer description;
    description.append(text.get());
    description.append(u", constant score: boost times queryNorm");
    RefGuard<Scorer> scorer(makeScorer(reader));
    // skipTo() stops at the first allowed document at or after doc, so the position must be
    // compared too: asked for 5 with only 4 and 9 allowed, it lands on 9 and there is no match.
    const bool matched = scorer.get() != nullptr && scorer->skipTo(doc) && scorer->doc() == doc;
    result->setValue(matched ? value_ : 0.0);
    // setDescription() cuts the text at its fixed capacity, so a long filter text may lose the
    // ending.
    result->setDescription(description.getBuffer());
}

}  // namespace

ConstantScoreQuery::ConstantScoreQuery(Filter* filter_) : filter(filter_) {
    filter->addRef();
}

ConstantScoreQuery::ConstantScoreQuery(const ConstantScoreQuery& other)
    : Query(other), filter(other.filter) {
    // The copy shares the filter, and its destructor releases it too, so it needs a reference of
    // its own.
    filter->addRef();
}

ConstantScoreQuery::~ConstantScoreQuery() {
    releaseRef(filter);
}

Query* ConstantScoreQuery::combine(Query** /*queries*/) {
    return copy();
}

Query* ConstantScoreQuery::copy() const {
    return new ConstantScoreQuery(*this);
}

const TCHAR* ConstantScoreQuery::getClassName() {
    return ConstantScoreQueryName;
}

const TCHAR* ConstantScoreQuery::getQueryName() const {
    return ConstantScoreQueryName;
}

TCHAR* ConstantScoreQuery::toString(const TCHAR* /*field*/) const {
    util::StringBuffer buffer;
    buffer.append(u"ConstantScore(");
    std::unique_ptr<TCHAR[]> filterText(filter->toString());
    buffer.append(filterText.get());
    buffer.append(u")");
    appendBoost(buffer, boost);
    return buffer.toString();
}

bool ConstantScoreQuery::equals(const Query* other) const {
    // The class check must come before the cast below.
    if (other == nullptr || !other->instanceOf(ConstantScoreQueryName)) {
        return false;
    }
    const auto* that = static_cast<const ConstantScoreQuery*>(other);
    if (boost != that->boost) {
        return false;
    }
    // Filters are compared by their text, not by address, so two separately made filters with the
    // same text make equal queries.
    std::unique_ptr<TCHAR[]> mine(filter->toString());
    std::unique_ptr<TCHAR[]> theirs(that->filter->toString());
    return std::u16string(mine.get()) == std::u16string(theirs.get());
}

// Uses just what equals() compares, the boost and the filter's text, so a change to one must be
// matched in the other. The arithmetic is unsigned, so long texts wrap round instead of
// overflowing a signed value.
int32_t ConstantScoreQuery::hashCode() const {
    std::unique_ptr<TCHAR[]> text(filter->toString());
    uint32_t hash = Similarity::packNorm(boost);
    for (const TCHAR* c = text.get(); *c != 0; ++c) {
        hash = 31 * hash + *c;
    }
    return static_cast<int32_t>(hash);
}

Weight* ConstantScoreQuery::_createWeight(Searcher* searcher) {
    return new ConstantWeight(searcher, this);
}

}  // namespace search
}  // namespace vornix
