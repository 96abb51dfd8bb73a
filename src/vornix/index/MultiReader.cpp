// The multi-reader and its postings iterators over several sub-readers.
#include "vornix/index/MultiReader.h"

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "vornix/document/Document.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/MultiTermEnum.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/SegmentTermDocs.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/Directory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {

using util::MutexGuard;

namespace {

// What a thread's last docFreq() of a term in a multi-reader found in each segment, a few
// terms at a time: a query asks for the postings of the same term next, which then look
// nothing up again. Matches only the multi-reader of its number, never a later one.
struct SegmentOutcomes {
    uint64_t lookupId = 0;  // 0 while unused or being filled
    // Compared before the strings, so that most mismatches are settled without reading any text.
    int32_t hash = 0;
    std::u16string field;
    std::u16string text;
    // One entry per sub-reader, in sub-reader order. infos[i] means something only where
    // present[i] is 1; elsewhere it may still hold what an earlier term left there.
    std::vector<uint8_t> present;
    std::vector<TermInfo> infos;
};
// Each term has exactly one slot it can use, so two terms falling on the same slot overwrite each
// other. That costs only a repeated lookup, since findOutcomes() compares the whole key. The slots
// are per thread and need no lock.
constexpr size_t OutcomeSlots = 8;
thread_local SegmentOutcomes recentOutcomes[OutcomeSlots];
std::atomic<uint64_t> lastLookupId{0};

SegmentOutcomes& outcomesSlot(const Term* t) {
    // The cast keeps the index in range for negative hashes: -1 becomes 4294967295 and gives slot
    // 7, where a signed remainder would give -1.
    return recentOutcomes[static_cast<uint32_t>(t->hashCode()) % OutcomeSlots];
}

// Returns the record docFreq() left on this thread for this very term and multi-reader, or null.
// The result points into the slot, so it holds good only until the next docFreq() on this thread
// that falls on the same slot.
const SegmentOutcomes* findOutcomes(uint64_t lookupId, const Term* t) {
    const SegmentOutcomes& o = outcomesSlot(t);
    const size_t length = static_cast<size_t>(t->textLength());
    if (o.lookupId != lookupId || o.hash != t->hashCode() || o.text.size() != length ||
        std::memcmp(o.text.data(), t->text(), length * sizeof(TCHAR)) != 0 ||
        o.field != t->field()) {
        return nullptr;
    }
    return &o;
}

}  // namespace

MultiReader::MultiReader(IndexReader** subReaders_)
    : IndexReader(subReaders_ != nullptr && subReaders_[0] != nullptr ? subReaders_[0]->directory()
                                                                      : nullptr) {
    initialize(subReaders_);
}

MultiReader::MultiReader(vornix::store::Directory* directory, SegmentInfos* infos,
                         IndexReader** subReaders_)
    : IndexReader(directory, infos, false) {
    initialize(subReaders_);
}

// Shared by both constructors. Copies the pointers out of the caller's array, which may be null
// and then counts as empty, and builds the numbering: sub-readers with maxDoc() 10, 0 and 15 give
// starts 0, 10, 10, 25. The numbering is not rebuilt afterwards, so a sub-reader's maxDoc() must
// not change while this reader lives.
void MultiReader::initialize(IndexReader** subReaders_) {
    anyDeletions = false;
    numDocsCache = -1;
    subReaderCount = 0;
    if (subReaders_ != nullptr) {
        while (subReaders_[subReaderCount] != nullptr) {
            ++subReaderCount;
        }
    }
    subReaders = new IndexReader*[subReaderCount + 1];
    starts = new int32_t[subReaderCount + 1];
    int32_t total = 0;
    for (int32_t i = 0; i < subReaderCount; ++i) {
        subReaders[i] = subReaders_[i];
        starts[i] = total;
        total += subReaders[i]->maxDoc();
        if (subReaders[i]->hasDeletions()) {
            anyDeletions = true;
        }
    }
    subReaders[subReaderCount] = nullptr;
    // The extra entry is the end of the last sub-reader's range. MultiTermDocs::skipTo() reads
    // starts[i + 1] as the end of sub-reader i, the last one included.
    starts[subReaderCount] = total;
    maxDocCount = total;
    segments.reset(new SegmentReader*[subReaderCount + 1]());
    for (int32_t i = 0; i < subReaderCount; ++i) {
        // Null for a reader of another kind; docFreq() and the postings iterators then go through
        // the general IndexReader calls for it.
        segments[i] = dynamic_cast<SegmentReader*>(subReaders[i]);
    }
    // fetch_add returns the old value, so the first reader gets 1 and 0 stays free to mean "none".
    // Relaxed order is enough because only uniqueness matters, not the order relative to other
    // memory.
    lookupId = lastLookupId.fetch_add(1, std::memory_order_relaxed) + 1;
}

MultiReader::~MultiReader() {
    for (int32_t i = 0; i < subReaderCount; ++i) {
        releaseRef(subReaders[i]);
    }
    delete[] subReaders;
    delete[] starts;
}

IndexReader* MultiReader::getSubReader(int32_t i) const {
    return i >= 0 && i < subReaderCount ? subReaders[i] : nullptr;
}

int32_t MultiReader::readerIndex(int32_t n) const {
    return readerIndex(n, starts, subReaderCount);
}

// Binary search that ends with hi on the last start below n when no start equals n. With starts 0,
// 10, 10 and count 3, n = 7 gives 0 and n = 12 gives 2; n = 10 hits entry 1 and moves on to 2,
// since entry 1 is empty. n below starts[0] gives -1.
int32_t MultiReader::readerIndex(int32_t n, const int32_t* starts, int32_t count) {
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) >> 1;
        const int32_t midValue = starts[mid];
        if (n < midValue) {
            hi = mid - 1;
        } else if (n > midValue) {
            lo = mid + 1;
        } else {
            // Empty sub-readers share their start with the next one: the last one wins.
            while (mid + 1 < count && starts[mid + 1] == midValue) {
                ++mid;
            }
            return mid;
        }
    }
    return hi;
}

int32_t MultiReader::numDocs() {
    MutexGuard guard(readerMutex);
    // Summed on the first call and kept until applyDelete() or applyUndeleteAll() sets the cache
    // back to -1.
    if (numDocsCache == -1) {
        int32_t total = 0;
        for (int32_t i = 0; i < subReaderCount; ++i) {
            total += subReaders[i]->numDocs();
        }
        numDocsCache = total;
    }
    return numDocsCache;
}

bool MultiReader::document(int32_t n, vornix::document::Document& doc) {
    // Also covers a reader with no sub-readers: maxDocCount is then 0, every n is refused, and
    // readerIndex() is not reached with an empty table.
    if (n < 0 || n >= maxDocCount) {
        return false;
    }
    const int32_t i = readerIndex(n);
    // Sub-readers number their own documents from 0: with starts 0, 10, 10, 25, document 12 is
    // document 2 of sub-reader 2.
    return subReaders[i]->document(n - starts[i], doc);
}

bool MultiReader::isDeleted(int32_t n) {
    // The flag spares the search and the sub-reader call while nothing is deleted. A number out of
    // range counts as not deleted.
    if (!anyDeletions || n < 0 || n >= maxDocCount) {
        return false;
    }
    const int32_t i = readerIndex(n);
    return subReaders[i]->isDeleted(n - starts[i]);
}

bool MultiReader::termFreqVectors(int32_t doc, Array<TermFreqVector*>& result) {
    if (doc < 0 || doc >= maxDocCount) {
        return false;
    }
    const int32_t i = readerIndex(doc);
    return subReaders[i]->termFreqVectors(doc - starts[i], result);
}

TermFreqVector* MultiReader::termFreqVector(int32_t doc, const TCHAR* field) {
    if (doc < 0 || doc >= maxDocCount) {
        return nullptr;
    }
    const int32_t i = readerIndex(doc);
    return subReaders[i]->termFreqVector(doc - starts[i], field);
}

// True as soon as one sub-reader has norms for the field. Takes no lock itself, as norms() calls
// it with readerMutex already held.
bool MultiReader::hasNorms(const TCHAR* field) {
    for (int32_t i = 0; i < subReaderCount; ++i) {
        if (subReaders[i]->hasNorms(field)) {
            return true;
        }
    }
    return false;
}

// Makes the array of default norms on first use and hands out the same one for every field without
// norms. Called with readerMutex held, which guards the lazy creation.
uint8_t* MultiReader::substitute() {
    if (!substituteNorms) {
        substituteNorms.reset(new uint8_t[maxDocCount > 0 ? maxDocCount : 1]);
        std::memset(substituteNorms.get(), SubstituteNorm, maxDocCount);
    }
    return substituteNorms.get();
}

// The returned array belongs to this reader, has one byte per document in combined numbering, and
// is freed only when the reader is destroyed.
uint8_t* MultiReader::norms(const TCHAR* field) {
    MutexGuard guard(readerMutex);
    auto found = normsCache.find(std::u16string(field));
    if (found != normsCache.end()) {
        return found->second.get();
    }
    if (!hasNorms(field)) {
        return substitute();
    }
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[maxDocCount > 0 ? maxDocCount : 1]);
    for (int32_t i = 0; i < subReaderCount; ++i) {
        // Each sub-reader fills its own slice, beginning at its start. The array enters the cache
        // only once all slices are filled, so an exception here leaves nothing half-built behind.
        subReaders[i]->norms(field, bytes.get() + starts[i]);
    }
    uint8_t* result = bytes.get();
    normsCache.emplace(std::u16string(field), std::move(bytes));
    return result;
}

// Fills the caller's buffer, which needs room for maxDoc() bytes. Uses a cached array when there
// is one but does not create one.
void MultiReader::norms(const TCHAR* field, uint8_t* bytes) {
    MutexGuard guard(readerMutex);
    auto found = normsCache.find(std::u16string(field));
    if (found != normsCache.end()) {
        std::memcpy(bytes, found->second.get(), maxDocCount);
        return;
    }
    for (int32_t i = 0; i < subReaderCount; ++i) {
        subReaders[i]->norms(field, bytes + starts[i]);
    }
}

void MultiReader::applySetNorm(int32_t doc, const TCHAR* field, uint8_t value) {
    MutexGuard guard(readerMutex);
    auto found = normsCache.find(std::u16string(field));
    if (found != normsCache.end()) {
        // Scorers may still hold the cached array: keep it alive until the reader goes.
        retiredNorms.push_back(std::move(found->second));
        // With the entry gone, the next norms() call gathers the field afresh from the sub-readers
        // and so picks up the new value.
        normsCache.erase(found);
    }
    const int32_t i = readerIndex(doc);
    subReaders[i]->setNorm(doc - starts[i], field, value);
}

void MultiReader::applyDelete(int32_t doc) {
    MutexGuard guard(readerMutex);
    numDocsCache = -1;
    const int32_t i = readerIndex(doc);
    subReaders[i]->deleteDocument(doc - starts[i]);
    // Raised after the sub-reader has recorded the deletion, so a thread that reads the flag
    // without the lock and finds it set by this call goes on to ask a sub-reader that already
    // knows.
    anyDeletions = true;
}

void MultiReader::applyUndeleteAll() {
    MutexGuard guard(readerMutex);
    for (int32_t i = 0; i < subReaderCount; ++i) {
        subReaders[i]->undeleteAll();
    }
    anyDeletions = false;
    numDocsCache = -1;
}

void MultiReader::commitChanges() {
    for (int32_t i = 0; i < subReaderCount; ++i) {
        subReaders[i]->commit();
    }
}

// Closes every sub-reader even when some fail, then rethrows the first failure; later ones are
// dropped.
void MultiReader::closeFiles() {
    MutexGuard guard(readerMutex);
    std::exception_ptr failure;
    for (int32_t i = 0; i < subReaderCount; ++i) {
        try {
            subReaders[i]->close();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void MultiReader::fieldNames(int32_t options, std::vector<std::u16string>& result) {
    // Starts from the names already in result, so the call appends only new ones, in the order
    // they are first met.
    std::unordered_set<std::u16string> seen(result.begin(), result.end());
    for (int32_t i = 0; i < subReaderCount; ++i) {
        std::vector<std::u16string> names;
        subReaders[i]->fieldNames(options, names);
        for (std::u16string& name : names) {
            if (seen.insert(name).second) {
                result.push_back(std::move(name));
            }
        }
    }
}

TermEnum* MultiReader::terms() {
    return new MultiTermEnum(subReaders, starts, nullptr);
}

TermEnum* MultiReader::terms(Term* t) {
    return new MultiTermEnum(subReaders, starts, t);
}

// Adds up the sub-readers' counts and, on the way, records each segment's TermInfo for a later
// MultiTermDocs::seek() on the same thread.
int32_t MultiReader::docFreq(Term* t) {
    SegmentOutcomes& o = outcomesSlot(t);
    // Unusable until whole: a failing lookup leaves it matching nothing.
    o.lookupId = 0;
    o.present.assign(static_cast<size_t>(subReaderCount), 0);
    o.infos.resize(static_cast<size_t>(subReaderCount));
    int32_t total = 0;
    for (int32_t i = 0; i < subReaderCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (segments[i] == nullptr) {
            // Other readers yield only a count. present stays 0 for them, and the iterator asks
            // them again when it reaches them.
            addDocFreq(total, subReaders[i]->docFreq(t));
        } else if (segments[i]->termInfo(t, &o.infos[k])) {
            o.present[k] = 1;
            addDocFreq(total, o.infos[k].docFreq);
        }
    }
    o.hash = t->hashCode();
    o.field.assign(t->field());
    o.text.assign(t->text(), static_cast<size_t>(t->textLength()));
    // Written last, as this is what makes the record match.
    o.lookupId = lookupId;
    return total;
}

TermDocs* MultiReader::termDocs() {
    return new MultiTermDocs(subReaders, starts, segments.get(), lookupId);
}

TermPositions* MultiReader::termPositions() {
    return new MultiTermPositions(subReaders, starts, segments.get(), lookupId);
}

MultiTermDocs::MultiTermDocs(IndexReader** subReaders_, const int32_t* starts_,
                             SegmentReader* const* segments, uint64_t lookupId_)
    : subTermDocsArray(nullptr),
      subReaders(subReaders_),
      subReaderCount(0),
      starts(starts_),
      term(nullptr),
      base(0),
      nextSubReader(0),
      current(nullptr),
      lookupId(segments != nullptr ? lookupId_ : 0) {
    while (subReaders[subReaderCount] != nullptr) {
        ++subReaderCount;
    }
    // Only null slots here: the sub-iterators come from the virtual subTermDocs(), and a call from
    // this constructor would not reach the override in MultiTermPositions.
    subTermDocsArray = new TermDocs*[subReaderCount > 0 ? subReaderCount : 1]();
    entries.reset(new Entry[subReaderCount > 0 ? subReaderCount : 1]);
    for (int32_t i = 0; i < subReaderCount; ++i) {
        entries[i].segment =
            segments != nullptr ? segments[i] : dynamic_cast<SegmentReader*>(subReaders[i]);
    }
}

MultiTermDocs::~MultiTermDocs() {
    MultiTermDocs::close();
}

void MultiTermDocs::seek(Term* term_) {
    if (term_ != nullptr) {
        // Taken before the old reference is released, so seeking again to the term already held
        // cannot destroy it in between.
        term_->addRef();
    }
    releaseRef(term);
    term = term_;
    base = 0;
    nextSubReader = 0;
    current = nullptr;
    const SegmentOutcomes* found =
        term != nullptr && lookupId != 0 ? findOutcomes(lookupId, term) : nullptr;
    for (int32_t i = 0; i < subReaderCount; ++i) {
        Entry& entry = entries[i];
        if (found != nullptr) {
            const size_t k = static_cast<size_t>(i);
            // The outcome goes into the entries now, since a later docFreq() on this thread may
            // refill the slot before the sub-iterators are opened.
            entry.present = entry.segment != nullptr && found->present[k] != 0;
            if (entry.present) {
                entry.info.set(&found->infos[k]);
            }
        } else {
            entry.present = term != nullptr && entry.segment != nullptr &&
                            entry.segment->termInfo(term, &entry.info);
        }
    }
}

void MultiTermDocs::seek(TermEnum* termEnum) {
    seek(termEnum->term(false));
}

TermDocs* MultiTermDocs::subTermDocs(IndexReader* reader) {
    return reader->termDocs();
}

TermDocs* MultiTermDocs::termDocsAt(int32_t i) {
    // A sub-reader without the term has nothing to walk: no iterator is made for it.
    if (term == nullptr) {
        return nullptr;
    }
    Entry& entry = entries[i];
    // Segment readers were settled by seek(); any other reader is asked for its count only now,
    // when the walk gets to it.
    if (entry.segment != nullptr ? !entry.present : subReaders[i]->docFreq(term) == 0) {
        return nullptr;
    }
    if (subTermDocsArray == nullptr) {
        // close() frees the array, so a seek after it finds none and starts a new one.
        subTermDocsArray = new TermDocs*[subReaderCount > 0 ? subReaderCount : 1]();
    }
    TermDocs*& docs = subTermDocsArray[i];
    if (docs == nullptr) {
        docs = subTermDocs(subReaders[i]);
        // Stays null when the iterator is of another kind; the seek below then goes by term.
        entry.docs = entry.segment != nullptr ? dynamic_cast<SegmentTermDocs*>(docs) : nullptr;
    }
    if (entry.docs != nullptr) {
        // Positions from the TermInfo found in seek(), with no second dictionary lookup. The cast
        // picks the overload taking a TermInfo.
        entry.docs->seek(static_cast<const TermInfo*>(&entry.info));
    } else {
        docs->seek(term);
    }
    return docs;
}

// Valid only after next() or skipTo() has returned true; before that there may be no current
// sub-iterator.
int32_t MultiTermDocs::doc() const {
    return base + current->doc();
}

int32_t MultiTermDocs::freq() const {
    return current->freq();
}

// Drains the current sub-iterator, then opens the following ones until one has a posting. A
// sub-reader without the term leaves current null and the loop moves on. With starts 0, 10, 25,
// local document 3 of sub-reader 1 comes out of doc() as 13.
bool MultiTermDocs::next() {
    for (;;) {
        if (current != nullptr && current->next()) {
            return true;
        }
        if (nextSubReader >= subReaderCount) {
            return false;
        }
        base = starts[nextSubReader];
        current = termDocsAt(nextSubReader);
        ++nextSubReader;
    }
}

// Fills from one sub-reader per call, so fewer than length entries does not mean the end; only 0
// does. length must be positive, because an empty batch is taken as the sub-reader being
// exhausted.
int32_t MultiTermDocs::read(int32_t* docs, int32_t* freqs, int32_t length) {
    for (;;) {
        while (current == nullptr) {
            if (nextSubReader >= subReaderCount) {
                return 0;
            }
            base = starts[nextSubReader];
            current = termDocsAt(nextSubReader);
            ++nextSubReader;
        }
        const int32_t filled = current->read(docs, freqs, length);
        if (filled == 0) {
            current = nullptr;
            continue;
        }
        for (int32_t i = 0; i < filled; ++i) {
            // Only the filled entries are shifted, all by the same base, as a batch never crosses
            // into the next sub-reader.
            docs[i] += base;
        }
        return filled;
    }
}

bool MultiTermDocs::skipTo(int32_t target) {
    // Each sub-iterator skips within its own segment, with its own skip data; sub-readers
    // whose documents all lie below the target are passed over unread.
    for (;;) {
        if (current != nullptr) {
            // nextSubReader is one past the current sub-reader, so its start is where the current
            // range ends. With starts 0, 10, 25 and sub-reader 0 current, target 12 fails the test
            // and the sub-iterator is dropped without a skip.
            if (target < starts[nextSubReader] && current->skipTo(target - base)) {
                return true;
            }
            current = nullptr;
        }
        if (nextSubReader >= subReaderCount) {
            return false;
        }
        // Stops at the last sub-reader starting at or below the target, but never goes back. When
        // the current one has nothing left at or after the target, the next may start above it:
        // target 5 against base 10 becomes -5, which its first posting satisfies.
        while (nextSubReader + 1 < subReaderCount && starts[nextSubReader + 1] <= target) {
            ++nextSubReader;
        }
        base = starts[nextSubReader];
        current = termDocsAt(nextSubReader);
        ++nextSubReader;
    }
}

void MultiTermDocs::close() {
    if (subTermDocsArray != nullptr) {
        for (int32_t i = 0; i < subReaderCount; ++i) {
            if (subTermDocsArray[i] != nullptr) {
                subTermDocsArray[i]->close();
                releaseRef(subTermDocsArray[i]);
            }
        }
        delete[] subTermDocsArray;
        subTermDocsArray = nullptr;
    }
    for (int32_t i = 0; entries != nullptr && i < subReaderCount; ++i) {
        // These point to the sub-iterators just released and must not outlive them.
        entries[i].docs = nullptr;
        entries[i].present = false;
    }
    current = nullptr;
    base = 0;
    nextSubReader = 0;
    releaseRef(term);
}

MultiTermPositions::MultiTermPositions(IndexReader** subReaders_, const int32_t* starts_,
                                       SegmentReader* const* segments, uint64_t lookupId_)
    : MultiTermDocs(subReaders_, starts_, segments, lookupId_) {}

// Called by termDocsAt(), so every sub-iterator of this class is a positions iterator, held as its
// TermDocs side. nextPosition() relies on this when it converts current back.
TermDocs* MultiTermPositions::subTermDocs(IndexReader* reader) {
    TermPositions* positions = reader->termPositions();
    return positions->asTermDocs();
}

// Needs a current document, from next() or skipTo(). Positions are counted within the document, so
// no base is added.
int32_t MultiTermPositions::nextPosition() {
    return current->asTermPositions()->nextPosition();
}

}  // namespace index
}  // namespace vornix
