// Per-reader arrays of one indexed field's value for every document, for sorting.
#ifndef VORNIX_SEARCH_FIELDCACHE_H
#define VORNIX_SEARCH_FIELDCACHE_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace util {
class Comparable;
}  // namespace util
namespace search {

class FieldCacheAuto;
class ScoreDocComparator;
class SortComparator;
class SortComparatorSource;

// The interface of the field cache: for a reader and an indexed field, the value of the
// field's term in every document, built from the term dictionary and the postings (never
// from stored fields) and kept until the reader closes. A field is expected to hold one term
// per document; when a document has several, the last in term order wins. Every getter
// returns an entry that stays owned by the cache: the caller neither frees it nor keeps it
// beyond the reader's life. Any thread may call the getters.
class VORNIX_API FieldCache : public debug::VornixBase {
  public:
    // The cache key of the string index (the other keys are the sort type numbers).
    static constexpr int32_t STRING_INDEX = -1;

    // The terms of a field in term order and, for every document, the position of its term
    // among them. Frees order, every lookup text and lookup when destroyed.
    class StringIndex : public debug::VornixBase {
      public:
        // Takes over order_ (new[] of one entry per document) and lookup_ (new[] of texts,
        // each new[]; entry 0 null).
        StringIndex(int32_t* order_, TCHAR** lookup_, int32_t count_)
            : order(order_), lookup(lookup_), count(count_) {}
        ~StringIndex() override;
        StringIndex(const StringIndex&) = delete;
        StringIndex& operator=(const StringIndex&) = delete;

        // Per document: the index of its term in lookup, 0 when it has none.
        int32_t* order;
        // The texts in term order; entry 0 is null and stands for "no term"; null after the
        // last filled entry.
        TCHAR** lookup;
        // The lookup entries filled, entry 0 included (0 for a reader without documents).
        int32_t count;
    };

    ~FieldCache() override = default;

    // The field's terms read as decimal integers (low 32 bits); 0 for documents without one.
    // Throws: ErrorRuntime (3) "no terms in field" when the dictionary has no term at or
    // after the field's first possible term.
    virtual FieldCacheAuto* getInts(index::IndexReader* reader, const TCHAR* field) = 0;
    // The terms read as decimal floating-point numbers; 0.0 for documents without one.
    // Throws: ErrorRuntime (3) "no terms in field " as getInts.
    virtual FieldCacheAuto* getFloats(index::IndexReader* reader, const TCHAR* field) = 0;
    // A copy of the term text per document; null for documents without one.
    // Throws: ErrorRuntime (3) "no terms in field " as getInts.
    virtual FieldCacheAuto* getStrings(index::IndexReader* reader, const TCHAR* field) = 0;
    // The string index of the field. Throws: ErrorRuntime (3) "no terms in field" as
    // getInts; "there are more terms than documents in field" when the field has more
    // distinct terms than the reader has documents.
    virtual FieldCacheAuto* getStringIndex(index::IndexReader* reader, const TCHAR* field) = 0;
    // getInts, getFloats or getStringIndex as the field's first term looks, stored also
    // under the automatic key; the (empty) string index for a reader without documents. Throws:
    // ErrorRuntime (3) "no terms in field - cannot determine sort type" when the dictionary has no
    // term there; "field does not appear to be indexed" when the first term there belongs to
    // another field (not for a reader without documents).
    virtual FieldCacheAuto* getAuto(index::IndexReader* reader, const TCHAR* field) = 0;
    // The comparator's comparable of each document's term (one comparable shared by all
    // documents of a term; none for documents without a term). Throws: ErrorRuntime (3)
    // "no terms in field " as getInts; the comparator's errors.
    virtual FieldCacheAuto* getCustom(index::IndexReader* reader, const TCHAR* field,
                                      SortComparator* comparator) = 0;

    // The process-wide cache, made at start and destroyed at exit.
    static FieldCache* DEFAULT();
};

// One cache entry: a per-document array of one of the kinds below (or a comparator).
// Holds the reader's maxDoc() values as it was when the entry was built. Read-only once
// stored; shared by concurrent searches.
class VORNIX_API FieldCacheAuto : public debug::VornixBase {
  public:
    // Which member holds the values.
    enum : uint8_t {
        IntArray = 1,
        FloatArray = 2,
        StringIndexType = 3,
        StringArray = 4,
        ComparableArray = 5,
        SortComparatorType = 6,
        ScoreDocComparatorType = 7,
    };

    // An empty entry of the given kind; the builder sets the member that holds the values.
    FieldCacheAuto(int32_t contentLen_, uint8_t contentType_);
    // Releases the member of contentType (see the field comments).
    ~FieldCacheAuto() override;
    FieldCacheAuto(const FieldCacheAuto&) = delete;
    FieldCacheAuto& operator=(const FieldCacheAuto&) = delete;

    // Whether the entry frees the texts of stringArray or the comparables of comparableArray.
    bool ownContents;
    // The documents covered.
    int32_t contentLen;
    uint8_t contentType;
    // new[] of contentLen values.
    int32_t* intArray;
    // new[] of contentLen values.
    double* floatArray;
    // One reference held.
    FieldCache::StringIndex* stringIndex;
    // new[] of contentLen + 1 texts, the last null; texts new[].
    TCHAR** stringArray;
    // new[] of contentLen comparables (null where a document has none). With ownContents
    // each distinct comparable carries one reference, released once.
    util::Comparable** comparableArray;
    // One reference held.
    SortComparatorSource* sortComparator;
    // One reference held.
    ScoreDocComparator* scoreDocComparator;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FIELDCACHE_H
