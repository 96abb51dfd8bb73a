// The reader of one segment: opening its files, norms, deletions and their commit.
//
// A norms file (segment + ".f" + n, or a separate segment + ".s" + n beside a compound file):
//   Bytes  maxDoc bytes: the norm of document 0, 1, ..., maxDoc - 1; no header
// The deletions file (segment + ".del") is the bit set's own file form.
#include "vornix/index/SegmentReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vornix/document/Document.h"
#include "vornix/index/CompoundFileReader.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsReader.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentTermDocs.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/SegmentTermPositions.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/index/TermVectorsReader.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

using store::Directory;
using store::IndexInput;
using store::IndexOutput;
using util::BitSet;
using util::MutexGuard;

namespace {

// Ids start at 1 so that 0, the id in an unused cache entry, can never equal a reader's id.
std::atomic<uint64_t> nextReaderId{1};

// Each thread remembers the term-vector clones it used last, a few readers at a time, so
// that repeated requests (a merge or a search walking several segments) need neither a
// lock nor a table lookup. Reader ids are never reused, so an entry of a closed reader
// never matches again.
struct TermVectorsCacheEntry {
    // An id of 0 marks an entry that holds nothing yet.
    uint64_t readerId = 0;
    // Borrowed: the reference belongs to the reader's termVectorsPerThread table, which releases
    // it in releaseFiles().
    TermVectorsReader* clone = nullptr;
};
// A reader's slot is its id modulo this size, so readers 3 and 11 share slot 3 and displace each
// other there. A displaced reader only costs the next request a locked table lookup, since its
// clone stays in termVectorsPerThread.
constexpr size_t TermVectorsCacheSize = 8;
thread_local TermVectorsCacheEntry termVectorsCache[TermVectorsCacheSize];

}  // namespace

// The norms of one field: the open norms file and, once loaded, its bytes.
class SegmentReader::Norm : public vornix::debug::VornixBase {
  public:
    // Takes over the caller's reference to input_. The name is interned once here and given back
    // once in the destructor, so the two calls must stay paired.
    Norm(IndexInput* input_, int32_t number_, const TCHAR* name_)
        : number(number_), name(util::internText(name_)), input(input_), dirty(false) {}
    ~Norm() override {
        util::uninternText(name);
        if (input != nullptr) {
            input->close();
            releaseRef(input);
        }
    }

    // Writes the bytes to segment + ".tmp" and renames it over the field's norms file.
    void reWrite(SegmentReader* reader) {
        // The temporary name is the same for each field and for the deletions file, so these
        // writes have to follow one another. The bytes must be loaded already, which holds for a
        // dirty Norm because applySetNorm() loads them before setting the flag.
        const std::u16string tmpName = reader->segment + u".tmp";
        Directory* dir = reader->indexDirectory;
        IndexOutput* output = dir->createOutput(tmpName);
        try {
            output->writeBytes(bytes.get(), reader->maxDocCount);
            output->close();
        } catch (...) {
            // A second failure while closing is swallowed so that the caller sees the error that
            // broke off the write. The rename is not reached, and the field's norms file keeps its
            // former content.
            try {
                output->close();
            } catch (const KavrelError&) {
            }
            releaseRef(output);
            throw;
        }
        releaseRef(output);
        // With a compound file the rewritten norms go to a separate ".s" file beside it, which
        // openNorms() looks for before the packed ".f" one. For field 2 of segment _1 that is
        // _1.s2, otherwise _1.f2.
        const std::u16string target = reader->compoundReader != nullptr
                                          ? util::segmentFileName(reader->segment, u".s", number)
                                          : util::segmentFileName(reader->segment, u".f", number);
        dir->renameFile(tmpName, target);
        // Cleared only after the rename, so a failed rewrite stays dirty for the next commit. The
        // input still stands for the file opened earlier, but the loaded bytes answer later
        // requests.
        dirty = false;
    }

    // The field's number, used as the suffix of its norms file name.
    int32_t number;
    // The field's interned name, held interned here so that its address stays this field's
    // while the Norm lives.
    const TCHAR* name;
    IndexInput* input;                 // owned
    std::unique_ptr<uint8_t[]> bytes;  // loaded on first use, under readerMutex
    // bytes.get() once loaded, for readers that take no lock.
    std::atomic<uint8_t*> published{nullptr};
    // Set by applySetNorm() when the loaded bytes differ from the file's, cleared by reWrite().
    bool dirty;
};

namespace {

// The first slot of an interned name's address in a table of mask + 1 slots.
size_t normSlotOf(const TCHAR* name, size_t mask) {
    // Multiplying by a large odd number spreads the address bits upwards, and the shift takes the
    // slot from the mixed upper half; the low bits of an address vary little because of alignment.
    // The mask must be a power of two minus one.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) * UINT64_C(0x9E3779B97F4A7C15)) >>
                               32) &
           mask;
}

}  // namespace

// Both constructors draw a fresh id before opening anything, so a reader that fails to open uses
// up its id and no later reader gets it.
SegmentReader::SegmentReader(SegmentInfo* info)
    : IndexReader(info->directory), readerId(nextReaderId.fetch_add(1)) {
    initialize(info);
}

SegmentReader::SegmentReader(SegmentInfos* infos, SegmentInfo* info)
    : IndexReader(info->directory, infos, false), readerId(nextReaderId.fetch_add(1)) {
    initialize(info);
}

// Opens the files in dependency order: the field table first, since the stored fields, the
// dictionary and the norms need it, then the stored fields, whose size gives maxDocCount for
// checking the deletions and sizing the norms. On failure everything opened so far is released and
// the first error goes on to the caller.
void SegmentReader::initialize(SegmentInfo* info) {
    segment = info->name;
    try {
        Directory* dir = indexDirectory;
        Directory* segmentDirectory = dir;
        // When a compound file exists, the segment's own files are read through it. Deletions and
        // separate norms are still looked for in the plain directory, because commitChanges()
        // writes them there.
        if (dir->fileExists(segment + u".cfs")) {
            compoundReader = new CompoundFileReader(dir, segment + u".cfs");
            segmentDirectory = compoundReader;
        }
        fieldInfos = new FieldInfos(segmentDirectory, segment + u".fnm");
        frqStream = segmentDirectory->open(segment + u".frq");
        frqStreamBuffered = dynamic_cast<store::BufferedIndexInput*>(frqStream) != nullptr;
        prxStream = segmentDirectory->open(segment + u".prx");
        fieldsReader = new FieldsReader(segmentDirectory, segment, fieldInfos);
        maxDocCount = fieldsReader->size();
        termDictionary = new TermInfosReader(segmentDirectory, segment, fieldInfos);
        if (dir->fileExists(segment + u".del")) {
            BitSet* loaded = new BitSet(dir, segment + u".del");
            // A set of another size would not line up with the document numbers, so the open
            // fails. The set is not yet in `deletions` at this point, hence the release here and
            // not in the handler below.
            if (loaded->size() != maxDocCount) {
                releaseRef(loaded);
                throw KavrelError(ErrorIo, "deletions file does not match the segment");
            }
            deletions.store(loaded);
        }
        openNorms(segmentDirectory);
        if (fieldInfos->hasTermVectors()) {
            termVectorsPrototype = new TermVectorsReader(segmentDirectory, segment, fieldInfos);
        }
    } catch (...) {
        // The destructor does not run for a reader that failed to open.
        BitSet* loaded = deletions.exchange(nullptr);
        releaseRef(loaded);
        try {
            releaseFiles();
        } catch (const KavrelError&) {
            // The failure that stopped the open is the one to report.
        }
        throw;
    }
}

// Opens a norms input for each indexed field that keeps norms, without reading any bytes, then
// builds the address table that normAt() probes. The table is filled only here, while the reader
// is being opened, which is why normAt() can read it without a lock.
void SegmentReader::openNorms(Directory* segmentDirectory) {
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        FieldInfo* fi = fieldInfos->infoAt(i);
        if (!fi->isIndexed || fi->omitNorms) {
            continue;
        }
        // A separate norms file wins over the one in the segment, since it holds norms rewritten
        // after the segment was packed.
        const std::u16string separate = util::segmentFileName(segment, u".s", fi->number);
        IndexInput* input =
            indexDirectory->fileExists(separate)
                ? indexDirectory->open(separate)
                : segmentDirectory->open(util::segmentFileName(segment, u".f", fi->number));
        Norm* norm = new Norm(input, fi->number, fi->name);
        MutexGuard guard(normsMutex);
        normsTable[std::u16string(fi->name)] = norm;
    }
    // At least twice as many slots as Norms, so every probe ends at an empty slot.
    size_t slots = 2;
    // Three Norms need at least 6 slots and get 8; with none the table keeps 2 empty slots.
    // Doubling keeps the count a power of two, as the mask requires.
    while (slots < 2 * normsTable.size()) {
        slots *= 2;
    }
    normSlots.reset(new Norm*[slots]());
    normSlotMask = slots - 1;
    for (auto& entry : normsTable) {
        size_t slot = normSlotOf(entry.second->name, normSlotMask);
        // On a collision the Norm moves to the next free slot, wrapping at the end; normAt() walks
        // the same way.
        while (normSlots[slot] != nullptr) {
            slot = (slot + 1) & normSlotMask;
        }
        normSlots[slot] = entry.second;
    }
}

// Finds a Norm by the address of its interned name, without a lock. The same text at another
// address is not found, so null does not mean that the field has no norms: norms() then looks it
// up by text.
SegmentReader::Norm* SegmentReader::normAt(const TCHAR* field) const {
    if (!normSlots) {
        return nullptr;
    }
    for (size_t slot = normSlotOf(field, normSlotMask);; slot = (slot + 1) & normSlotMask) {
        Norm* norm = normSlots[slot];
        if (norm == nullptr || norm->name == field) {
            return norm;
        }
    }
}

void SegmentReader::closeNorms() {
    MutexGuard guard(normsMutex);
    // The slots borrow their pointers from normsTable, so they go before the Norms are released.
    normSlots.reset();
    normSlotMask = 0;
    for (auto& entry : normsTable) {
        releaseRef(entry.second);
    }
    normsTable.clear();
}

// Closes and releases every file; keeps the first failure and throws it last.
void SegmentReader::releaseFiles() {
    std::exception_ptr failure;
    auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    attempt([this] {
        if (fieldsReader != nullptr) {
            fieldsReader->close();
        }
    });
    releaseRef(fieldsReader);
    attempt([this] {
        if (termDictionary != nullptr) {
            termDictionary->close();
        }
    });
    releaseRef(termDictionary);
    attempt([this] {
        if (frqStream != nullptr) {
            frqStream->close();
        }
    });
    releaseRef(frqStream);
    attempt([this] {
        if (prxStream != nullptr) {
            prxStream->close();
        }
    });
    releaseRef(prxStream);
    attempt([this] { closeNorms(); });
    {
        // The clones of all threads are released here, whichever thread closes the reader. Cache
        // entries of other threads may still name them, so no thread may be using this reader's
        // term vectors now.
        std::lock_guard<std::mutex> guard(termVectorsMutex);
        for (auto& entry : termVectorsPerThread) {
            releaseRef(entry.second);
        }
        termVectorsPerThread.clear();
    }
    attempt([this] {
        if (termVectorsPrototype != nullptr) {
            termVectorsPrototype->close();
        }
    });
    releaseRef(termVectorsPrototype);
    // The compound reader is closed after the streams and readers that were opened through it.
    attempt([this] {
        if (compoundReader != nullptr) {
            compoundReader->close();
        }
    });
    releaseRef(compoundReader);
    releaseRef(fieldInfos);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

SegmentReader::~SegmentReader() {
    try {
        releaseFiles();
    } catch (const KavrelError&) {
        // A destructor cannot report; close() is the place to see close failures.
    }
    BitSet* current = deletions.exchange(nullptr);
    releaseRef(current);
}

// Looks at the directory only, so it tells of committed deletions; the member function without
// arguments tells of those in memory.
bool SegmentReader::hasDeletions(SegmentInfo* info) {
    return info->directory->fileExists(info->name + u".del");
}

bool SegmentReader::usesCompoundFile(SegmentInfo* info) {
    return info->directory->fileExists(info->name + u".cfs");
}

bool SegmentReader::hasSeparateNorms(SegmentInfo* info) {
    const std::u16string prefix = info->name + u".s";
    for (const std::u16string& name : info->directory->fileNames()) {
        // The digit after the prefix tells a norms file from other names: for segment _1, _1.s0
        // counts, while _1.s alone or _1.sx does not.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name[prefix.size()] >= u'0' && name[prefix.size()] <= u'9') {
            return true;
        }
    }
    return false;
}

// Lists just the files that exist, so one list of extensions serves both compound and plain
// segments. In a compound segment the packed files are covered by the ".cfs" entry, and only
// separate norms are listed beside it.
std::vector<std::u16string> SegmentReader::files() {
    static const char16_t* const extensions[] = {u".cfs", u".fnm", u".fdx", u".fdt", u".tii",
                                                 u".tis", u".frq", u".prx", u".del", u".tvx",
                                                 u".tvd", u".tvf", u".tvp"};
    std::vector<std::u16string> result;
    for (const char16_t* extension : extensions) {
        std::u16string name = segment + extension;
        if (indexDirectory->fileExists(name)) {
            result.push_back(std::move(name));
        }
    }
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        FieldInfo* fi = fieldInfos->infoAt(i);
        if (!fi->isIndexed || fi->omitNorms) {
            continue;
        }
        std::u16string name =
            util::segmentFileName(segment, compoundReader != nullptr ? u".s" : u".f", i);
        if (indexDirectory->fileExists(name)) {
            result.push_back(std::move(name));
        }
    }
    return result;
}

void SegmentReader::fieldNames(int32_t options, std::vector<std::u16string>& result) {
    fieldInfos->fieldNames(options, result);
}

// One array, made on first need, serves every field without norms. Callers hold readerMutex, which
// guards its creation. It has at least one byte, so an empty segment also gets a valid pointer.
uint8_t* SegmentReader::substitute() {
    if (!substituteNorms) {
        substituteNorms.reset(new uint8_t[maxDocCount > 0 ? maxDocCount : 1]);
        std::memset(substituteNorms.get(), SubstituteNorm, maxDocCount);
    }
    return substituteNorms.get();
}

// Returns the reader's own array, not a copy, so it must not be used after the reader is gone. The
// first request loads it under the lock; later ones with the interned name return through the
// published pointer.
uint8_t* SegmentReader::norms(const TCHAR* field) {
    // Scorers ask with a term's interned field name: once that field's norms are loaded,
    // they are found by the name's address alone.
    if (Norm* known = normAt(field)) {
        if (uint8_t* loaded = known->published.load(std::memory_order_acquire)) {
            return loaded;
        }
    }
    // The overload called below takes this mutex again, and applySetNorm() calls this method while
    // holding it, so readerMutex must allow repeated locking by one thread.
    MutexGuard guard(readerMutex);
    auto found = normsTable.find(std::u16string(field));
    if (found == normsTable.end()) {
        return substitute();
    }
    Norm* norm = found->second;
    if (!norm->bytes) {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[maxDocCount > 0 ? maxDocCount : 1]);
        norms(field, bytes.get());
        // The bytes are read into a local array first, so a failed read leaves the Norm unloaded
        // and the next request tries again. The release store comes last: a thread that sees the
        // pointer also sees the filled bytes.
        norm->bytes = std::move(bytes);
        norm->published.store(norm->bytes.get(), std::memory_order_release);
    }
    return norm->bytes.get();
}

// Copies maxDoc norm bytes into the caller's array. Loaded bytes take precedence over the file
// because they may hold changes not yet committed. A read from the file is not kept here; only the
// other overload stores it.
void SegmentReader::norms(const TCHAR* field, uint8_t* bytes) {
    MutexGuard guard(readerMutex);
    auto found = normsTable.find(std::u16string(field));
    if (found == normsTable.end()) {
        std::memcpy(bytes, substitute(), maxDocCount);
        return;
    }
    Norm* norm = found->second;
    if (norm->bytes) {
        std::memcpy(bytes, norm->bytes.get(), maxDocCount);
        return;
    }
    // Reading goes through a clone, from offset 0 because the file has no header.
    IndexInput* clone = norm->input->clone();
    try {
        clone->seek(0);
        clone->readBytes(bytes, maxDocCount);
        clone->close();
    } catch (...) {
        releaseRef(clone);
        throw;
    }
    releaseRef(clone);
}

// Changes the norm in memory only; commitChanges() writes it out. A field without norms is
// ignored. Requires 0 <= doc < maxDoc.
void SegmentReader::applySetNorm(int32_t doc, const TCHAR* field, uint8_t value) {
    MutexGuard guard(readerMutex);
    auto found = normsTable.find(std::u16string(field));
    if (found == normsTable.end()) {
        return;
    }
    // Loads the whole array before the change, since reWrite() later writes all maxDoc bytes and
    // not just the changed one. Arrays handed out by norms() earlier are this same array and show
    // the new value.
    uint8_t* bytes = norms(field);
    found->second->dirty = true;
    normsDirty = true;
    bytes[doc] = value;
}

// Hands out the deletion set with a reference the caller must release, or null without taking the
// lock when there are no deletions.
BitSet* SegmentReader::retainDeletions() {
    if (deletions.load(std::memory_order_acquire) == nullptr) {
        return nullptr;
    }
    MutexGuard guard(readerMutex);
    // Loaded again under the lock: applyUndeleteAll() may have released the set since the first
    // look, and the reference has to be added before it can do so.
    BitSet* current = deletions.load(std::memory_order_acquire);
    if (current != nullptr) {
        current->addRef();
    }
    return current;
}

// The first deletion creates the set, one bit per document. Later ones change it in place, so
// holders of a reference from retainDeletions() share the change.
void SegmentReader::applyDelete(int32_t doc) {
    MutexGuard guard(readerMutex);
    BitSet* current = deletions.load(std::memory_order_acquire);
    if (current == nullptr) {
        current = new BitSet(maxDocCount);
        deletions.store(current, std::memory_order_release);
    }
    deletionsDirty = true;
    // A deletion after an undelete cancels the pending removal of the ".del" file, as the commit
    // will replace that file with the new set. Thus at most one of the two flags is set.
    undeleteAllPending = false;
    current->set(doc, true);
}

void SegmentReader::applyUndeleteAll() {
    MutexGuard guard(readerMutex);
    // Iterators made earlier hold their own reference and keep reading the old set.
    BitSet* old = deletions.exchange(nullptr, std::memory_order_acq_rel);
    releaseRef(old);
    deletionsDirty = false;
    undeleteAllPending = true;
}

// The first check spares a reader without deletions the lock. With deletions, a number outside the
// segment counts as not deleted.
bool SegmentReader::isDeleted(int32_t n) {
    if (deletions.load(std::memory_order_acquire) == nullptr) {
        return false;
    }
    MutexGuard guard(readerMutex);
    BitSet* current = deletions.load(std::memory_order_acquire);
    return current != nullptr && n >= 0 && n < maxDocCount && current->get(n);
}

bool SegmentReader::hasDeletions() {
    return deletions.load(std::memory_order_acquire) != nullptr;
}

bool SegmentReader::hasNorms(const TCHAR*) {
    return true;
}

int32_t SegmentReader::numDocs() {
    MutexGuard guard(readerMutex);
    BitSet* current = deletions.load(std::memory_order_acquire);
    return current == nullptr ? maxDocCount : maxDocCount - current->count();
}

int32_t SegmentReader::maxDoc() const {
    return maxDocCount;
}

// Returns false for a number outside the segment but throws for a deleted document, so callers
// walking all numbers must check isDeleted() first. The lock also keeps reads through the shared
// fieldsReader to one thread at a time.
bool SegmentReader::document(int32_t n, vornix::document::Document& doc) {
    MutexGuard guard(readerMutex);
    if (n < 0 || n >= maxDocCount) {
        return false;
    }
    BitSet* current = deletions.load(std::memory_order_acquire);
    if (current != nullptr && current->get(n)) {
        throw KavrelError(ErrorInvalidState, "attempt to access a deleted document");
    }
    return fieldsReader->doc(n, &doc);
}

// Writes pending deletions and norms to the directory. The flags are cleared only at the end, so
// after a failure the next commit repeats the work; norms already rewritten are skipped because
// reWrite() cleared their own flag.
void SegmentReader::commitChanges() {
    Directory* dir = indexDirectory;
    if (deletionsDirty) {
        BitSet* current = deletions.load(std::memory_order_acquire);
        // Written under a temporary name and then renamed, so a failed write leaves the former
        // ".del" file in place. The set is not null here: applyDelete() sets the flag after
        // storing it, and applyUndeleteAll() clears both.
        current->write(dir, segment + u".tmp");
        dir->renameFile(segment + u".tmp", segment + u".del");
    }
    // The file is absent when the undone deletions were never committed, so there may be nothing
    // to delete.
    if (undeleteAllPending && dir->fileExists(segment + u".del")) {
        dir->deleteFile(segment + u".del", true);
    }
    if (normsDirty) {
        MutexGuard guard(normsMutex);
        for (auto& entry : normsTable) {
            if (entry.second->dirty) {
                entry.second->reWrite(this);
            }
        }
    }
    deletionsDirty = false;
    normsDirty = false;
    undeleteAllPending = false;
}

void SegmentReader::closeFiles() {
    releaseFiles();
}

TermEnum* SegmentReader::terms() {
    return termDictionary->terms();
}

TermEnum* SegmentReader::terms(Term* t) {
    return termDictionary->terms(t);
}

bool SegmentReader::termInfo(const Term* t, TermInfo* info) {
    return termDictionary->get(t, info);
}

void SegmentReader::forEachIndexTerm(
    const std::function<void(const TCHAR*, const TCHAR*, int32_t, const TermInfo&)>& visit) {
    termDictionary->forEachIndexTerm(visit);
}

// The count comes from the dictionary as written with the segment, so deleted documents are still
// included; an unknown term gives 0.
int32_t SegmentReader::docFreq(Term* t) {
    TermInfo info;
    return termDictionary->get(t, &info) ? info.docFreq : 0;
}

TermDocs* SegmentReader::termDocs() {
    return new SegmentTermDocs(this);
}

TermPositions* SegmentReader::termPositions() {
    return new SegmentTermPositions(this);
}

// Gives the caller two clones of its own, or none: if the second clone fails, the first is
// discarded before the error goes on.
void SegmentReader::clonePostingsInputs(store::IndexInput*& frq, store::IndexInput*& prx) {
    frq = frqStream->clone();
    try {
        prx = prxStream->clone();
    } catch (...) {
        discardStream(frq);
        throw;
    }
}

// Returns the calling thread's own clone, borrowed, or null when the segment has no term vectors.
// It looks in the thread's cache first, then in the reader's table under termVectorsMutex, and
// clones the prototype only when the thread has none there.
TermVectorsReader* SegmentReader::threadTermVectors() {
    if (termVectorsPrototype == nullptr) {
        return nullptr;
    }
    TermVectorsCacheEntry& cache = termVectorsCache[readerId % TermVectorsCacheSize];
    if (cache.readerId == readerId) {
        return cache.clone;
    }
    TermVectorsReader* clone = nullptr;
    {
        std::lock_guard<std::mutex> guard(termVectorsMutex);
        auto found = termVectorsPerThread.find(std::this_thread::get_id());
        if (found != termVectorsPerThread.end()) {
            clone = found->second;
        } else {
            clone = termVectorsPrototype->clone();
            // A failed clone is stored neither in the table nor in the cache, so the thread's next
            // request tries again.
            if (clone == nullptr) {
                return nullptr;
            }
            termVectorsPerThread[std::this_thread::get_id()] = clone;
        }
    }
    cache.readerId = readerId;
    cache.clone = clone;
    return clone;
}

// Null stands for each way of having no vector: no field name, a document outside the segment, an
// unknown field or one stored without vectors. The field table is asked first, which avoids making
// a clone for a field that has none.
TermFreqVector* SegmentReader::termFreqVector(int32_t doc, const TCHAR* field) {
    if (field == nullptr || doc < 0 || doc >= maxDocCount) {
        return nullptr;
    }
    FieldInfo* fi = fieldInfos->infoFor(field);
    if (fi == nullptr || !fi->storeTermVector) {
        return nullptr;
    }
    TermVectorsReader* vectors = threadTermVectors();
    return vectors != nullptr ? vectors->get(doc, field) : nullptr;
}

// Returns false for a document outside the segment or a segment without term vectors, leaving
// result untouched in both cases.
bool SegmentReader::termFreqVectors(int32_t doc, Array<TermFreqVector*>& result) {
    if (doc < 0 || doc >= maxDocCount) {
        return false;
    }
    TermVectorsReader* vectors = threadTermVectors();
    return vectors != nullptr && vectors->get(doc, result);
}

}  // namespace index
}  // namespace vornix
