// Merging sorted hits of several searchers by their stored sort values.
#include "vornix/search/FieldDocSortedHitQueue.h"

#include "vornix/search/Sort.h"
#include "vornix/search/SortComparator.h"
#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace search {

namespace {

// The value of kind T, or an error: records of one merge carry values of the kinds their
// criteria's comparators make.
template <typename T>
const T* valueOf(const util::Comparable* value) {
    const T* typed = dynamic_cast<const T*>(value);
    if (typed == nullptr) {
        throw KavrelError(ErrorRuntime, "Couldnt compare types");
    }
    return typed;
}

template <typename T>
int32_t threeWay(T x, T y) {
    if (x < y) {
        return -1;
    }
    return y < x ? 1 : 0;
}

int32_t compareTexts(const TCHAR* x, const TCHAR* y) {
    if (x == nullptr) {
        return y == nullptr ? 0 : -1;
    }
    if (y == nullptr) {
        return 1;
    }
    return util::compareText(x, y);
}

}  // namespace

FieldDocSortedHitQueue::FieldDocSortedHitQueue(SortField** sortFields_, int32_t size)
    : sortFields(nullptr), fieldCount(0) {
    setSortFields(sortFields_);
    initialize(size, true);
}

FieldDocSortedHitQueue::~FieldDocSortedHitQueue() {
    clear();
    if (sortFields != nullptr) {
        for (SortField** field = sortFields; *field != nullptr; ++field) {
            releaseRef(*field);
        }
        delete[] sortFields;
    }
}

void FieldDocSortedHitQueue::setSortFields(SortField** sortFields_) {
    util::MutexGuard guard(fieldsMutex);
    if (sortFields_ == nullptr) {
        sortFields = nullptr;
        fieldCount = 0;
        return;
    }
    if (sortFields == nullptr) {
        sortFields = sortFields_;
        fieldCount = 0;
        while (sortFields[fieldCount] != nullptr) {
            ++fieldCount;
        }
    }
}

bool FieldDocSortedHitQueue::lessThan(FieldDoc* a, FieldDoc* b) {
    int32_t c = 0;
    for (int32_t i = 0; i < fieldCount && c == 0; ++i) {
        const SortField* field = sortFields[i];
        const int32_t type = field->getType();
        const bool reversed = field->getReverse();
        if (type == SortField::Automatic) {
            throw KavrelError(ErrorRuntime, "FieldDocSortedHitQueue cannot use an AUTO SortField");
        }
        if (type != SortField::ByScore && type != SortField::ByDocument &&
            type != SortField::ByString && type != SortField::ByInt && type != SortField::ByFloat &&
            type != SortField::ByCustom) {
            throw KavrelError(ErrorRuntime, "invalid SortField type");
        }
        const util::Comparable* x = a->sortValues != nullptr ? a->sortValues[i] : nullptr;
        const util::Comparable* y = b->sortValues != nullptr ? b->sortValues[i] : nullptr;
        switch (type) {
            case SortField::ByScore: {
                // Higher scores first.
                const double sx = valueOf<util::Compare::Float>(x)->getValue();
                const double sy = valueOf<util::Compare::Float>(y)->getValue();
                c = reversed ? threeWay(sx, sy) : threeWay(sy, sx);
                break;
            }
            case SortField::ByDocument: {
                // The records' own numbers: a merging searcher has made them global, while
                // the stored value is the number within the record's own reader.
                c = reversed ? threeWay(b->doc, a->doc) : threeWay(a->doc, b->doc);
                break;
            }
            case SortField::ByInt: {
                const int32_t ix = valueOf<util::Compare::Int32>(x)->getValue();
                const int32_t iy = valueOf<util::Compare::Int32>(y)->getValue();
                c = reversed ? threeWay(iy, ix) : threeWay(ix, iy);
                break;
            }
            case SortField::ByString: {
                const TCHAR* tx = valueOf<util::Compare::TChar>(x)->getValue();
                const TCHAR* ty = valueOf<util::Compare::TChar>(y)->getValue();
                c = reversed ? compareTexts(ty, tx) : compareTexts(tx, ty);
                break;
            }
            case SortField::ByFloat: {
                const double fx = valueOf<util::Compare::Float>(x)->getValue();
                const double fy = valueOf<util::Compare::Float>(y)->getValue();
                c = reversed ? threeWay(fy, fx) : threeWay(fx, fy);
                break;
            }
            default:
                c = reversed ? ScoreDocComparatorImpl::compareValues(y, x)
                             : ScoreDocComparatorImpl::compareValues(x, y);
                break;
        }
    }
    if (c == 0) {
        // Records equal on every criterion: the lower document number first, as within one
        // reader, so that a merge orders ties the way one index holding all would.
        return a->doc > b->doc;
    }
    return c > 0;
}

}  // namespace search
}  // namespace vornix
