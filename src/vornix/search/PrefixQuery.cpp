// The prefix query and its walk over the term dictionary.
#include "vornix/search/PrefixQuery.h"

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/FilteredTermEnum.h"
#include "vornix/search/MultiTermQuery.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/Equators.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Rewrites a prefix into a query over the terms that really occur in the index. resolve reads the
// sorted dictionary from the prefix term onwards, adds a clause for each match and leaves the
// final shape to MultiTermQuery. Nothing is cached, so each call reflects the reader it is given.
const TCHAR PrefixQueryName[] = u"PrefixQuery";

// Fields are compared by pointer, which relies on field names being interned. An empty prefix
// matches every term of the field.
bool startsWith(const index::Term* term, const index::Term* prefix) {
    const int32_t length = prefix->textLength();
    if (term->field() != prefix->field() || term->textLength() < length) {
        return false;
    }
    // From the end: terms next to each other in the dictionary share their starts.
    const TCHAR* text = term->text();
    const TCHAR* head = prefix->text();
    // Given the prefix "inter", the term "intro" fails on the first comparison, where a forward
    // scan would need four.
    for (int32_t i = length - 1; i >= 0; --i) {
        if (text[i] != head[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

PrefixQuery::PrefixQuery(index::Term* prefix_) : prefix(prefix_) {
    prefix->addRef();
}

PrefixQuery::PrefixQuery(const PrefixQuery& other) : Query(other), prefix(other.prefix) {
    prefix->addRef();
}

PrefixQuery::~PrefixQuery() {
    releaseRef(prefix);
}

index::Term* PrefixQuery::getPrefix(bool addRef) const {
    if (addRef) {
        prefix->addRef();
    }
    return prefix;
}

Query* PrefixQuery::resolve(index::IndexReader* reader) {
    RefGuard<BooleanQuery> expansion(new BooleanQuery());
    index::TermEnum* terms = reader->terms(prefix);
    TermEnumCloser closer(terms);
    // The enumeration already stands on its first candidate, so the body runs before next(). The
    // guard drops each term's reference before the enumeration advances.
    do {
        RefGuard<index::Term> term(terms->term());
        if (term.get() == nullptr || !startsWith(term.get(), prefix)) {
            // Terms are sorted, so the matches form one unbroken run and the first failure ends
            // it.
            break;
        }
        terms->rememberTerm();
        // Each clause is given this query's boost, since the prefix query itself does not take
        // part in the search after the rewrite.
        MultiTermQuery::addTermClause(expansion.get(), term.get(), boost);
    } while (terms->next());
    return MultiTermQuery::singleClauseOrAll(expansion.take());
}

Query* PrefixQuery::combine(Query** queries) {
    return MultiTermQuery::mergeExpansions(queries);
}

Query* PrefixQuery::copy() const {
    return new PrefixQuery(*this);
}

const TCHAR* PrefixQuery::getClassName() {
    return PrefixQueryName;
}

const TCHAR* PrefixQuery::getQueryName() const {
    return PrefixQueryName;
}

TCHAR* PrefixQuery::toString(const TCHAR* field) const {
    util::StringBuffer buffer;
    Query::appendFieldPrefix(buffer, field, prefix->field());
    buffer.append(prefix->text());
    buffer.append(u"*");
    Query::appendBoost(buffer, boost);
    return buffer.toString();
}

bool PrefixQuery::equals(const Query* other) const {
    if (other == nullptr || !other->instanceOf(PrefixQueryName)) {
        return false;
    }
    // The cast relies on the name check above.
    const PrefixQuery* that = static_cast<const PrefixQuery*>(other);
    return boost == that->boost && prefix->equals(that->prefix);
}

int32_t PrefixQuery::hashCode() const {
    // Built from the same two values that equals compares, so equal queries hash alike.
    return static_cast<int32_t>(Similarity::packNorm(boost)) ^ prefix->hashCode();
}

}  // namespace search
}  // namespace vornix
