// The field cache: building per-document arrays from a field's terms and keeping them per
// reader.
#include "vornix/search/FieldCacheImpl.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/Sort.h"
#include "vornix/search/SortComparator.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/Equators.h"
#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

using index::IndexReader;
using index::Term;
using index::TermDocs;
using index::TermEnum;
using util::MutexGuard;

namespace {

// The live caches, so that a reader's close reaches every cache that holds its entries
// (a reader keeps one argument per callback function). Never destroyed.
struct LiveCaches {
    util::Mutex mutex;
    std::unordered_set<FieldCacheImpl*> caches;  // mutex
};

LiveCaches& liveCaches() {
    static LiveCaches* const live = new LiveCaches();
    return *live;
}

// A field name interned for one call.
class InternedField {
  public:
    explicit InternedField(const TCHAR* field) : name(util::internText(field)) {}
    ~InternedField() { util::uninternText(name); }
    InternedField(const InternedField&) = delete;
    InternedField& operator=(const InternedField&) = delete;
    const TCHAR* get() const { return name; }

  private:
    const TCHAR* name;
};

// Closes and releases an enumerator or postings iterator at the end of the scope.
template <typename T>
class Closing {
  public:
    explicit Closing(T* object_) : object(object_) {}
    ~Closing() {
        if (object != nullptr) {
            try {
                object->close();
            } catch (const KavrelError&) {
                // Nothing was written through it; the reader's own close reports its files.
            }
            releaseRef(object);
        }
    }
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }

  private:
    T* object;
};

// The documents of one term, a block at a time.
constexpr int32_t DocBlock = 128;

// Sorting takes one term per document. A document holding several terms of the field, as
// a tokenized field's documents do, would sort by whichever came last in term order and
// leave the results in an order that means nothing: it is refused, naming the field.
class OneTermEach {
  public:
    OneTermEach(int32_t maxDoc, const TCHAR* field_)
        : seen(static_cast<size_t>(maxDoc)), field(field_) {}
    void note(int32_t doc) {
        if (seen[static_cast<size_t>(doc)]) {
            refuse(doc);
        }
        seen[static_cast<size_t>(doc)] = true;
    }

  private:
    [[noreturn]] void refuse(int32_t doc) const {
        const std::string message = "cannot sort by field \"" + store::toUtf8(field) +
                                    "\": document " + std::to_string(doc) +
                                    " holds more than one of its terms, as a tokenized field "
                                    "does; sort by an untokenized field";
        throw KavrelError(ErrorRuntime, message.c_str());
    }

    std::vector<bool> seen;
    std::u16string field;
};

template <typename F>
void forEachDoc(TermDocs* docs, OneTermEach& once, F&& perDoc) {
    int32_t docNumbers[DocBlock];
    int32_t freqs[DocBlock];
    for (;;) {
        int32_t count = docs->read(docNumbers, freqs, DocBlock);
        if (count <= 0) {
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            once.note(docNumbers[i]);
            perDoc(docNumbers[i]);
        }
    }
}

// Walks the terms of `field` (interned) in term order from its first one, calling
// perTerm(text, termDocs) with the postings positioned on each term. Throws ErrorRuntime
// with noTermsMessage when the dictionary has no term at or after the field's first.
template <typename F>
void forEachTerm(IndexReader* reader, const TCHAR* field, const char* noTermsMessage, F&& perTerm) {
    Closing<TermDocs> docs(reader->termDocs());
    RefGuard<Term> start(new Term(field, u"", false));
    Closing<TermEnum> terms(reader->terms(start.get()));
    Term* term = terms->term(false);
    if (term == nullptr) {
        throw KavrelError(ErrorRuntime, noTermsMessage);
    }
    do {
        term = terms->term(false);
        if (term == nullptr || term->field() != field) {
            break;
        }
        docs->seek(terms.get());
        perTerm(term->text(), docs.get());
    } while (terms->next());
}

bool allOf(const TCHAR* text, const TCHAR* end, const char16_t* allowed) {
    for (const TCHAR* p = text; p != end; ++p) {
        bool found = false;
        for (const char16_t* a = allowed; *a != 0; ++a) {
            if (*p == *a) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- FileEntry

FieldCacheImpl::FileEntry::FileEntry(const TCHAR* field_, int32_t type_)
    : field(util::internText(field_)), type(type_), custom(nullptr), hash(0) {}

FieldCacheImpl::FileEntry::FileEntry(const TCHAR* field_, int32_t type_,
                                     SortComparatorSource* custom_)
    : field(util::internText(field_)), type(type_), custom(custom_), hash(0) {}

FieldCacheImpl::FileEntry::~FileEntry() {
    util::uninternText(field);
}

bool FieldCacheImpl::FileEntry::equals(const FileEntry* other) const {
    return other->field == field && other->type == type && other->custom == custom;
}

int32_t FieldCacheImpl::FileEntry::hashCode() const {
    if (hash == 0) {
        int32_t value = field != nullptr ? util::hashText(field) : 0;
        if (custom != nullptr) {
            value ^= custom->hashCode();
        }
        value ^= static_cast<int32_t>(static_cast<uint32_t>(type) * 7u);
        hash = value;
    }
    return hash;
}

// ---- ReaderCache

class FieldCacheImpl::ReaderCache {
  public:
    ReaderCache() = default;
    ReaderCache(const ReaderCache&) = delete;
    ReaderCache& operator=(const ReaderCache&) = delete;
    ~ReaderCache() {
        for (auto& entry : entries) {
            FileEntry* key = entry.first;
            FieldCacheAuto* value = entry.second;
            if (key->getType() != SortField::Automatic) {
                releaseRef(value);
            }
            releaseRef(key);
        }
    }

    std::unordered_map<FileEntry*, FieldCacheAuto*, FileEntry::Hash, FileEntry::Equals> entries;
};

// ---- FieldCacheImpl

FieldCacheImpl::FieldCacheImpl() {
    LiveCaches& live = liveCaches();
    MutexGuard guard(live.mutex);
    live.caches.insert(this);
}

FieldCacheImpl::~FieldCacheImpl() {
    {
        LiveCaches& live = liveCaches();
        MutexGuard guard(live.mutex);
        live.caches.erase(this);
    }
    MutexGuard guard(cacheMutex);
    for (auto& entry : cache) {
        delete entry.second;
    }
    cache.clear();
}

int32_t FieldCacheImpl::readerCount() {
    MutexGuard guard(cacheMutex);
    return static_cast<int32_t>(cache.size());
}

FieldCacheAuto* FieldCacheImpl::lookup(IndexReader* reader, const TCHAR* field, int32_t type,
                                       SortComparatorSource* custom) {
    FileEntry key(field, type, custom);
    MutexGuard guard(cacheMutex);
    auto readerCache = cache.find(reader->cacheKey());
    if (readerCache == cache.end()) {
        return nullptr;
    }
    auto found = readerCache->second->entries.find(&key);
    return found == readerCache->second->entries.end() ? nullptr : found->second;
}

FieldCacheAuto* FieldCacheImpl::store(IndexReader* reader, const TCHAR* field, int32_t type,
                                      SortComparatorSource* custom, FieldCacheAuto* value) {
    // Values under the automatic key are another key's entry, held by that key.
    const bool sharedValue = type == SortField::Automatic;
    RefGuard<FieldCacheAuto> held(sharedValue ? nullptr : value);
    RefGuard<FileEntry> key(new FileEntry(field, type, custom));
    const uint64_t readerKey = reader->cacheKey();
    bool known;
    {
        MutexGuard guard(cacheMutex);
        known = cache.find(readerKey) != cache.end();
    }
    if (!known) {
        // Registered outside cacheMutex: the reader runs its callbacks under its own mutex,
        // and the callback takes cacheMutex. Registering twice is harmless.
        reader->addCloseCallback(&FieldCacheImpl::closeCallback, this);
    }
    MutexGuard guard(cacheMutex);
    ReaderCache*& readerCache = cache[readerKey];
    if (readerCache == nullptr) {
        readerCache = new ReaderCache();
    }
    auto found = readerCache->entries.find(key.get());
    if (found != readerCache->entries.end()) {
        // Another thread stored the same entry first: everyone uses that one.
        return found->second;
    }
    readerCache->entries.emplace(key.get(), value);
    key.take();
    held.take();
    return value;
}

void FieldCacheImpl::closeCallback(IndexReader* reader, void*) {
    LiveCaches& live = liveCaches();
    MutexGuard guard(live.mutex);
    for (FieldCacheImpl* fieldCache : live.caches) {
        fieldCache->dropReader(reader);
    }
}

void FieldCacheImpl::dropReader(IndexReader* reader) {
    ReaderCache* dropped = nullptr;
    {
        MutexGuard guard(cacheMutex);
        auto found = cache.find(reader->cacheKey());
        if (found == cache.end()) {
            return;
        }
        dropped = found->second;
        cache.erase(found);
    }
    delete dropped;
}

FieldCacheAuto* FieldCacheImpl::getInts(IndexReader* reader, const TCHAR* field) {
    InternedField name(field);
    if (FieldCacheAuto* cached = lookup(reader, name.get(), SortField::ByInt, nullptr)) {
        return cached;
    }
    const int32_t n = reader->maxDoc();
    std::unique_ptr<int32_t[]> values(new int32_t[static_cast<size_t>(n)]());
    if (n > 0) {
        OneTermEach once(n, name.get());
        forEachTerm(reader, name.get(), "no terms in field",
                    [&](const TCHAR* text, TermDocs* docs) {
                        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(
                            static_cast<uint64_t>(util::textToInteger(text, nullptr, 10))));
                        forEachDoc(docs, once, [&](int32_t doc) { values[doc] = value; });
                    });
    }
    FieldCacheAuto* entry = new FieldCacheAuto(n, FieldCacheAuto::IntArray);
    entry->intArray = values.release();
    return store(reader, name.get(), SortField::ByInt, nullptr, entry);
}

FieldCacheAuto* FieldCacheImpl::getFloats(IndexReader* reader, const TCHAR* field) {
    InternedField name(field);
    if (FieldCacheAuto* cached = lookup(reader, name.get(), SortField::ByFloat, nullptr)) {
        return cached;
    }
    const int32_t n = reader->maxDoc();
    std::unique_ptr<double[]> values(new double[static_cast<size_t>(n)]());
    if (n > 0) {
        OneTermEach once(n, name.get());
        forEachTerm(reader, name.get(), "no terms in field ",
                    [&](const TCHAR* text, TermDocs* docs) {
                        const double value = util::textToDouble(text, nullptr);
                        forEachDoc(docs, once, [&](int32_t doc) { values[doc] = value; });
                    });
    }
    FieldCacheAuto* entry = new FieldCacheAuto(n, FieldCacheAuto::FloatArray);
    entry->floatArray = values.release();
    return store(reader, name.get(), SortField::ByFloat, nullptr, entry);
}

FieldCacheAuto* FieldCacheImpl::getStrings(IndexReader* reader, const TCHAR* field) {
    InternedField name(field);
    if (FieldCacheAuto* cached = lookup(reader, name.get(), SortField::ByString, nullptr)) {
        return cached;
    }
    const int32_t n = reader->maxDoc();
    // Owns the texts from the start, so a failure frees what was copied.
    RefGuard<FieldCacheAuto> entry(new FieldCacheAuto(n, FieldCacheAuto::StringArray));
    entry->ownContents = true;
    entry->stringArray = new TCHAR*[static_cast<size_t>(n) + 1]();
    if (n > 0) {
        TCHAR** strings = entry->stringArray;
        OneTermEach once(n, name.get());
        forEachTerm(reader, name.get(), "no terms in field ",
                    [&](const TCHAR* text, TermDocs* docs) {
                        forEachDoc(docs, once, [&](int32_t doc) {
                            TCHAR* copy = util::duplicateText(text);
                            delete[] strings[doc];
                            strings[doc] = copy;
                        });
                    });
    }
    return store(reader, name.get(), SortField::ByString, nullptr, entry.take());
}

FieldCacheAuto* FieldCacheImpl::getStringIndex(IndexReader* reader, const TCHAR* field) {
    InternedField name(field);
    if (FieldCacheAuto* cached = lookup(reader, name.get(), STRING_INDEX, nullptr)) {
        return cached;
    }
    const int32_t n = reader->maxDoc();
    RefGuard<StringIndex> index;
    if (n > 0) {
        index.reset(new StringIndex(new int32_t[static_cast<size_t>(n)](),
                                    new TCHAR*[static_cast<size_t>(n) + 2](), 1));
        int32_t* order = index->order;
        TCHAR** lookupTexts = index->lookup;
        StringIndex* building = index.get();
        OneTermEach once(n, name.get());
        forEachTerm(reader, name.get(), "no terms in field",
                    [&](const TCHAR* text, TermDocs* docs) {
                        const int32_t t = building->count;
                        if (t >= n + 1) {
                            const std::string message =
                                "cannot sort by field \"" + store::toUtf8(name.get()) +
                                "\": it holds more terms than there are documents, as a tokenized "
                                "field does; sort by an untokenized field";
                            throw KavrelError(ErrorRuntime, message.c_str());
                        }
                        lookupTexts[t] = util::duplicateText(text);
                        building->count = t + 1;
                        forEachDoc(docs, once, [&](int32_t doc) { order[doc] = t; });
                    });
    } else {
        index.reset(new StringIndex(new int32_t[1](), new TCHAR*[1](), 0));
    }
    FieldCacheAuto* entry = new FieldCacheAuto(n, FieldCacheAuto::StringIndexType);
    entry->ownContents = true;
    entry->stringIndex = index.take();
    return store(reader, name.get(), STRING_INDEX, nullptr, entry);
}

FieldCacheAuto* FieldCacheImpl::getAuto(IndexReader* reader, const TCHAR* field) {
    InternedField name(field);
    if (FieldCacheAuto* cached = lookup(reader, name.get(), SortField::Automatic, nullptr)) {
        return cached;
    }
    int32_t kind = STRING_INDEX;
    // A reader without documents has nothing to sort: its entry is the empty string index,
    // made without looking at the dictionary.
    if (reader->maxDoc() > 0) {
        RefGuard<Term> start(new Term(name.get(), u"", false));
        Closing<TermEnum> terms(reader->terms(start.get()));
        Term* first = terms->term(false);
        if (first == nullptr) {
            throw KavrelError(ErrorRuntime, "no terms in field - cannot determine sort type");
        }
        if (first->field() != name.get()) {
            const std::string message =
                "field \"" + store::toUtf8(name.get()) + "\" does not appear to be indexed";
            throw KavrelError(ErrorRuntime, message.c_str());
        }
        const TCHAR* text = first->text();
        const TCHAR* end = text + first->textLength();
        if (allOf(text, end, u"0123456789 +-")) {
            kind = SortField::ByInt;
        } else {
            if (end != text && end[-1] == u'f') {
                --end;
            }
            kind = allOf(text, end, u"0123456789 Ee.+-") ? SortField::ByFloat : STRING_INDEX;
        }
    }
    FieldCacheAuto* entry;
    if (kind == SortField::ByInt) {
        entry = getInts(reader, name.get());
    } else if (kind == SortField::ByFloat) {
        entry = getFloats(reader, name.get());
    } else {
        entry = getStringIndex(reader, name.get());
    }
    return store(reader, name.get(), SortField::Automatic, nullptr, entry);
}

FieldCacheAuto* FieldCacheImpl::getCustom(IndexReader* reader, const TCHAR* field,
                                          SortComparator* comparator) {
    InternedField name(field);
    if (FieldCacheAuto* cached = lookup(reader, name.get(), SortField::ByCustom, comparator)) {
        return cached;
    }
    const int32_t n = reader->maxDoc();
    std::unique_ptr<util::Comparable*[]> values(
        new util::Comparable*[static_cast<size_t>(n) + 1]());
    // Every comparable made, one reference each, until the entry takes those still in use.
    std::vector<util::Comparable*> made;
    try {
        if (n > 0) {
            OneTermEach once(n, name.get());
            forEachTerm(reader, name.get(), "no terms in field ",
                        [&](const TCHAR* text, TermDocs* docs) {
                            made.push_back(nullptr);
                            util::Comparable* value = comparator->getComparable(text);
                            made.back() = value;
                            forEachDoc(docs, once, [&](int32_t doc) { values[doc] = value; });
                        });
        }
    } catch (...) {
        for (util::Comparable* value : made) {
            releaseRef(value);
        }
        throw;
    }
    // A comparable whose documents all took a later term's value (or that had none) is in
    // no slot: release it now, so that each one in the array is released exactly once.
    std::unordered_set<util::Comparable*> used(values.get(), values.get() + n);
    for (util::Comparable* value : made) {
        if (value != nullptr && used.find(value) == used.end()) {
            releaseRef(value);
        }
    }
    FieldCacheAuto* entry = new FieldCacheAuto(n, FieldCacheAuto::ComparableArray);
    entry->ownContents = true;
    entry->comparableArray = values.release();
    return store(reader, name.get(), SortField::ByCustom, comparator, entry);
}

}  // namespace search
}  // namespace vornix
