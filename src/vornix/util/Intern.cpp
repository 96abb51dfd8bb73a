// The process-wide intern table.
#include "vornix/util/Intern.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>

#include "vornix/util/Misc.h"

namespace vornix {
namespace util {

const TCHAR blankString[1] = {0};

namespace {

struct TextHash {
    size_t operator()(const TCHAR* text) const {
        return static_cast<size_t>(static_cast<uint32_t>(hashText(text)));
    }
};

struct TextEqual {
    bool operator()(const TCHAR* a, const TCHAR* b) const {
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }
};

// An entry's copy lies in one block after its count of internings, so that a holder of the
// copy reaches the count without the table:
//   count  atomic int32  the internings outstanding
//   text   TCHAR[]       the name, terminated
constexpr size_t CountBytes = sizeof(std::atomic<int32_t>);
static_assert(CountBytes % alignof(TCHAR) == 0, "the text follows the count aligned");

// A new block holding text with the given count; the result is its text.
TCHAR* newEntry(const TCHAR* text, int32_t count) {
    const size_t length = textLength(text);
    char* block = new char[CountBytes + (length + 1) * sizeof(TCHAR)];
    new (block) std::atomic<int32_t>(count);
    TCHAR* copy = reinterpret_cast<TCHAR*>(block + CountBytes);
    std::memcpy(copy, text, (length + 1) * sizeof(TCHAR));
    return copy;
}

std::atomic<int32_t>& countOf(const TCHAR* copy) {
    char* block = const_cast<char*>(reinterpret_cast<const char*>(copy)) - CountBytes;
    return *std::launder(reinterpret_cast<std::atomic<int32_t>*>(block));
}

void deleteEntry(const TCHAR* copy) {
    std::atomic<int32_t>& count = countOf(copy);
    count.~atomic();
    delete[] reinterpret_cast<char*>(&count);
}

// Set once the table is destroyed at unload; objects destroyed after it (process-wide
// caches built before the first interning) then find it gone instead of touching freed
// memory. Plain static storage, so it outlives every destructor.
bool internTableGone = false;

// Keys are the copies of newEntry, freed when their entry goes or the table is destroyed.
// Every document interns and gives back its field names several times, on every inverting
// thread at once, so the common steps (an entry found, a count that stays above zero) take
// the lock shared, or none when the caller holds the copy, and change the count
// atomically; only adding or removing an entry takes it alone. A count reaches zero only
// under the lock taken alone.
struct InternTable {
    std::shared_mutex internLock;
    std::unordered_set<const TCHAR*, TextHash, TextEqual> entries;  // internLock

    ~InternTable() {
        internTableGone = true;
        for (const TCHAR* entry : entries) {
            deleteEntry(entry);
        }
    }
};

// Built on first use, so objects that intern while the library loads find it ready and,
// having finished their construction after it, are destroyed before it.
InternTable& internTable() {
    static InternTable table;
    return table;
}

// Gives back one interning of text's entry under the table's lock taken alone: the last
// one removes the entry.
bool uninternAlone(InternTable& table, const TCHAR* text) {
    std::lock_guard<std::shared_mutex> alone(table.internLock);
    auto found = table.entries.find(text);
    if (found == table.entries.end()) {
        return false;
    }
    const TCHAR* key = *found;
    if (countOf(key).fetch_sub(1, std::memory_order_acq_rel) > 1) {
        return false;
    }
    table.entries.erase(found);
    deleteEntry(key);
    return true;
}

// Takes one interning of count unless it is the last one; whether it did.
bool dropUnlessLast(std::atomic<int32_t>& count) {
    int32_t held = count.load(std::memory_order_relaxed);
    while (held > 1) {
        if (count.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel,
                                        std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

}  // namespace

const TCHAR* internText(const TCHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    if (*text == 0) {
        return blankString;
    }
    if (internTableGone) {
        // Only while the process ends: a copy nobody frees.
        return newEntry(text, 1);
    }
    InternTable& table = internTable();
    {
        std::shared_lock<std::shared_mutex> shared(table.internLock);
        auto found = table.entries.find(text);
        if (found != table.entries.end()) {
            countOf(*found).fetch_add(1, std::memory_order_relaxed);
            return *found;
        }
    }
    std::lock_guard<std::shared_mutex> alone(table.internLock);
    auto found = table.entries.find(text);
    if (found != table.entries.end()) {
        countOf(*found).fetch_add(1, std::memory_order_relaxed);
        return *found;
    }
    TCHAR* copy = newEntry(text, 1);
    try {
        table.entries.insert(copy);
    } catch (...) {
        deleteEntry(copy);
        throw;
    }
    return copy;
}

bool uninternText(const TCHAR* text) {
    if (internTableGone || text == nullptr || *text == 0) {
        return false;
    }
    InternTable& table = internTable();
    {
        std::shared_lock<std::shared_mutex> shared(table.internLock);
        auto found = table.entries.find(text);
        if (found == table.entries.end()) {
            return false;
        }
        if (dropUnlessLast(countOf(*found))) {
            return false;
        }
    }
    // The last interning, as far as the shared look could tell: removed alone.
    return uninternAlone(table, text);
}

const TCHAR* internAgain(const TCHAR* name) {
    if (name == nullptr || *name == 0) {
        return name;
    }
    if (internTableGone) {
        return internText(name);
    }
    // The caller's interning keeps the entry, so its count is there to take.
    countOf(name).fetch_add(1, std::memory_order_relaxed);
    return name;
}

bool uninternName(const TCHAR* name) {
    if (internTableGone || name == nullptr || *name == 0) {
        return false;
    }
    if (dropUnlessLast(countOf(name))) {
        return false;
    }
    return uninternAlone(internTable(), name);
}

int32_t internedCount(const TCHAR* text) {
    if (internTableGone || text == nullptr || *text == 0) {
        return 0;
    }
    InternTable& table = internTable();
    std::shared_lock<std::shared_mutex> shared(table.internLock);
    auto found = table.entries.find(text);
    return found == table.entries.end() ? 0 : countOf(*found).load(std::memory_order_relaxed);
}

size_t internTableSize() {
    if (internTableGone) {
        return 0;
    }
    InternTable& table = internTable();
    std::shared_lock<std::shared_mutex> shared(table.internLock);
    return table.entries.size();
}

}  // namespace util
}  // namespace vornix
