// Looks terms up in a segment's dictionary through its sparse in-memory index.
#include "vornix/index/TermInfosReader.h"

#include <atomic>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/KavrelError.h"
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
      indexEnum(nullptr),
      termCount(0),
      indexTerms(nullptr),
      indexTermCount(0),
      indexInfos(nullptr),
      indexPointers(nullptr),
      indexLoaded(false) {
    try {
        mainInput = directory->open(segment + u".tis");
        mainEnum = new SegmentTermEnum(mainInput, fieldInfos, false);
        termCount = mainEnum->getTermCount();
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
    if (indexTerms != nullptr) {
        for (int32_t i = 0; i < indexTermCount; ++i) {
            releaseRef(indexTerms[i]);
        }
    }
    delete[] indexTerms;
    indexTerms = nullptr;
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
    util::MutexGuard guard(indexMutex);
    if (indexLoaded) {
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
    indexTerms = new Term*[static_cast<size_t>(n) + 1]();
    indexInfos = new TermInfo[static_cast<size_t>(n) + 1];
    indexPointers = new int64_t[static_cast<size_t>(n) + 1];
    try {
        int32_t i = 0;
        while (i < n && indexEnum->next()) {
            const Term* t = indexEnum->currentTerm();
            indexTerms[i] = new Term();
            indexTerms[i]->set(t->field(), t->text(), t->textLength(), false);
            indexEnum->termInfoInto(&indexInfos[i]);
            indexPointers[i] = indexEnum->getIndexPointer();
            ++i;
            indexTermCount = i;
        }
    } catch (...) {
        freeIndex();
        throw;
    }
    indexLoaded = true;
    releaseRef(indexEnum);
    StreamCloser closer;
    closer.close(indexInput);
    closer.finish();
}

int32_t TermInfosReader::indexOffset(const Term* term) const {
    int32_t lo = 0;
    int32_t hi = indexTermCount - 1;
    while (lo <= hi) {
        int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
        int32_t r = term->compareTo(indexTerms[mid]);
        if (r < 0) {
            hi = mid - 1;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    // A sound index starts with the empty term, smaller than every term, so hi >= 0; a
    // damaged one is scanned from its first entry.
    return hi < 0 ? 0 : hi;
}

void TermInfosReader::seekBlock(SegmentTermEnum* e, int32_t block) const {
    int32_t interval = mainEnum->getIndexInterval();
    e->seekEntry(indexPointers[block], static_cast<int64_t>(block) * interval - 1,
                 indexTerms[block], &indexInfos[block]);
}

bool TermInfosReader::seekEnum(SegmentTermEnum* e, const Term* term) {
    // A thread looking terms up in increasing order mostly scans on from where it stands.
    bool scanOn = false;
    const Term* current = e->currentTerm();
    const Term* previous = e->previousTerm();
    if (current != nullptr &&
        ((previous != nullptr && term->compareTo(previous) > 0) || term->compareTo(current) >= 0)) {
        int64_t k = e->getPosition() / mainEnum->getIndexInterval() + 1;
        if (k >= indexTermCount || term->compareTo(indexTerms[k]) < 0) {
            scanOn = true;
        }
    }
    if (!scanOn) {
        seekBlock(e, indexOffset(term));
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
    present = seekEnum(t->enumerator, term);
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

SegmentTermEnum* TermInfosReader::terms() {
    return mainEnum->clone();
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
    seekEnum(e, term);
    return e->clone();
}

}  // namespace index
}  // namespace vornix
