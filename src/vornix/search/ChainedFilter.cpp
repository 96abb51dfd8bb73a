// The chained filter.
#include "vornix/search/ChainedFilter.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Holds a filter's set and deletes it at the end of the scope when the filter says so.
class FilterBits {
  public:
    // bits must stay declared before owned: members are initialised in declaration order, and
    // owned reads bits. A null set is never owned, so the filter is not asked about it.
    FilterBits(Filter* filter, index::IndexReader* reader)
        : bits(filter->allowedDocs(reader)),
          owned(bits != nullptr && filter->callerDeletesBits(bits)) {}
    ~FilterBits() {
        if (owned) {
            delete bits;
        }
    }
    FilterBits(const FilterBits&) = delete;
    FilterBits& operator=(const FilterBits&) = delete;

    util::BitSet* bits;
    bool owned;
};

}  // namespace

ChainedFilter::ChainedFilter(Filter** filters_, int32_t logic_)
    : filters(filters_), logicArray(nullptr), logic(logic_) {}

// The -1 in logic is what sends logicOf to the array.
ChainedFilter::ChainedFilter(Filter** filters_, int32_t* logicArray_)
    : filters(filters_), logicArray(logicArray_), logic(-1) {}

Filter* ChainedFilter::copy() const {
    return new ChainedFilter(*this);
}

int32_t ChainedFilter::logicOf(int32_t i) const {
    if (logic != -1) {
        return logic;
    }
    if (logicArray != nullptr) {
        return logicArray[i];
    }
    return Default;
}

// Folds strictly left to right with no precedence: three filters give (f0 op1 f1) op2 f2, where
// op1 and op2 come from logicOf(1) and logicOf(2). Each fold writes into result, so it has to be a
// set of this call's own and not one that a filter still holds.
util::BitSet* ChainedFilter::allowedDocs(index::IndexReader* reader) {
    const int32_t maxDoc = reader->maxDoc();
    if (filters == nullptr || filters[0] == nullptr) {
        return new util::BitSet(maxDoc);
    }
    std::unique_ptr<util::BitSet> result;
    {
        FilterBits first(filters[0], reader);
        if (first.bits == nullptr) {
            // No set allows everything.
            result.reset(new util::BitSet(maxDoc));
            for (int32_t i = 0; i < maxDoc; ++i) {
                result->set(i);
            }
        } else if (first.owned) {
            // Ownership moves to result; clearing owned keeps the destructor of first from
            // deleting the same set.
            result.reset(first.bits);
            first.owned = false;
        } else {
            // The set belongs to the filter (a cache): work on a copy.
            result.reset(first.bits->clone());
        }
    }
    // If a fold throws, the unique_ptr frees the partly built result.
    for (int32_t i = 1; filters[i] != nullptr; ++i) {
        doChain(result.get(), reader, logicOf(i), filters[i]);
    }
    return result.release();
}

void ChainedFilter::doChain(util::BitSet* result, index::IndexReader* reader, int32_t code,
                            Filter* filter) {
    FilterBits other(filter, reader);
    const util::BitSet* f = other.bits;
    // User codes get the whole set in one call, and it may be null. An owned set is deleted when
    // this method returns, so userChain must not keep the pointer.
    if (code >= 5) {
        userChain(result, other.bits, code);
        return;
    }
    const int32_t maxDoc = reader->maxDoc();
    for (int32_t i = 0; i < maxDoc; ++i) {
        // A missing set reads as all ones: And then leaves result as it is, and Or sets all its
        // bits. With result {1, 2} and f {2, 3}, Xor leaves {1, 3}.
        const bool fi = f == nullptr || f->get(i);
        const bool ri = result->get(i);
        bool value;
        switch (code) {
            case And:
                value = ri && fi;
                break;
            case AndNot:
                value = !(ri && fi);
                break;
            case Xor:
                value = ri != fi;
                break;
            default:
                value = ri || fi;
                break;
        }
        if (value != ri) {
            result->set(i, value);
        }
    }
}

void ChainedFilter::userChain(util::BitSet*, util::BitSet*, int32_t) {
    throw KavrelError(ErrorRuntime, "User chain logic not implemented by superclass");
}

const TCHAR* ChainedFilter::logicName(int32_t code) const {
    switch (code) {
        case Or:
            return u"OR";
        case And:
            return u"AND";
        case AndNot:
            return u"ANDNOT";
        case Xor:
            return u"XOR";
        default:
            return code >= 5 ? u"USER" : u"";
    }
}

TCHAR* ChainedFilter::toString() const {
    util::StringBuffer buffer;
    buffer.append(u"ChainedFilter: [");
    for (int32_t i = 0; filters != nullptr && filters[i] != nullptr; ++i) {
        if (i > 0) {
            buffer.append(u" ");
        }
        // logicName is virtual, so a subclass that handles codes of 5 and above can print its own
        // names for them.
        buffer.append(logicName(logicOf(i)));
        buffer.append(u" ");
        std::unique_ptr<TCHAR[]> text(filters[i]->toString());
        buffer.append(text.get());
    }
    buffer.append(u"]");
    return buffer.toString();
}

}  // namespace search
}  // namespace vornix
