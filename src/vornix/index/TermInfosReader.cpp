// Looks terms up in a segment's dictionary through its sparse in-memory index.
#include "vornix/index/TermInfosReader.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

const char* const DamagedIndexMessage = "term dictionary index is damaged";
// The smallest ".tii" entry: prefix, suffix, field, docFreq, two deltas and the index
// delta, one byte each.
constexpr int32_t SmallestIndexEntry = 7;

// Each thread remembers the enumerators it used last, a few readers at a time, so that a
// lookup needs neither the thread-local table's lock nor its search. The table still owns
// the enumerators; an entry lives no longer than its thread and matches only its reader.
struct EnumeratorCacheEntry {
    uint64_t readerId = 0;
    void* lookup = nullptr;
};
constexpr size_t EnumeratorCacheSize = 16;
thread_local EnumeratorCacheEntry enumeratorCache[EnumeratorCacheSize];
std::atomic<uint64_t> lastReaderId{0};

// term against the term of field (an interned name) and the length units of text:
// negative, 0 or positive, as Term::compareTo.
int32_t compareTermTo(const Term* term, const TCHAR* field, const TCHAR* text, int32_t length) {
    if (term->field() != field) {
        const int32_t byField =
            Term::compareTexts(term->field(), static_cast<int32_t>(util::textLength(term->field())),
                               field, static_cast<int32_t>(util::textLength(field)));
        if (byField != 0) {
            return byField;
        }
    }
    return Term::compareTexts(term->text(), term->textLength(), text, length);
}

// The entry of [lo, hi] that compare(entry) finds equal to the sought term, else the last one
// before it (lo - 1 when none is): a binary search over entries in order.
template <typename Compare>
int32_t searchLastAtOrBefore(int32_t lo, int32_t hi, Compare compare) {
    while (lo <= hi) {
        const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
        const int32_t r = compare(mid);
        if (r < 0) {
            hi = mid - 1;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    return hi;
}

// A block directory holds every DenseInterval-th entry of its block; blocks shorter than
// twice that get none. At most MaxBlockDirectories are made per reader (about 3 MB for
// blocks of 128 entries).
constexpr int32_t DenseInterval = 16;
constexpr int32_t MaxBlockDirectories = 4096;

}  // namespace

uint64_t TermInfosReader::newReaderId() {
    return lastReaderId.fetch_add(1, std::memory_order_relaxed) + 1;
}

TermInfosReader::TermInfosReader(store::Directory* directory_, const std::u16string& segment_,
                                 FieldInfos* fieldInfos_)
    : directory(directory_),
      segment(segment_),
      fieldInfos(fieldInfos_),
      mainInput(nullptr),
      indexInput(nullptr),
      mainEnum(nullptr),
      indexEnum(nullptr) {
    try {
        mainInput = directory->open(segment + u".tis");
        mainEnum = new SegmentTermEnum(mainInput, fieldInfos, false);
        termCount = mainEnum->getTermCount();
        indexInterval = mainEnum->getIndexInterval();
        indexInput = directory->open(segment + u".tii");
        indexEnum = new SegmentTermEnum(indexInput, fieldInfos, true);
    } catch (...) {
        releaseRef(mainEnum);
        releaseRef(indexEnum);
        discardStream(mainInput);
        discardStream(indexInput);
        throw;
    }
}

TermInfosReader::~TermInfosReader() {
    try {
        close();
    } catch (const KavrelError&) {
        // Closing from the destructor has no one to report to.
    }
}

void TermInfosReader::freeIndex() {
    if (blockDirectories != nullptr) {
        for (int32_t i = 0; i < indexTermCount; ++i) {
            delete blockDirectories[i].load(std::memory_order_acquire);
        }
        delete[] blockDirectories;
        blockDirectories = nullptr;
    }
    delete[] indexKeys;
    indexKeys = nullptr;
    indexFieldNames.clear();
    delete[] indexFields;
    indexFields = nullptr;
    delete[] indexTexts;
    indexTexts = nullptr;
    delete[] indexTextStarts;
    indexTextStarts = nullptr;
    delete[] indexInfos;
    indexInfos = nullptr;
    delete[] indexPointers;
    indexPointers = nullptr;
    indexTermCount = 0;
}

void TermInfosReader::close() {
    freeIndex();
    releaseRef(mainEnum);
    releaseRef(indexEnum);
    StreamCloser closer;
    closer.close(mainInput);
    closer.close(indexInput);
    closer.finish();
}

int32_t TermInfosReader::skipInterval() const {
    return mainEnum->getSkipInterval();
}

TermInfosReader::ThreadLookup::~ThreadLookup() {
    releaseRef(enumerator);
}

TermInfosReader::ThreadLookup* TermInfosReader::threadLookup() {
    EnumeratorCacheEntry& cached = enumeratorCache[readerId % EnumeratorCacheSize];
    if (cached.readerId == readerId) {
        return static_cast<ThreadLookup*>(cached.lookup);
    }
    ThreadLookup* t = lookups.get();
    if (t == nullptr) {
        SegmentTermEnum* e = mainEnum->clone();
        try {
            t = new ThreadLookup(e);
        } catch (...) {
            releaseRef(e);
            throw;
        }
        lookups.set(t);
    }
    cached.readerId = readerId;
    cached.lookup = t;
    return t;
}

void TermInfosReader::ensureIndexLoaded() {
    // Every lookup passes here: once loaded, without the lock.
    if (indexLoaded.load(std::memory_order_acquire)) {
        return;
    }
    util::MutexGuard guard(indexMutex);
    if (indexLoaded.load(std::memory_order_relaxed)) {
        return;
    }
    int64_t count = indexEnum->getTermCount();
    // Each index entry takes some bytes of ".tii", so a damaged count cannot size the arrays
    // beyond the file; a dictionary with terms has the empty first index entry at least.
    checkCountFits(indexInput, count, SmallestIndexEntry, DamagedIndexMessage);
    if (count == 0 && termCount > 0) {
        throw KavrelError(ErrorIo, DamagedIndexMessage);
    }
    int32_t n = static_cast<int32_t>(count);
    try {
        indexFields = new const TCHAR*[static_cast<size_t>(n) + 1]();
        indexTextStarts = new int32_t[static_cast<size_t>(n) + 2]();
        indexInfos = new TermInfo[static_cast<size_t>(n) + 1];
        indexPointers = new int64_t[static_cast<size_t>(n) + 1];
        // Texts are short: room for 8 units an entry, doubled as needed.
        int64_t textCapacity = static_cast<int64_t>(n) * 8 + 16;
        indexTexts = new TCHAR[static_cast<size_t>(textCapacity)];
        int64_t textLength = 0;
        int32_t i = 0;
        while (i < n && indexEnum->next()) {
            const Term* t = indexEnum->currentTerm();
            const int32_t length = t->textLength();
            if (textLength + length > textCapacity) {
                const int64_t grown = (textLength + length) * 2;
                // An index of 2^31 units of text is damage: the offsets are 32-bit.
                if (grown > INT32_MAX) {
                    throw KavrelError(ErrorIo, DamagedIndexMessage);
                }
                TCHAR* texts = new TCHAR[static_cast<size_t>(grown)];
                std::memcpy(texts, indexTexts, static_cast<size_t>(textLength) * sizeof(TCHAR));
                delete[] indexTexts;
                indexTexts = texts;
                textCapacity = grown;
            }
            std::memcpy(indexTexts + textLength, t->text(),
                        static_cast<size_t>(length) * sizeof(TCHAR));
            textLength += length;
            indexFields[i] = t->field();
            indexTextStarts[i + 1] = static_cast<int32_t>(textLength);
            indexEnum->termInfoInto(&indexInfos[i]);
            indexPointers[i] = indexEnum->getIndexPointer();
            ++i;
            indexTermCount = i;
        }
        makeIndexKeys();
        if (indexInterval >= 2 * DenseInterval) {
            blockDirectories = new std::atomic<BlockDirectory*>[static_cast<size_t>(n) + 1];
            for (int32_t k = 0; k <= n; ++k) {
                blockDirectories[k].store(nullptr, std::memory_order_relaxed);
            }
        }
    } catch (...) {
        freeIndex();
        throw;
    }
    indexLoaded.store(true, std::memory_order_release);
    releaseRef(indexEnum);
    StreamCloser closer;
    closer.close(indexInput);
    closer.finish();
}

int32_t TermInfosReader::compareToIndex(const Term* term, int32_t i) const {
    const int32_t start = indexTextStarts[i];
    return compareTermTo(term, indexFields[i], indexTexts + start, indexTextStarts[i + 1] - start);
}

namespace {

uint64_t textKey(const TCHAR* text, int32_t length) {
    uint64_t key = 0;
    for (int32_t i = 0; i < 3; ++i) {
        key = key << 16 | (i < length ? static_cast<uint16_t>(text[i]) : 0);
    }
    return key;
}

constexpr int32_t FieldRankShift = 48;
constexpr size_t MaxKeyedFields = 1 << 16;
// Up to this many fields an index's field is found by its name's pointer, one by one.
constexpr size_t LinearFieldSearch = 8;

}  // namespace

void TermInfosReader::makeIndexKeys() {
    indexKeys = new uint64_t[static_cast<size_t>(indexTermCount) + 1];
    for (int32_t i = 0; i < indexTermCount; ++i) {
        // Entries come in field order; fields are interned, so a new pointer is a new field.
        if (i == 0 || indexFields[i] != indexFields[i - 1]) {
            if (indexFieldNames.size() == MaxKeyedFields) {
                delete[] indexKeys;
                indexKeys = nullptr;
                indexFieldNames.clear();
                return;
            }
            indexFieldNames.push_back(indexFields[i]);
        }
        const int32_t start = indexTextStarts[i];
        indexKeys[i] = static_cast<uint64_t>(indexFieldNames.size() - 1) << FieldRankShift |
                       textKey(indexTexts + start, indexTextStarts[i + 1] - start);
    }
}

int32_t TermInfosReader::fieldRank(const TCHAR* field) const {
    const size_t count = indexFieldNames.size();
    if (count <= LinearFieldSearch) {
        // Field names are interned: the same name is the same pointer.
        for (size_t rank = 0; rank < count; ++rank) {
            if (indexFieldNames[rank] == field) {
                return static_cast<int32_t>(rank);
            }
        }
        return -1;
    }
    const int32_t length = static_cast<int32_t>(util::textLength(field));
    size_t lo = 0;
    size_t hi = count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const TCHAR* name = indexFieldNames[mid];
        const int32_t r =
            Term::compareTexts(field, length, name, static_cast<int32_t>(util::textLength(name)));
        if (r == 0) {
            return static_cast<int32_t>(mid);
        }
        if (r < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

int32_t TermInfosReader::indexOffset(const Term* term) const {
    const int32_t rank = indexKeys != nullptr ? fieldRank(term->field()) : -1;
    if (rank < 0) {
        // A field with no index entry here (or no keys): by the texts.
        return indexOffsetByTexts(term, 0, indexTermCount - 1);
    }
    const uint64_t key =
        static_cast<uint64_t>(rank) << FieldRankShift | textKey(term->text(), term->textLength());
    const uint64_t* begin = indexKeys;
    const uint64_t* end = begin + indexTermCount;
    // Entries of smaller keys sort before term, of larger ones after it; only those of
    // equal keys need their texts compared.
    const int32_t firstTie = static_cast<int32_t>(std::lower_bound(begin, end, key) - begin);
    // Ties are few but for texts sharing a long prefix: gallop past them.
    int32_t step = 1;
    int32_t past = firstTie;
    while (past < indexTermCount && indexKeys[past] == key) {
        past += step;
        step *= 2;
    }
    const int32_t lastTie =
        static_cast<int32_t>(
            std::upper_bound(begin + firstTie, begin + std::min(past, indexTermCount), key) -
            begin) -
        1;
    if (firstTie > lastTie) {
        return lastTie < 0 ? 0 : lastTie;
    }
    return indexOffsetByTexts(term, firstTie, lastTie);
}

int32_t TermInfosReader::indexOffsetByTexts(const Term* term, int32_t lo, int32_t hi) const {
    const int32_t at =
        searchLastAtOrBefore(lo, hi, [&](int32_t i) { return compareToIndex(term, i); });
    // A sound index starts with the empty term, smaller than every term, so at >= 0; a
    // damaged one is scanned from its first entry.
    return at < 0 ? 0 : at;
}

void TermInfosReader::seekBlock(SegmentTermEnum* e, int32_t block) const {
    const int32_t interval = indexInterval;
    const int32_t start = indexTextStarts[block];
    e->seekEntry(indexPointers[block], static_cast<int64_t>(block) * interval - 1,
                 indexFields[block], indexTexts + start, indexTextStarts[block + 1] - start,
                 &indexInfos[block]);
}

void TermInfosReader::BlockDirectory::addToFilter(int32_t hash) {
    uint64_t h = static_cast<uint32_t>(hash) * 0x9E3779B97F4A7C15u;
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t bit = static_cast<uint32_t>(h >> 54);
        filter[bit / 64] |= uint64_t(1) << (bit % 64);
        h <<= 10;
    }
}

bool TermInfosReader::BlockDirectory::mayHold(int32_t hash) const {
    uint64_t h = static_cast<uint32_t>(hash) * 0x9E3779B97F4A7C15u;
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t bit = static_cast<uint32_t>(h >> 54);
        if ((filter[bit / 64] & uint64_t(1) << (bit % 64)) == 0) {
            return false;
        }
        h <<= 10;
    }
    return true;
}

int32_t TermInfosReader::BlockDirectory::lastAtOrBefore(const Term* term) const {
    return searchLastAtOrBefore(0, static_cast<int32_t>(entries.size()) - 1, [&](int32_t i) {
        const Entry& entry = entries[static_cast<size_t>(i)];
        return compareTermTo(term, entry.field, texts.data() + entry.textStart, entry.textLength);
    });
}

TermInfosReader::BlockDirectory* TermInfosReader::makeBlockDirectory(SegmentTermEnum* e,
                                                                     int32_t block) const {
    std::unique_ptr<BlockDirectory> d(new BlockDirectory());
    const int64_t interval = indexInterval;
    const int64_t first = block * interval;
    const int64_t end = std::min(first + interval, termCount);
    try {
        seekBlock(e, block);
        // The index entry's own term is found standing on it.
        d->addToFilter(e->currentTerm()->hashCode());
        while (e->getPosition() + 1 < end && e->next()) {
            const Term* t = e->currentTerm();
            d->addToFilter(t->hashCode());
            const int64_t p = e->getPosition();
            if ((p - first + 1) % DenseInterval != 0 || p + 1 >= end) {
                continue;
            }
            BlockDirectory::Entry entry;
            entry.field = t->field();
            entry.textStart = static_cast<int32_t>(d->texts.size());
            entry.textLength = t->textLength();
            entry.position = p;
            entry.pointer = e->getFilePointer();
            e->termInfoInto(&entry.info);
            d->texts.append(t->text(), static_cast<size_t>(t->textLength()));
            d->entries.push_back(entry);
        }
        if (!endsBlock(e, block, end)) {
            throw KavrelError(ErrorIo, "term dictionary is damaged");
        }
    } catch (const KavrelError&) {
        // Damage: the lookups scan from the block's start as without a directory, and meet
        // it as they would have. e, stopped inside an entry, stands on the block's start.
        d->entries.clear();
        std::fill(std::begin(d->filter), std::end(d->filter), ~uint64_t(0));
        seekBlock(e, block);
    }
    return d.release();
}

bool TermInfosReader::endsBlock(const SegmentTermEnum* e, int32_t block, int64_t end) const {
    const Term* t = e->currentTerm();
    if (t == nullptr || e->getPosition() != end - 1) {
        return false;
    }
    if (block + 1 < indexTermCount) {
        // The next index entry stands for the block's last entry and points past it.
        return e->getFilePointer() == indexPointers[block + 1] && compareToIndex(t, block + 1) == 0;
    }
    return e->getFilePointer() == e->getFileLength();
}

const TermInfosReader::BlockDirectory* TermInfosReader::blockDirectory(SegmentTermEnum* e,
                                                                       int32_t block) {
    if (blockDirectories == nullptr) {
        return nullptr;
    }
    std::atomic<BlockDirectory*>& slot = blockDirectories[block];
    BlockDirectory* d = slot.load(std::memory_order_acquire);
    if (d != nullptr ||
        blockDirectoryCount.load(std::memory_order_relaxed) >= MaxBlockDirectories) {
        return d;
    }
    d = makeBlockDirectory(e, block);
    BlockDirectory* held = nullptr;
    if (!slot.compare_exchange_strong(held, d, std::memory_order_acq_rel)) {
        // Another thread made it first.
        delete d;
        return held;
    }
    blockDirectoryCount.fetch_add(1, std::memory_order_relaxed);
    return d;
}

void TermInfosReader::seekNear(SegmentTermEnum* e, const Term* term, int32_t block,
                               const BlockDirectory* d) {
    const int32_t near = d != nullptr ? d->lastAtOrBefore(term) : -1;
    if (near < 0) {
        seekBlock(e, block);
        return;
    }
    const BlockDirectory::Entry& entry = d->entries[static_cast<size_t>(near)];
    e->seekEntry(entry.pointer, entry.position, entry.field, d->texts.data() + entry.textStart,
                 entry.textLength, &entry.info);
}

bool TermInfosReader::beforeNextIndexEntry(const Term* term, int32_t block) const {
    if (block + 1 >= indexTermCount) {
        return true;
    }
    const int32_t rank = indexKeys != nullptr ? fieldRank(term->field()) : -1;
    if (rank >= 0) {
        // The keys, which lie together, decide unless they are equal.
        const uint64_t key = static_cast<uint64_t>(rank) << FieldRankShift |
                             textKey(term->text(), term->textLength());
        if (key != indexKeys[block + 1]) {
            return key < indexKeys[block + 1];
        }
    }
    return compareToIndex(term, block + 1) < 0;
}

bool TermInfosReader::seekEnum(SegmentTermEnum* e, const Term* term, bool onlyIfPresent) {
    int32_t block = -1;
    const BlockDirectory* d = nullptr;
    if (onlyIfPresent) {
        // The block's filter needs neither the enumerator nor the file: most lookups of a
        // term that few segments hold end here.
        block = indexOffset(term);
        d = blockDirectory(e, block);
        if (d != nullptr && !d->mayHold(term->hashCode()) && beforeNextIndexEntry(term, block)) {
            return false;
        }
    }
    // A thread looking terms up in increasing order mostly scans on from where it stands.
    bool scanOn = false;
    const Term* current = e->currentTerm();
    const Term* previous = e->previousTerm();
    if (current != nullptr &&
        ((previous != nullptr && term->compareTo(previous) > 0) || term->compareTo(current) >= 0)) {
        int64_t k = e->getPosition() / indexInterval + 1;
        if (k >= indexTermCount || compareToIndex(term, static_cast<int32_t>(k)) < 0) {
            scanOn = true;
        }
    }
    if (!scanOn) {
        if (block < 0) {
            block = indexOffset(term);
            d = blockDirectory(e, block);
        }
        seekNear(e, term, block, d);
    }

    e->scanTo(term);
    if (e->getPosition() < 0) {
        // Still before the first entry (the term sorts at or before the empty term of the
        // index start): the first real entry is the first one >= term.
        e->next();
    }
    const Term* found = e->currentTerm();
    return found != nullptr && found->equals(term);
}

bool TermInfosReader::get(const Term* term, TermInfo* info) {
    if (termCount == 0) {
        return false;
    }
    ensureIndexLoaded();
    ThreadLookup* t = threadLookup();
    bool present = false;
    if (t->recent.find(term, &present, info)) {
        return present;
    }
    present = seekEnum(t->enumerator, term, true);
    if (present) {
        t->enumerator->termInfoInto(info);
    }
    t->recent.put(term, present ? info : nullptr);
    return present;
}

TermInfo* TermInfosReader::get(const Term* term) {
    TermInfo info;
    return get(term, &info) ? new TermInfo(info) : nullptr;
}

void TermInfosReader::remember(const Term* term, const TermInfo* info) {
    threadLookup()->recent.put(term, info);
}

void TermInfosReader::forEachIndexTerm(const IndexTermVisitor& visit) {
    if (termCount == 0) {
        return;
    }
    ensureIndexLoaded();
    for (int32_t i = 1; i < indexTermCount; ++i) {
        const int32_t start = indexTextStarts[i];
        visit(indexFields[i], indexTexts + start, indexTextStarts[i + 1] - start, indexInfos[i]);
    }
}

SegmentTermEnum* TermInfosReader::terms() {
    SegmentTermEnum* e = mainEnum->clone();
    e->setOwner(this);
    return e;
}

SegmentTermEnum* TermInfosReader::terms(const Term* term) {
    if (termCount == 0) {
        // Nothing to stand on: a clone moved past the (empty) end has no current term.
        SegmentTermEnum* e = mainEnum->clone();
        e->next();
        return e;
    }
    ensureIndexLoaded();
    SegmentTermEnum* e = getEnum();
    seekEnum(e, term, false);
    SegmentTermEnum* copy = e->clone();
    copy->setOwner(this);
    return copy;
}

}  // namespace index
}  // namespace vornix
