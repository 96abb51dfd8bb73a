// Field cache entries, the string index and the process-wide cache.
#include "vornix/search/FieldCache.h"

#include <unordered_set>

#include "vornix/search/FieldCacheImpl.h"
#include "vornix/search/ScoreDocComparator.h"
#include "vornix/search/SortComparatorSource.h"
#include "vornix/util/Equators.h"

namespace vornix {
namespace search {

FieldCache::StringIndex::~StringIndex() {
    if (lookup != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            delete[] lookup[i];
        }
    }
    delete[] lookup;
    delete[] order;
}

FieldCache* FieldCache::DEFAULT() {
    // Never destroyed: readers closed by other objects' destructors at exit still call
    // into it.
    static FieldCache* const instance = new FieldCacheImpl();
    return instance;
}

FieldCacheAuto::FieldCacheAuto(int32_t contentLen_, uint8_t contentType_)
    : ownContents(false),
      contentLen(contentLen_),
      contentType(contentType_),
      intArray(nullptr),
      floatArray(nullptr),
      stringIndex(nullptr),
      stringArray(nullptr),
      comparableArray(nullptr),
      sortComparator(nullptr),
      scoreDocComparator(nullptr) {}

FieldCacheAuto::~FieldCacheAuto() {
    switch (contentType) {
        case IntArray:
            delete[] intArray;
            break;
        case FloatArray:
            delete[] floatArray;
            break;
        case StringIndexType:
            releaseRef(stringIndex);
            break;
        case StringArray:
            if (ownContents && stringArray != nullptr) {
                for (int32_t i = 0; i < contentLen; ++i) {
                    delete[] stringArray[i];
                }
            }
            delete[] stringArray;
            break;
        case ComparableArray:
            if (ownContents && comparableArray != nullptr) {
                // One comparable is shared by every document of its term.
                std::unordered_set<util::Comparable*> distinct;
                for (int32_t i = 0; i < contentLen; ++i) {
                    if (comparableArray[i] != nullptr) {
                        distinct.insert(comparableArray[i]);
                    }
                }
                for (util::Comparable* value : distinct) {
                    releaseRef(value);
                }
            }
            delete[] comparableArray;
            break;
        case SortComparatorType:
            releaseRef(sortComparator);
            break;
        case ScoreDocComparatorType:
            releaseRef(scoreDocComparator);
            break;
        default:
            break;
    }
}

}  // namespace search
}  // namespace vornix
