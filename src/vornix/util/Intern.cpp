// The process-wide intern table.
#include "vornix/util/Intern.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>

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

// Set once the table is destroyed at unload; objects destroyed after it (process-wide
// caches built before the first interning) then find it gone instead of touching freed
// memory. Plain static storage, so it outlives every destructor.
bool internTableGone = false;

// Keys are owned copies, freed when their entry goes or the table is destroyed. Every
// document interns and gives back its field names several times, on every inverting thread
// at once, so the common steps (an entry found, a count that stays above zero) take the
// lock shared and change the count atomically; only adding or removing an entry takes it
// alone. A count never reaches zero under the shared lock.
struct InternTable {
    std::shared_mutex internLock;
    std::unordered_map<const TCHAR*, std::atomic<int32_t>, TextHash, TextEqual>
        entries;  // internLock

    ~InternTable() {
        internTableGone = true;
        for (auto& entry : entries) {
            delete[] entry.first;
        }
    }
};

// Built on first use, so objects that intern while the library loads find it ready and,
// having finished their construction after it, are destroyed before it.
InternTable& internTable() {
    static InternTable table;
    return table;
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
        return duplicateText(text);
    }
    InternTable& table = internTable();
    {
        std::shared_lock<std::shared_mutex> shared(table.internLock);
        auto found = table.entries.find(text);
        if (found != table.entries.end()) {
            found->second.fetch_add(1, std::memory_order_relaxed);
            return found->first;
        }
    }
    std::lock_guard<std::shared_mutex> alone(table.internLock);
    auto found = table.entries.find(text);
    if (found != table.entries.end()) {
        found->second.fetch_add(1, std::memory_order_relaxed);
        return found->first;
    }
    TCHAR* copy = duplicateText(text);
    try {
        table.entries.emplace(std::piecewise_construct, std::forward_as_tuple(copy),
                              std::forward_as_tuple(1));
    } catch (...) {
        delete[] copy;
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
        int32_t count = found->second.load(std::memory_order_relaxed);
        while (count > 1) {
            if (found->second.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
                return false;
            }
        }
    }
    // The last interning, as far as the shared look could tell: removed alone.
    std::lock_guard<std::shared_mutex> alone(table.internLock);
    auto found = table.entries.find(text);
    if (found == table.entries.end()) {
        return false;
    }
    if (found->second.fetch_sub(1, std::memory_order_relaxed) > 1) {
        return false;
    }
    const TCHAR* key = found->first;
    table.entries.erase(found);
    delete[] key;
    return true;
}

int32_t internedCount(const TCHAR* text) {
    if (internTableGone || text == nullptr || *text == 0) {
        return 0;
    }
    InternTable& table = internTable();
    std::shared_lock<std::shared_mutex> shared(table.internLock);
    auto found = table.entries.find(text);
    return found == table.entries.end() ? 0 : found->second.load(std::memory_order_relaxed);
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
