// The sorted hit queue of one reader and the process-wide comparator cache.
#include "vornix/search/FieldSortedHitQueue.h"

#include <memory>
#include <unordered_map>

#include "vornix/index/IndexReader.h"
#include "vornix/search/FieldCache.h"
#include "vornix/search/FieldCacheImpl.h"
#include "vornix/search/ScoreDocComparator.h"
#include "vornix/search/ScoreDocComparators.h"
#include "vornix/search/Sort.h"
#include "vornix/search/SortComparatorSource.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

using index::IndexReader;
using util::MutexGuard;
using Key = FieldCacheImpl::FileEntry;

namespace {

// One reader's comparators by (field, type, factory); owns keys and comparators.
class ComparatorTable {
  public:
    ComparatorTable() = default;
    ComparatorTable(const ComparatorTable&) = delete;
    ComparatorTable& operator=(const ComparatorTable&) = delete;
    ~ComparatorTable() {
        for (auto& entry : entries) {
            // The map holds its key pointer as const, so a modifiable copy is what goes to
            // releaseRef.
            Key* key = entry.first;
            releaseRef(key);
            releaseRef(entry.second);
        }
    }

    std::unordered_map<Key*, ScoreDocComparator*, Key::Hash, Key::Equals> entries;
};

// The comparator cache: readers by cacheKey() (no reference held) to their tables. A table
// goes when its reader closes or is destroyed. Never destroyed, so readers closed at exit
// still find it.
struct ComparatorCache {
    util::Mutex mutex;
    std::unordered_map<uint64_t, ComparatorTable*> tables;  // mutex
};

ComparatorCache& comparatorCache() {
    // C++ runs the initialiser of a local static once, even when several threads make the first
    // call together.
    static ComparatorCache* const cache = new ComparatorCache();
    return *cache;
}

// Close callback registered by getCachedComparator. It unlinks the reader's table under the mutex
// but deletes it after the guard's scope, so comparators are not released while the cache is
// locked. Finding no table is a normal outcome: two searches that both saw the reader as unknown
// can each register the callback, and the later run has nothing left to drop.
void dropComparators(IndexReader* reader, void*) {
    ComparatorCache& cache = comparatorCache();
    ComparatorTable* dropped = nullptr;
    {
        MutexGuard guard(cache.mutex);
        auto found = cache.tables.find(reader->cacheKey());
        if (found == cache.tables.end()) {
            return;
        }
        dropped = found->second;
        cache.tables.erase(found);
    }
    delete dropped;
}

// A new comparator for one criterion. Caller owns one reference.
ScoreDocComparator* makeComparator(IndexReader* reader, const TCHAR* field, int32_t type,
                                   SortComparatorSource* factory) {
    FieldCache* fieldCache = FieldCache::DEFAULT();
    switch (type) {
        case SortField::Automatic: {
            // The cache entry is used only for its content type; the values come from the typed
            // getter below, as they would for an explicit criterion.
            FieldCacheAuto* entry = fieldCache->getAuto(reader, field);
            switch (entry->contentType) {
                case FieldCacheAuto::IntArray:
                    return new ScoreDocComparators::Int32(fieldCache->getInts(reader, field));
                case FieldCacheAuto::FloatArray:
                    return new ScoreDocComparators::Float(fieldCache->getFloats(reader, field));
                // Both string kinds compare through the string index, so an automatic string
                // criterion gets the same comparator class as ByString.
                case FieldCacheAuto::StringIndexType:
                case FieldCacheAuto::StringArray:
                    return new ScoreDocComparators::String(
                        fieldCache->getStringIndex(reader, field));
                default:
                    throw KavrelError(ErrorRuntime, "unknown data type in field");
            }
        }
        case SortField::ByString:
            return new ScoreDocComparators::String(fieldCache->getStringIndex(reader, field));
        case SortField::ByInt:
            return new ScoreDocComparators::Int32(fieldCache->getInts(reader, field));
        case SortField::ByFloat:
            return new ScoreDocComparators::Float(fieldCache->getFloats(reader, field));
        case SortField::ByCustom:
            if (factory == nullptr) {
                throw KavrelError(ErrorNullArgument, "custom sort field has no comparator source");
            }
            return factory->newComparator(reader, field);
        default:
            throw KavrelError(ErrorRuntime, "unknown field type");
    }
}

// An unknown type yields false here, so even without a field name it goes on to makeComparator and
// is reported there as "unknown field type".
bool needsField(int32_t type) {
    return type == SortField::Automatic || type == SortField::ByString ||
           type == SortField::ByInt || type == SortField::ByFloat || type == SortField::ByCustom;
}

}  // namespace

ScoreDocComparator* FieldSortedHitQueue::getCachedComparator(IndexReader* reader,
                                                             const TCHAR* field, int32_t type,
                                                             SortComparatorSource* factory) {
    // Score and document order do not depend on the reader's fields, so these two skip the cache.
    // The extra reference lets callers release every comparator in the same way.
    if (type == SortField::ByDocument) {
        ScoreDocComparator* shared = ScoreDocComparator::indexOrder();
        shared->addRef();
        return shared;
    }
    if (type == SortField::ByScore) {
        ScoreDocComparator* shared = ScoreDocComparator::relevance();
        shared->addRef();
        return shared;
    }
    if (field == nullptr && needsField(type)) {
        throw KavrelError(ErrorNullArgument, "sort field has no field name");
    }
    ComparatorCache& cache = comparatorCache();
    RefGuard<Key> key(new Key(field, type, factory));
    const uint64_t readerKey = reader->cacheKey();
    bool known = false;
    {
        MutexGuard guard(cache.mutex);
        auto table = cache.tables.find(readerKey);
        if (table != cache.tables.end()) {
            known = true;
            auto found = table->second->entries.find(key.get());
            if (found != table->second->entries.end()) {
                // The caller's reference is taken while the mutex is held; otherwise
                // dropComparators could release the table's reference first and destroy the
                // comparator.
                found->second->addRef();
                return found->second;
            }
        }
    }
    // Built outside the cache's mutex: building reads the index.
    RefGuard<ScoreDocComparator> made(makeComparator(reader, field, type, factory));
    // The callback is registered before the table is created below, so a newly stored table
    // already has something that drops it on close.
    if (!known) {
        // Outside the mutex: the reader runs its callbacks under its own mutex.
        reader->addCloseCallback(&dropComparators, nullptr);
    }
    MutexGuard guard(cache.mutex);
    // For a new reader, operator[] inserts a null pointer, and the reference lets the assignment
    // below fill that slot without a second lookup.
    ComparatorTable*& table = cache.tables[readerKey];
    if (table == nullptr) {
        table = new ComparatorTable();
    }
    // Looked up again because the mutex was free during the build. The guard is declared after
    // `made` and `key`, so on an early return the lock goes before those two are cleaned up.
    auto found = table->entries.find(key.get());
    if (found != table->entries.end()) {
        // Another search stored the same comparator first; use that one.
        found->second->addRef();
        return found->second;
    }
    // The reference from construction passes to the table together with the key; the addRef after
    // it is the caller's. A new comparator thus leaves here with one reference for each of them.
    ScoreDocComparator* comparator = made.take();
    table->entries.emplace(key.take(), comparator);
    comparator->addRef();
    return comparator;
}

// Counts tables, so a reader sorted only by score or document does not appear.
int32_t FieldSortedHitQueue::comparatorCacheReaders() {
    ComparatorCache& cache = comparatorCache();
    MutexGuard guard(cache.mutex);
    return static_cast<int32_t>(cache.tables.size());
}

FieldSortedHitQueue::FieldSortedHitQueue(IndexReader* reader, SortField** sortFields, int32_t size)
    : comparators(nullptr),
      comparatorCount(0),
      reverse(nullptr),
      resolvedFields(nullptr),
      maxScore(1.0) {
    int32_t count = 0;
    while (sortFields != nullptr && sortFields[count] != nullptr) {
        ++count;
    }
    // The trailing () zeroes the arrays, and the extra slot is the terminator: two criteria give
    // three slots, the last one null.
    comparators = new ScoreDocComparator*[static_cast<size_t>(count) + 1]();
    reverse = new bool[static_cast<size_t>(count) + 1]();
    resolvedFields = new SortField*[static_cast<size_t>(count) + 1]();
    try {
        for (int32_t i = 0; i < count; ++i) {
            SortField* criterion = sortFields[i];
            ScoreDocComparator* comparator = getCachedComparator(
                reader, criterion->getField(), criterion->getType(), criterion->getFactory());
            comparators[i] = comparator;
            // Raised only once the comparator is stored, so if the third criterion throws, the
            // count is 2 and releaseAll releases just those two.
            comparatorCount = i + 1;
            reverse[i] = criterion->getReverse();
            // Takes the type from the comparator, so an automatic criterion becomes a concrete
            // one. FieldDocSortedHitQueue depends on this, since it throws on automatic criteria.
            resolvedFields[i] = new SortField(criterion->getField(), comparator->sortType(),
                                              criterion->getReverse());
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the partly filled arrays are
        // released here.
        releaseAll();
        throw;
    }
    initialize(size, true);
}

FieldSortedHitQueue::~FieldSortedHitQueue() {
    // The records go first: nothing in them refers to the comparators, but clearing here
    // keeps the order of release obvious.
    clear();
    releaseAll();
}

// Serves both the destructor and a failed constructor, so it must cope with partly filled arrays
// and with resolved criteria that takeFields has already handed over.
void FieldSortedHitQueue::releaseAll() {
    if (comparators != nullptr) {
        for (int32_t i = 0; i < comparatorCount; ++i) {
            releaseRef(comparators[i]);
        }
        delete[] comparators;
        comparators = nullptr;
    }
    comparatorCount = 0;
    delete[] reverse;
    reverse = nullptr;
    if (resolvedFields != nullptr) {
        for (SortField** field = resolvedFields; *field != nullptr; ++field) {
            releaseRef(*field);
        }
        delete[] resolvedFields;
        resolvedFields = nullptr;
    }
}

SortField** FieldSortedHitQueue::takeFields() {
    SortField** fields = resolvedFields;
    // Nulling the member keeps releaseAll away from the array; a second call returns null.
    resolvedFields = nullptr;
    return fields;
}

bool FieldSortedHitQueue::lessThan(FieldDoc* a, FieldDoc* b) {
    // The maximum is updated before any criterion is compared, so a hit counts towards it even if
    // the queue then rejects it.
    if (a->score > maxScore) {
        maxScore = a->score;
    }
    if (b->score > maxScore) {
        maxScore = b->score;
    }
    const ScoredDoc x{a->doc, a->score};
    const ScoredDoc y{b->doc, b->score};
    int32_t c = 0;
    for (int32_t i = 0; i < comparatorCount && c == 0; ++i) {
        // A reversed criterion swaps the operands: if compare(x, y) is negative, compare(y, x)
        // should be positive, making a the worse hit. Later criteria are consulted only while the
        // result is 0.
        c = reverse[i] ? comparators[i]->compare(y, x) : comparators[i]->compare(x, y);
    }
    if (c == 0) {
        // Reverse flags do not affect ties: with a as document 7 and b as document 4, a is worse
        // and 4 ranks ahead.
        return a->doc > b->doc;
    }
    return c > 0;
}

// Call this once per record and after the last comparison: a second call would divide the score
// again, and a maximum that still grows would scale records differently.
void FieldSortedHitQueue::fillSortValues(FieldDoc* fieldDoc) {
    std::unique_ptr<util::Comparable*[]> values(
        new util::Comparable*[static_cast<size_t>(comparatorCount) + 1]());
    // Captures the score before the division below, so a stored sort value is made from the raw
    // score and stays comparable with those of other searchers.
    const ScoredDoc hit{fieldDoc->doc, fieldDoc->score};
    try {
        for (int32_t i = 0; i < comparatorCount; ++i) {
            values[i] = comparators[i]->sortValue(hit);
        }
    } catch (...) {
        // The array started zeroed, so slots after the failing criterion are still null.
        for (int32_t i = 0; i < comparatorCount; ++i) {
            releaseRef(values[i]);
        }
        throw;
    }
    // Ownership moves to the record, which releases any values it held before.
    fieldDoc->setSortValues(values.release());
    if (maxScore > 1.0) {
        // With a maximum of 4.0, a score of 3.0 becomes 0.75; when no score exceeded 1.0, scores
        // stay as they are.
        fieldDoc->score /= maxScore;
    }
}

}  // namespace search
}  // namespace vornix
