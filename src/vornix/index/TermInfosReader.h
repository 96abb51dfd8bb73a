// Looks terms up in a segment's dictionary through its sparse in-memory index.
#ifndef VORNIX_INDEX_TERMINFOSREADER_H
#define VORNIX_INDEX_TERMINFOSREADER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfoCache.h"
#include "vornix/util/Equators.h"
#include "vornix/util/Export.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/ThreadLocal.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
class IndexInput;
}  // namespace store
namespace index {

class FieldInfos;

// The term dictionary of one segment. Every indexInterval-th term is held in memory (loaded
// on first need); a lookup is a binary search of those terms and a short scan of ".tis".
// get() and terms(term) may be called from several threads at once: each thread scans with
// its own enumerator over its own clone of the ".tis" input. The field table is not owned.
class VORNIX_API TermInfosReader : public debug::VornixBase {
  public:
    // Opens segment + ".tis" and segment + ".tii". Throws KavrelError 1 when either is
    // missing or damaged, 3 for an unknown format.
    TermInfosReader(store::Directory* directory_, const std::u16string& segment_,
                    FieldInfos* fieldInfos_);
    ~TermInfosReader() override;
    TermInfosReader(const TermInfosReader&) = delete;
    TermInfosReader& operator=(const TermInfosReader&) = delete;

    // A copy of the term's info, or null when the term is absent. Caller deletes it. Throws
    // KavrelError 1 for a damaged or truncated dictionary. The calling thread's last few
    // hundred lookups are remembered, so asking again for a term costs no scan.
    TermInfo* get(const Term* term);
    // get() into *info; false when the term is absent.
    bool get(const Term* term, TermInfo* info);
    // Tells the calling thread's lookup cache that term has the entry *info, as an
    // enumerator of this dictionary found it: the next get() of term scans nothing.
    void remember(const Term* term, const TermInfo* info);
    // An enumerator before the first entry, whose rememberTerm() fills this reader's
    // lookup cache. Caller owns it (one reference).
    SegmentTermEnum* terms();
    // An enumerator standing on the first entry >= term (no current term when there is
    // none). Caller owns it (one reference).
    SegmentTermEnum* terms(const Term* term);
    int64_t size() const { return termCount; }
    // Calls visit(field, text, length, info) for the terms of the in-memory index in order
    // (every indexInterval-th term of the dictionary, after the empty term that stands before
    // the first), so that a caller can cut the dictionary into parts by the postings between
    // them. Loads the index first; throws as get().
    using IndexTermVisitor = std::function<void(const TCHAR* field, const TCHAR* text,
                                                int32_t length, const TermInfo& info)>;
    void forEachIndexTerm(const IndexTermVisitor& visit);
    // 16 for the current format, 2147483647 for the older ones.
    int32_t skipInterval() const;
    // Frees the index and closes the files; the first failure is thrown after both.
    void close();

  private:
    // What one thread looks terms up with: its enumerator and the outcomes of its last
    // lookups.
    class ThreadLookup : public debug::VornixBase {
      public:
        explicit ThreadLookup(SegmentTermEnum* enumerator_) : enumerator(enumerator_) {}
        ~ThreadLookup() override;
        ThreadLookup(const ThreadLookup&) = delete;
        ThreadLookup& operator=(const ThreadLookup&) = delete;
        SegmentTermEnum* enumerator;  // owned
        TermInfoCache recent;
    };

    // Every DenseInterval-th entry of one block of ".tis" (the entries from one index entry
    // to the next) with what standing on it takes, so that a lookup scans a few entries
    // from the nearest one instead of half a block. Made by the first lookup that lands in
    // the block, then only read.
    struct BlockDirectory {
        struct Entry {
            const TCHAR* field;  // a name of fieldInfos
            int32_t textStart;   // in texts
            int32_t textLength;
            int64_t position;  // the entry's ordinal in ".tis"
            int64_t pointer;   // ".tis" position of the entry after it
            TermInfo info;
        };
        std::vector<Entry> entries;
        std::u16string texts;
        // A Bloom filter of the hash codes of every term a lookup landing in the block
        // may find (the block's entries and the index entry before them), FilterBits
        // bits, three a term; all set when reading the block failed.
        static constexpr int32_t FilterBits = 1024;
        uint64_t filter[FilterBits / 64] = {};
        // The last entry <= term, or -1 when the block's first one is after it.
        int32_t lastAtOrBefore(const Term* term) const;
        void addToFilter(int32_t hash);
        // False only when no entry of the block has a term of this hash code.
        bool mayHold(int32_t hash) const;
    };

    // The calling thread's lookup state: from a per-thread cache of the readers it used
    // last, else from lookups (made there on the thread's first request).
    ThreadLookup* threadLookup();
    SegmentTermEnum* getEnum() { return threadLookup()->enumerator; }
    // Positions the thread's enumerator on the first entry >= term; true when it is term.
    // With onlyIfPresent, a term its block's filter rules out is absent at once, the
    // enumerator left anywhere.
    bool seekEnum(SegmentTermEnum* e, const Term* term, bool onlyIfPresent);
    // A number no other reader of this process has, so that a per-thread cache entry of a
    // destroyed reader never matches a later one at the same address.
    static uint64_t newReaderId();
    void ensureIndexLoaded();
    // The last index entry <= term (0 when none is).
    int32_t indexOffset(const Term* term) const;
    // indexOffset() by the entries' texts alone, in [lo, hi].
    int32_t indexOffsetByTexts(const Term* term, int32_t lo, int32_t hi) const;
    // field's place among indexFieldNames, or -1 when the index has no entry of it.
    int32_t fieldRank(const TCHAR* field) const;
    // Makes indexKeys and the field table from the loaded index.
    void makeIndexKeys();
    // term against index entry i: negative, 0 or positive, as Term::compareTo.
    int32_t compareToIndex(const Term* term, int32_t i) const;
    void seekBlock(SegmentTermEnum* e, int32_t block) const;
    // Positions e at the nearest known entry <= term at or after the start of d's block
    // (term sorts in it), or at the block's start without d.
    void seekNear(SegmentTermEnum* e, const Term* term, int32_t block, const BlockDirectory* d);
    // Whether term sorts before index entry block + 1 (or there is none): always so in a
    // sound index for the block indexOffset() gave.
    bool beforeNextIndexEntry(const Term* term, int32_t block) const;
    // block's directory, made with e (moved anywhere) when it has none and the reader holds
    // fewer than MaxBlockDirectories; null when it has none.
    const BlockDirectory* blockDirectory(SegmentTermEnum* e, int32_t block);
    // A new directory of block, read with e (left on a sound entry). An empty one when
    // reading fails or ends where a sound block does not: the lookup then scans from the
    // block's start and meets the damage only if it gets there.
    BlockDirectory* makeBlockDirectory(SegmentTermEnum* e, int32_t block) const;
    // Whether e, having read block's entries up to end, stands where a sound dictionary
    // has it: on the entry the next index entry stands for and where that one points, or at
    // the end of the file after the last block.
    bool endsBlock(const SegmentTermEnum* e, int32_t block, int64_t end) const;
    void freeIndex();

    // What every lookup reads, together at the object's start (set at construction or
    // once the index is loaded, then only read).
    // Set once the index arrays are whole (release); read without the mutex (acquire).
    std::atomic<bool> indexLoaded{false};
    int32_t indexInterval = 128;  // mainEnum's
    int64_t termCount = 0;
    uint64_t readerId = newReaderId();
    // Entry i's field rank (its field's place among indexFieldNames) in the top 16 bits and
    // its first three text units (0 past the end) below: an entry's key is never above a
    // later entry's, so a binary search compares these, which lie together, and reads texts
    // only among entries of equal keys. Null when the index has too many fields.
    uint64_t* indexKeys = nullptr;
    int32_t indexTermCount = 0;
    // Per index entry its block's directory once made (null before): published with
    // compare-and-swap, freed with the index. Null when blocks are too short to need them.
    std::atomic<BlockDirectory*>* blockDirectories = nullptr;
    std::vector<const TCHAR*> indexFieldNames;  // the index's fields, in order
    // The index, written once under indexMutex, then only read: entry i is the term of
    // field indexFields[i] (a name of fieldInfos) and text indexTexts[indexTextStarts[i]]
    // up to indexTextStarts[i + 1], with its term info and ".tis" position. Flat arrays, so
    // that loading it allocates nothing per entry and a binary search reads little memory.
    const TCHAR** indexFields = nullptr;
    TCHAR* indexTexts = nullptr;
    int32_t* indexTextStarts = nullptr;
    TermInfo* indexInfos = nullptr;
    int64_t* indexPointers = nullptr;

    store::Directory* directory;
    std::u16string segment;
    FieldInfos* fieldInfos;
    util::ThreadLocal<ThreadLookup*, util::Deletor::Object> lookups;
    // The reader's own inputs; its enumerators read them without owning them.
    store::IndexInput* mainInput;
    store::IndexInput* indexInput;
    SegmentTermEnum* mainEnum;
    SegmentTermEnum* indexEnum;
    std::atomic<int32_t> blockDirectoryCount{0};
    util::Mutex indexMutex;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMINFOSREADER_H
