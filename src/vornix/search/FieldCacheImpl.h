// The field cache: per-reader maps from (field, kind) to the arrays built for them.
#ifndef VORNIX_SEARCH_FIELDCACHEIMPL_H
#define VORNIX_SEARCH_FIELDCACHEIMPL_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "vornix/search/FieldCache.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"

namespace vornix {
namespace search {

// The only field cache. Entries are built outside cacheMutex on a failed lookup and stored
// under it; when two threads build the same entry at once, the one stored first is kept and
// both callers receive it. Entries are keyed by the reader's cacheKey(), never its address,
// and dropped when the reader closes or is destroyed unclosed (a close callback registered
// with the reader when its first entry is stored) or when the cache is destroyed. Any thread may
// call every operation.
class VORNIX_API FieldCacheImpl : public FieldCache {
  public:
    // The key of an entry: an interned field name, a kind (a sort type number or
    // STRING_INDEX) and, for custom entries, the comparator (compared by identity).
    class FileEntry : public debug::VornixBase {
      public:
        // Interns field_ (given back on destruction).
        FileEntry(const TCHAR* field_, int32_t type_);
        // A key of the given type with a comparator source (type 9 in the field cache; any
        // type in the comparator cache). custom_ is borrowed and compared by identity.
        FileEntry(const TCHAR* field_, int32_t type_, SortComparatorSource* custom_);
        ~FileEntry() override;
        FileEntry(const FileEntry&) = delete;
        FileEntry& operator=(const FileEntry&) = delete;

        const TCHAR* getField() const { return field; }
        int32_t getType() const { return type; }
        SortComparatorSource* getCustom() const { return custom; }
        // The same field (by identity), type and custom comparator (or both null).
        bool equals(const FileEntry* other) const;
        // hashText(field) ^ custom's hashCode (when there is one) ^ type * 7; computed once.
        int32_t hashCode() const;

        struct Hash {
            size_t operator()(const FileEntry* e) const {
                return static_cast<uint32_t>(e->hashCode());
            }
        };
        struct Equals {
            bool operator()(const FileEntry* a, const FileEntry* b) const { return a->equals(b); }
        };

      private:
        const TCHAR* field;
        int32_t type;
        SortComparatorSource* custom;
        mutable int32_t hash;
    };

    FieldCacheImpl();
    // Drops the entries of every reader still cached.
    ~FieldCacheImpl() override;
    FieldCacheImpl(const FieldCacheImpl&) = delete;
    FieldCacheImpl& operator=(const FieldCacheImpl&) = delete;

    FieldCacheAuto* getInts(index::IndexReader* reader, const TCHAR* field) override;
    FieldCacheAuto* getFloats(index::IndexReader* reader, const TCHAR* field) override;
    FieldCacheAuto* getStrings(index::IndexReader* reader, const TCHAR* field) override;
    FieldCacheAuto* getStringIndex(index::IndexReader* reader, const TCHAR* field) override;
    FieldCacheAuto* getAuto(index::IndexReader* reader, const TCHAR* field) override;
    FieldCacheAuto* getCustom(index::IndexReader* reader, const TCHAR* field,
                              SortComparator* comparator) override;

    // The number of readers with entries (for tests and diagnostics).
    int32_t readerCount();

  protected:
    // The entry under (field, type, custom), or null. field must be interned.
    FieldCacheAuto* lookup(index::IndexReader* reader, const TCHAR* field, int32_t type,
                           SortComparatorSource* custom);
    // Stores value (taking over its reference) under the key unless an entry is there
    // already, in which case value is released. Returns the entry now stored.
    FieldCacheAuto* store(index::IndexReader* reader, const TCHAR* field, int32_t type,
                          SortComparatorSource* custom, FieldCacheAuto* value);

  private:
    // Owns its keys and every value except those under the automatic key (type 2), which
    // are the entries of other keys stored a second time.
    class ReaderCache;

    // The close callback: drops reader's entries from every field cache.
    static void closeCallback(index::IndexReader* reader, void* argument);
    void dropReader(index::IndexReader* reader);

    util::Mutex cacheMutex;
    // Readers by cacheKey() (no reference held) to their entries. cacheMutex.
    std::unordered_map<uint64_t, ReaderCache*> cache;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FIELDCACHEIMPL_H
