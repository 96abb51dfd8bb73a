// The boolean query and its weight.
#include "vornix/search/BooleanQuery.h"

#include <memory>
#include <string>
#include <typeinfo>

#include "vornix/index/IndexReader.h"
#include "vornix/search/BooleanScorer.h"
#include "vornix/search/ConjunctionScorer.h"
#include "vornix/search/DisjunctionScorer.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/SkippingBooleanScorer.h"
#include "vornix/search/TermQuery.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

const TCHAR BooleanQueryName[] = u"BooleanQuery";

// Process-wide and unguarded, as documented.
uint32_t maxClauseCount = 1024;

// The limit's error names the limit and where it is set.
[[noreturn]] void throwTooManyClauses() {
    const std::string message = "Too Many Clauses: more than " + std::to_string(maxClauseCount) +
                                " (the clause limit, BooleanQuery::setMaxClauseCount)";
    throw KavrelError(ErrorTooManyClauses, message.c_str());
}

}  // namespace

BooleanQuery::BooleanQuery() = default;

// Copies clause by clause through add, so the current limit applies: a query built before
// setMaxClauseCount lowered the limit can fail to copy with ErrorTooManyClauses.
BooleanQuery::BooleanQuery(const BooleanQuery& other) : Query(other) {
    try {
        for (const BooleanClause* clause : other.clauses) {
            RefGuard<BooleanClause> copied(clause->copy());
            add(copied.get());
            // The guard lets go only after add has stored the clause; a refused clause is still
            // released by the guard.
            copied.take();
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the clauses
        // copied so far are released here.
        for (BooleanClause*& clause : clauses) {
            releaseRef(clause);
        }
        throw;
    }
}

BooleanQuery::~BooleanQuery() {
    for (BooleanClause*& clause : clauses) {
        releaseRef(clause);
    }
}

void BooleanQuery::add(Query* query, bool ownsQuery, bool required, bool prohibited) {
    // Checked before the clause exists, so a refused query stays with the caller.
    if (clauses.size() >= maxClauseCount) {
        throwTooManyClauses();
    }
    // The clause starts as a borrower and gets the caller's ownsQuery only once it is stored. If
    // push_back throws, the guard destroys the clause without releasing the query, which stays
    // with the caller as it does after a refusal.
    RefGuard<BooleanClause> clause(new BooleanClause(query, false, required, prohibited));
    clauses.push_back(clause.get());
    clause.take()->ownsQuery = ownsQuery;
}

// The clause is taken over as it is, without a copy, and released by the destructor. When this
// throws, nothing was stored and the clause remains the caller's.
void BooleanQuery::add(BooleanClause* clause) {
    if (clauses.size() >= maxClauseCount) {
        throwTooManyClauses();
    }
    clauses.push_back(clause);
}

BooleanClause** BooleanQuery::getClauses() const {
    // The caller gets a new[] array to delete, but the clauses in it are still the query's own and
    // must not be released. A query without clauses gives an array holding just the null.
    BooleanClause** result = new BooleanClause*[clauses.size() + 1];
    for (size_t i = 0; i < clauses.size(); ++i) {
        result[i] = clauses[i];
    }
    result[clauses.size()] = nullptr;
    return result;
}

uint32_t BooleanQuery::getMaxClauseCount() {
    return maxClauseCount;
}

void BooleanQuery::setMaxClauseCount(uint32_t count) {
    // Checked when clauses are added, so lowering it leaves existing queries as they are until
    // something is added to them or they are copied.
    maxClauseCount = count;
}

const TCHAR* BooleanQuery::getClassName() {
    return BooleanQueryName;
}

const TCHAR* BooleanQuery::getQueryName() const {
    return BooleanQueryName;
}

Query* BooleanQuery::copy() const {
    return new BooleanQuery(*this);
}

Query* BooleanQuery::resolve(index::IndexReader* reader) {
    // A lone clause that is not prohibited matches just what its query matches, required or not,
    // so the boolean layer is dropped and the clause's resolved query is returned instead. A lone
    // prohibited clause has to keep the layer, since its query alone would match the very
    // documents it excludes.
    if (clauses.size() == 1 && !clauses[0]->prohibited) {
        Query* original = clauses[0]->query;
        RefGuard<Query> resolved(original->resolve(reader));
        // resolve returns the query itself, with no new reference, when nothing changed. The guard
        // must then let go without releasing, and a copy is made because the result is a separate
        // object whose boost may be changed below without touching the clause's query.
        if (resolved.get() == original) {
            resolved.take();
            resolved.reset(original->copy());
        }
        // The dropped layer's boost moves into the result: a clause query boosted 3 inside a
        // boolean query boosted 2 comes back boosted 6.
        if (boost != 1.0) {
            resolved->setBoost(resolved->getBoost() * boost);
        }
        return resolved.take();
    }
    RefGuard<BooleanQuery> copied;
    for (size_t i = 0; i < clauses.size(); ++i) {
        BooleanClause* clause = clauses[i];
        RefGuard<Query> resolved(clause->query->resolve(reader));
        // An unchanged sub-query came back without a reference of its own, so the guard is emptied
        // rather than left to release a query the clause still uses.
        if (resolved.get() == clause->query) {
            resolved.take();
            continue;
        }
        // The copy is made at the first clause that changes, and this query stays untouched. The
        // copy holds its clauses in the same order, so index i names the same clause in both.
        if (copied.get() == nullptr) {
            copied.reset(static_cast<BooleanQuery*>(copy()));
        }
        BooleanClause* replacement =
            new BooleanClause(resolved.take(), true, clause->required, clause->prohibited);
        releaseRef(copied->clauses[i]);
        copied->clauses[i] = replacement;
    }
    if (copied.get() != nullptr) {
        return copied.take();
    }
    // Nothing changed, so the query itself is returned without a new reference; callers compare
    // pointers, as this method does with its sub-queries, to know whether there is something to
    // release.
    return this;
}

TCHAR* BooleanQuery::toString(const TCHAR* field) const {
    util::StringBuffer buffer;
    if (boost != 1.0) {
        buffer.append(u"(");
    }
    for (size_t i = 0; i < clauses.size(); ++i) {
        const BooleanClause* clause = clauses[i];
        // Prohibited is tested first, so a clause with both flags prints as a minus. Required a,
        // prohibited b and an optional group of c and d print as the clause texts in the form +a
        // -b (c d).
        if (clause->prohibited) {
            buffer.append(u"-");
        } else if (clause->required) {
            buffer.append(u"+");
        }
        const bool nested = clause->query->instanceOf(BooleanQueryName);
        if (nested) {
            buffer.append(u"(");
        }
        std::unique_ptr<TCHAR[]> text(clause->query->toString(field));
        buffer.append(text.get());
        if (nested) {
            buffer.append(u")");
        }
        if (i + 1 < clauses.size()) {
            buffer.append(u" ");
        }
    }
    if (boost != 1.0) {
        buffer.append(u")^");
        buffer.appendFloat(boost, 1);
    }
    return buffer.toString();
}

bool BooleanQuery::equals(const Query* other) const {
    // The class check must come before the static_cast, which does no check of its own.
    if (other == nullptr || !other->instanceOf(BooleanQueryName)) {
        return false;
    }
    const BooleanQuery* that = static_cast<const BooleanQuery*>(other);
    if (boost != that->boost || clauses.size() != that->clauses.size()) {
        return false;
    }
    // Clauses are compared position by position, so the same clauses in another order make an
    // unequal query, and the hash below depends on the order as well.
    for (size_t i = 0; i < clauses.size(); ++i) {
        if (!clauses[i]->equals(that->clauses[i])) {
            return false;
        }
    }
    return true;
}

int32_t BooleanQuery::hashCode() const {
    uint32_t h = 0;
    for (const BooleanClause* clause : clauses) {
        // Computed unsigned because signed overflow is undefined. Clause hashes 2 and 3 give 31 *
        // 2 + 3 = 65, while 3 and 2 give 95.
        h = 31u * h + static_cast<uint32_t>(clause->hashCode());
    }
    // The boost enters in its packed form. Equal boosts pack equally, so equal queries keep equal
    // hashes.
    return static_cast<int32_t>(static_cast<uint32_t>(Similarity::packNorm(boost)) ^ h);
}

Weight* BooleanQuery::_createWeight(Searcher* searcher) {
    return new BooleanWeight(searcher, this);
}

BooleanQuery::BooleanWeight::BooleanWeight(Searcher* searcher_, BooleanQuery* query_)
    : searcher(searcher_), query_(query_) {
    try {
        // subWeights[i] belongs to clause i, and the methods below index both lists together, so
        // the query's clauses must not change while the weight is in use. Reserving first means
        // push_back cannot fail to allocate and lose a weight just created.
        subWeights.reserve(query_->clauses.size());
        for (BooleanClause* clause : query_->clauses) {
            subWeights.push_back(clause->query->_createWeight(searcher));
        }
    } catch (...) {
        for (Weight*& weight : subWeights) {
            releaseRef(weight);
        }
        throw;
    }
}

BooleanQuery::BooleanWeight::~BooleanWeight() {
    for (Weight*& weight : subWeights) {
        releaseRef(weight);
    }
}

double BooleanQuery::BooleanWeight::value() {
    return query_->getBoost();
}

double BooleanQuery::BooleanWeight::squaredWeightSum() {
    double sum = 0.0;
    for (size_t i = 0; i < subWeights.size(); ++i) {
        // Each sub-weight is asked, prohibited ones included, but a prohibited one adds nothing to
        // the sum. With sub-sums 4, 9 (prohibited) and 1 and a boost of 2 the result is (4 + 1) *
        // 2 * 2 = 20.
        double s = subWeights[i]->squaredWeightSum();
        if (!query_->clauses[i]->prohibited) {
            sum += s;
        }
    }
    const double boost = query_->getBoost();
    return sum * boost * boost;
}

void BooleanQuery::BooleanWeight::applyNorm(double norm) {
    // The boost travels down with the norm: a norm of 0.5 under a boost of 2 reaches each
    // sub-weight as 1. A nested boolean weight multiplies in its own boost on the way further
    // down.
    const double factor = norm * query_->getBoost();
    for (Weight* weight : subWeights) {
        weight->applyNorm(factor);
    }
}

namespace {

// weight as a T, or null when it is none: the commonest classes of clause weights are told
// by their class alone, without a dynamic_cast's search of the class tree.
template <typename T>
T* as(Weight* weight) {
    // Requires a weight that is not null, since typeid of a dereferenced null pointer throws. The
    // exact class is compared first, then the two common classes that cannot be a T, and only the
    // rest pay for the dynamic_cast.
    const std::type_info& type = typeid(*weight);
    if (type == typeid(T)) {
        return static_cast<T*>(weight);
    }
    if (type == typeid(TermQuery::TermWeight) || type == typeid(BooleanQuery::BooleanWeight)) {
        // Neither derives from the other.
        return nullptr;
    }
    return dynamic_cast<T*>(weight);
}

// Scorers made for a boolean query's clauses, released unless handed on.
struct ScorerList {
    std::vector<Scorer*> scorers;
    ScorerList() = default;
    ScorerList(const ScorerList&) = delete;
    ScorerList& operator=(const ScorerList&) = delete;
    ~ScorerList() {
        for (Scorer*& scorer : scorers) {
            releaseRef(scorer);
        }
    }
    // Requires exactly one scorer. The list is cleared so that its destructor does not release
    // what the caller now holds.
    Scorer* takeOnly() {
        Scorer* only = scorers.front();
        scorers.clear();
        return only;
    }
    template <typename Composite>
    Composite* handTo(Composite* composite) {
        RefGuard<Composite> guard(composite);
        composite->reserve(scorers.size());
        for (size_t i = 0; i < scorers.size(); ++i) {
            Scorer* scorer = scorers[i];
            // The slot is emptied before add, so from then on the list no longer releases this
            // scorer, even when add throws. Scorers not yet reached are still released by the
            // list, and the guard releases the composite.
            scorers[i] = nullptr;
            composite->add(scorer);
        }
        scorers.clear();
        return guard.take();
    }
};

}  // namespace

Scorer* BooleanQuery::BooleanWeight::makeScorer(index::IndexReader* reader) {
    // A caller that does not ask for order leaves the choice between the windowed scorer and the
    // in-order ones to the method below.
    return makeScorer(reader, false);
}

Scorer* BooleanQuery::BooleanWeight::makeScorer(index::IndexReader* reader, bool inOrder) {
    const std::vector<BooleanClause*>& clauses = query_->clauses;
    bool anyRequired = false;
    bool allRequired = true;
    bool noneBoolean = true;
    for (const BooleanClause* clause : clauses) {
        anyRequired = anyRequired || clause->required;
        allRequired = allRequired && clause->required;
        noneBoolean = noneBoolean && !clause->query->instanceOf(BooleanQueryName);
    }
    // Required clauses of terms and phrases only have always been intersected, a clause
    // marked both required and prohibited included; everywhere else such a clause prohibits.
    const bool plainConjunction = allRequired && noneBoolean;
    // The windowed scorer is chosen only when no clause is required, order is not asked for and
    // the clauses hold many postings. A query without clauses counts as few and ends at the empty
    // disjunction below.
    if (!anyRequired && !inOrder && !fewPostings(reader)) {
        return makeWindowedScorer(reader);
    }
    ScorerList required;
    ScorerList optional;
    ScorerList prohibited;
    for (size_t i = 0; i < subWeights.size(); ++i) {
        // A nested boolean query must walk in order to be skipped over.
        auto* nested = as<BooleanWeight>(subWeights[i]);
        Scorer* sub = nested != nullptr ? nested->makeScorer(reader, true)
                                        : subWeights[i]->makeScorer(reader);
        if (sub == nullptr) {
            // Without a scorer for a required clause no document can match, so the whole query has
            // none, and the lists release the scorers made so far. An optional or prohibited
            // clause without one is just left out, and does not count in maxCoord either.
            if (clauses[i]->required) {
                return nullptr;
            }
            continue;
        }
        ScorerList& list = plainConjunction         ? required
                           : clauses[i]->prohibited ? prohibited
                           : clauses[i]->required   ? required
                                                    : optional;
        try {
            if (list.scorers.empty()) {
                list.scorers.reserve(subWeights.size());
            }
            list.scorers.push_back(sub);
        } catch (...) {
            // Until push_back succeeds no list holds the scorer, so it is released here.
            releaseRef(sub);
            throw;
        }
    }
    // Counts only clauses that produced a scorer on the in-order path, with optional ones
    // unlimited: 30 required and 3 prohibited make 33 and throw, while 30 required and 50 optional
    // pass.
    if (required.scorers.size() + prohibited.scorers.size() > 32) {
        throw KavrelError(ErrorOutOfBounds, "More than 32 required/prohibited clauses in query.");
    }
    Similarity* similarity = query_->similarityFor(searcher);
    // Prohibited clauses never add to a score, so they stay out of the count: one required, one
    // optional and one prohibited scorer give 2.
    const int32_t maxCoord =
        static_cast<int32_t>(required.scorers.size() + optional.scorers.size());
    if (maxCoord == 0) {
        // Nothing can match, yet the clause counts for the coordination around it, as the
        // windowed scorer's does.
        return new DisjunctionScorer(similarity);
    }
    if (optional.scorers.empty() && prohibited.scorers.empty()) {
        return required.handTo(new ConjunctionScorer(similarity));
    }
    if (required.scorers.empty() && prohibited.scorers.empty()) {
        // Optional clauses only (a group nested in a query that skips): the disjunction
        // coordinates itself.
        RefGuard<DisjunctionScorer> alone(optional.handTo(new DisjunctionScorer(similarity)));
        alone->coordinate(maxCoord);
        return alone.take();
    }
    // What remains is a mixture. The lead proposes documents: the required scorers if there are
    // any, otherwise the disjunction of the optional ones. For +a b -c the lead is a's own scorer
    // with leadClauses 1, b is the optional part, c the prohibited part and maxCoord is 2. For a b
    // -c the lead is the disjunction of a and b, leadClauses is 0 and there is no optional part.
    RefGuard<Scorer> lead;
    RefGuard<DisjunctionScorer> optionalPart;
    const int32_t leadClauses = static_cast<int32_t>(required.scorers.size());
    if (required.scorers.empty()) {
        // The optional list cannot be empty here, because maxCoord is above zero and nothing is
        // required.
        lead.reset(optional.handTo(new DisjunctionScorer(similarity)));
    } else {
        lead.reset(required.scorers.size() == 1
                       ? required.takeOnly()
                       : required.handTo(new ConjunctionScorer(similarity, false)));
        if (!optional.scorers.empty()) {
            optionalPart.reset(optional.handTo(new DisjunctionScorer(similarity)));
        }
    }
    RefGuard<DisjunctionScorer> prohibitedPart(
        prohibited.scorers.empty() ? nullptr
                                   : prohibited.handTo(new DisjunctionScorer(similarity)));
    return new SkippingBooleanScorer(similarity, lead.take(), leadClauses, optionalPart.take(),
                                     prohibitedPart.take(), maxCoord);
}

// Adds up the postings of the clauses, prohibited ones too, and stops as soon as the sum passes
// the limit; a sum equal to it still counts as few. The sum has 64 bits, so many large document
// frequencies cannot overflow it.
bool BooleanQuery::BooleanWeight::fewPostings(index::IndexReader* reader) const {
    // The windowed scorer clears a table of WindowSize buckets and visits each window that
    // holds a document; walking the postings in order through a heap costs more per
    // posting, less in all below about a quarter of the table. A phrase of several terms
    // counts for nothing: it matches far fewer documents than its terms hold, and the
    // positions it reads for each cost far more than either scorer's work.
    constexpr int64_t MostPostings = BooleanScorer::WindowSize / 4;
    int64_t postings = 0;
    for (size_t i = 0; i < query_->clauses.size(); ++i) {
        const BooleanClause* clause = query_->clauses[i];
        index::Term* term = nullptr;
        auto* termWeight = as<TermQuery::TermWeight>(subWeights[i]);
        if (termWeight != nullptr && termWeight->searcherDocFreq() >= 0) {
            // Found for the weight: no lookup again. A searcher over several indexes counts
            // them all, which only makes the windowed scorer likelier.
            postings += termWeight->searcherDocFreq();
        } else if (clause->query->instanceOf(TermQuery::getClassName())) {
            term = static_cast<TermQuery*>(clause->query)->getTerm(false);
        } else if (clause->query->instanceOf(PhraseQuery::getClassName())) {
            const PhraseQuery* phrase = static_cast<const PhraseQuery*>(clause->query);
            // A phrase of one term costs the same postings as a term query. Only the array is
            // freed here; the term is used below through the clause's phrase.
            if (phrase->termCount() == 1) {
                std::unique_ptr<index::Term*[]> terms(phrase->getTerms());
                term = terms[0];
            }
        } else {
            // The postings of other kinds of query, nested boolean ones included, are not
            // estimated, so one such clause settles the answer as many.
            return false;
        }
        if (term != nullptr) {
            postings += reader->docFreq(term);
        }
        if (postings > MostPostings) {
            return false;
        }
    }
    return true;
}

Scorer* BooleanQuery::BooleanWeight::makeWindowedScorer(index::IndexReader* reader) {
    const std::vector<BooleanClause*>& clauses = query_->clauses;
    Similarity* similarity = query_->similarityFor(searcher);
    RefGuard<BooleanScorer> scorer(new BooleanScorer(similarity));
    for (size_t i = 0; i < subWeights.size(); ++i) {
        // Nested boolean queries are asked without the in-order demand here, so they may be
        // windowed themselves. A clause without a scorer is skipped unless it is required, which
        // ends the whole scorer.
        Scorer* sub = subWeights[i]->makeScorer(reader);
        if (sub != nullptr) {
            scorer->add(sub, clauses[i]->required, clauses[i]->prohibited);
        } else if (clauses[i]->required) {
            return nullptr;
        }
    }
    return scorer.take();
}

// Explains each clause for doc and rebuilds the score from the parts: the sum of the matching
// clauses times the coordination factor. A matching prohibited clause or a required one that does
// not match ends it early with the value 0.
void BooleanQuery::BooleanWeight::explain(index::IndexReader* reader, int32_t doc,
                                          Explanation* result) {
    const std::vector<BooleanClause*>& clauses = query_->clauses;
    std::unique_ptr<Explanation> sumNode(new Explanation());
    double sum = 0.0;
    int32_t matched = 0;
    int32_t counted = 0;
    for (size_t i = 0; i < clauses.size(); ++i) {
        std::unique_ptr<Explanation> e(new Explanation());
        subWeights[i]->explain(reader, doc, e.get());
        if (!clauses[i]->prohibited) {
            ++counted;
        }
        // A value above zero is what counts as a match here, so a clause explained as 0 is treated
        // as not matching.
        if (e->getValue() > 0) {
            if (clauses[i]->prohibited) {
                result->setValue(0.0);
                result->setDescription(u"match prohibited");
                return;
            }
            sum += e->getValue();
            ++matched;
            // The sum node takes over the explanation. Those not handed over are freed at the end
            // of their turn of the loop.
            sumNode->appendDetail(e.release());
        } else if (clauses[i]->required) {
            result->setValue(0.0);
            result->setDescription(u"match prohibited");
            return;
        }
    }
    sumNode->setValue(sum);
    if (matched == 1) {
        // The copy is made before reset frees the old node, which owns the detail being copied.
        sumNode.reset(sumNode->detailAt(0)->copy());
    }
    sumNode->setDescription(u"sum of:");
    const double coord = query_->similarityFor(searcher)->coord(matched, counted);
    // A factor of 1 changes nothing, so the sum is given directly without a product level. The
    // details are copied because sumNode still owns its own and frees them on return.
    if (coord == 1.0) {
        result->setValue(sumNode->getValue());
        result->setDescription(sumNode->getDescription());
        for (int32_t i = 0; i < sumNode->detailCount(); ++i) {
            result->appendDetail(sumNode->detailAt(i)->copy());
        }
        return;
    }
    util::StringBuffer text;
    text.append(u"coord(");
    text.appendInt(matched);
    text.append(u"/");
    text.appendInt(counted);
    text.append(u")");
    result->setDescription(u"product of:");
    // If one of two counted clauses matches with the value 3 and the similarity's factor is 0.5,
    // the result is 1.5, with the sum and a detail named coord(1/2) beneath it.
    result->setValue(sum * coord);
    result->appendDetail(sumNode.release());
    result->appendDetail(new Explanation(coord, text.getBuffer()));
}

}  // namespace search
}  // namespace vornix
