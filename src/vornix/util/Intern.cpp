// The process-wide intern table.
#include "vornix/util/Intern.h"

#include <unordered_map>

#include "vornix/util/Misc.h"
#include "vornix/util/Mutex.h"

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

// Keys are owned copies, freed when their entry goes or the table is destroyed.
struct InternTable {
    Mutex internLock;
    std::unordered_map<const TCHAR*, int32_t, TextHash, TextEqual> entries;  // internLock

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
    MutexGuard guard(table.internLock);
    auto found = table.entries.find(text);
    if (found != table.entries.end()) {
        ++found->second;
        return found->first;
    }
    TCHAR* copy = duplicateText(text);
    try {
        table.entries.emplace(copy, 1);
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
    MutexGuard guard(table.internLock);
    auto found = table.entries.find(text);
    if (found == table.entries.end()) {
        return false;
    }
    if (found->second > 1) {
        --found->second;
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
    MutexGuard guard(table.internLock);
    auto found = table.entries.find(text);
    return found == table.entries.end() ? 0 : found->second;
}

size_t internTableSize() {
    if (internTableGone) {
        return 0;
    }
    InternTable& table = internTable();
    MutexGuard guard(table.internLock);
    return table.entries.size();
}

}  // namespace util
}  // namespace vornix
