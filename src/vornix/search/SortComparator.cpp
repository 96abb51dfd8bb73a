// Custom orderings through comparables made from term texts.
#include "vornix/search/SortComparator.h"

#include "vornix/search/Sort.h"
#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace search {

namespace {

// The sort value of a document without a term: equal to itself, below everything else.
class MissingValue : public util::Comparable {
  public:
    // Answers 0 for null as well, since a null value also stands for a document without a term.
    int32_t compareTo(const Comparable* other) const override {
        return other == this || other == nullptr ? 0 : -1;
    }
};

bool isMissing(const util::Comparable* value) {
    return value == nullptr || value == ScoreDocComparatorImpl::missingValue();
}

}  // namespace

ScoreDocComparator* SortComparator::newComparator(index::IndexReader* reader, const TCHAR* field) {
    return new ScoreDocComparatorImpl(FieldCache::DEFAULT()->getCustom(reader, field, this));
}

// values points into the entry's own array, so the reference taken here must last as long as the
// comparator. The check comes before addRef(), so a throw leaves no reference behind.
ScoreDocComparatorImpl::ScoreDocComparatorImpl(FieldCacheAuto* entry_)
    : entry(entry_), values(nullptr) {
    if (entry == nullptr || entry->contentType != FieldCacheAuto::ComparableArray) {
        throw KavrelError(ErrorInvalidCast, "Invalid field cache auto type");
    }
    values = entry->comparableArray;
    entry->addRef();
}

ScoreDocComparatorImpl::~ScoreDocComparatorImpl() {
    releaseRef(entry);
}

// Document numbers index the array directly, so both must lie within the reader the entry was
// built for.
int32_t ScoreDocComparatorImpl::compare(const ScoredDoc& a, const ScoredDoc& b) {
    return compareValues(values[a.doc], values[b.doc]);
}

// Swaps null for the shared missing value, so the caller gets an object it can hold and release in
// every case.
util::Comparable* ScoreDocComparatorImpl::sortValue(const ScoredDoc& a) {
    util::Comparable* value = values[a.doc];
    if (value == nullptr) {
        value = missingValue();
    }
    value->addRef();
    return value;
}

int32_t ScoreDocComparatorImpl::sortType() {
    return SortField::ByCustom;
}

util::Comparable* ScoreDocComparatorImpl::missingValue() {
    static util::Comparable* const instance = new MissingValue();
    return instance;
}

// Missing comes as null from the array or as the shared object from sortValue(); both count the
// same. Missing against present gives -1, the reverse 1, two missing 0, so the host's compareTo()
// never meets a missing value.
int32_t ScoreDocComparatorImpl::compareValues(const util::Comparable* x,
                                              const util::Comparable* y) {
    const bool xMissing = isMissing(x);
    const bool yMissing = isMissing(y);
    if (xMissing || yMissing) {
        if (xMissing == yMissing) {
            return 0;
        }
        return xMissing ? -1 : 1;
    }
    return x->compareTo(y);
}

}  // namespace search
}  // namespace vornix
