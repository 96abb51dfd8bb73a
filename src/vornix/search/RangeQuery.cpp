// The range query and its walk over the term dictionary.
#include "vornix/search/RangeQuery.h"

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/FilteredTermEnum.h"
#include "vornix/search/MultiTermQuery.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/Equators.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Matches a range of terms by expanding it, per reader, into a boolean query of term clauses;
// combine then merges several such expansions. The constructor makes sure lowerTerm is never null,
// so the other methods use it unchecked, while upperTerm stays null for an open range and is
// tested before each use. Both are counted references, taken on construction or copy and released
// by the destructor. Because both bounds share one field, the lower term alone supplies the field
// name.
const TCHAR RangeQueryName[] = u"RangeQuery";

// Two absent terms are equal and an absent one differs from a present one; equals is called only
// when both exist.
bool sameTerms(const index::Term* a, const index::Term* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a->equals(b);
}

}  // namespace

RangeQuery::RangeQuery(index::Term* lowerTerm_, index::Term* upperTerm_, bool inclusive_)
    : lowerTerm(nullptr), upperTerm(nullptr), inclusive(inclusive_) {
    // Both checks come before any reference is taken, since the destructor does not run for an
    // object whose constructor throws.
    if (lowerTerm_ == nullptr && upperTerm_ == nullptr) {
        throw KavrelError(ErrorIllegalArgument, "At least one term must be non-null");
    }
    // Field names are interned, so different pointers mean different fields.
    if (lowerTerm_ != nullptr && upperTerm_ != nullptr &&
        lowerTerm_->field() != upperTerm_->field()) {
        throw KavrelError(ErrorIllegalArgument, "Both terms must be for the same field");
    }
    if (lowerTerm_ == nullptr) {
        // The new term starts with the creator's reference, which the destructor releases; an
        // addRef here, as in the other branch, would leak it.
        lowerTerm = new index::Term(upperTerm_->field(), u"");
    } else {
        lowerTerm_->addRef();
        lowerTerm = lowerTerm_;
    }
    if (upperTerm_ != nullptr) {
        upperTerm_->addRef();
        upperTerm = upperTerm_;
    }
}

RangeQuery::RangeQuery(const RangeQuery& other)
    : Query(other),
      lowerTerm(other.lowerTerm),
      upperTerm(other.upperTerm),
      inclusive(other.inclusive) {
    lowerTerm->addRef();
    if (upperTerm != nullptr) {
        upperTerm->addRef();
    }
}

RangeQuery::~RangeQuery() {
    releaseRef(lowerTerm);
    releaseRef(upperTerm);
}

index::Term* RangeQuery::getLowerTerm(bool addRef) const {
    if (addRef) {
        lowerTerm->addRef();
    }
    return lowerTerm;
}

index::Term* RangeQuery::getUpperTerm(bool addRef) const {
    if (addRef && upperTerm != nullptr) {
        upperTerm->addRef();
    }
    return upperTerm;
}

const TCHAR* RangeQuery::getField() const {
    return lowerTerm->field();
}

Query* RangeQuery::resolve(index::IndexReader* reader) {
    // The guard releases the partly built expansion if a later step throws, for example when the
    // clause limit is passed.
    RefGuard<BooleanQuery> expansion(new BooleanQuery());
    index::TermEnum* terms = reader->terms(lowerTerm);
    TermEnumCloser closer(terms);
    // A single flag covers both ends. For {b TO d} over terms b, c, d: b equals the lower bound
    // and is passed over, c clears the flag and becomes a clause, d gives order 0 and ends the
    // walk. For [b TO d] all three become clauses and the walk ends at the first term after d.
    bool skipLower = !inclusive;
    do {
        index::Term* term = terms->term(false);
        if (term == nullptr || term->field() != lowerTerm->field()) {
            break;
        }
        if (!skipLower || util::compareText(term->text(), lowerTerm->text()) > 0) {
            skipLower = false;
            if (upperTerm != nullptr) {
                int32_t order = util::compareText(upperTerm->text(), term->text());
                if (order < 0 || (order == 0 && !inclusive)) {
                    break;
                }
            }
            terms->rememberTerm();
            // Each clause receives the boost of the range, as the boolean query returned here
            // replaces the range query in the search.
            MultiTermQuery::addTermClause(expansion.get(), term, boost);
        }
    } while (terms->next());
    return expansion.take();
}

Query* RangeQuery::combine(Query** queries) {
    return MultiTermQuery::mergeExpansions(queries);
}

Query* RangeQuery::copy() const {
    return new RangeQuery(*this);
}

const TCHAR* RangeQuery::getClassName() {
    return RangeQueryName;
}

const TCHAR* RangeQuery::getQueryName() const {
    return RangeQueryName;
}

TCHAR* RangeQuery::toString(const TCHAR* field) const {
    util::StringBuffer buffer;
    Query::appendFieldPrefix(buffer, field, getField());
    buffer.append(inclusive ? u"[" : u"{");
    buffer.append(lowerTerm->text());
    buffer.append(u" TO ");
    buffer.append(upperTerm != nullptr ? upperTerm->text() : u"NULL");
    buffer.append(inclusive ? u"]" : u"}");
    Query::appendBoost(buffer, boost);
    return buffer.toString();
}

bool RangeQuery::equals(const Query* other) const {
    // The name test must come first: it is what makes the static_cast below valid.
    if (other == nullptr || !other->instanceOf(RangeQueryName)) {
        return false;
    }
    const RangeQuery* that = static_cast<const RangeQuery*>(other);
    return boost == that->boost && inclusive == that->inclusive &&
           sameTerms(lowerTerm, that->lowerTerm) && sameTerms(upperTerm, that->upperTerm);
}

int32_t RangeQuery::hashCode() const {
    // Mixes only what equals compares, so equal queries hash alike. Bounds with the same hash
    // cancel out under XOR, which leaves the boost and the inclusive bit; that costs collisions,
    // not correctness.
    int32_t h = lowerTerm->hashCode() ^ static_cast<int32_t>(Similarity::packNorm(boost));
    if (upperTerm != nullptr) {
        h ^= upperTerm->hashCode();
    }
    return h ^ (inclusive ? 1 : 0);
}

}  // namespace search
}  // namespace vornix
