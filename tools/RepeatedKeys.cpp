// Finds the keys given more than once in a stream of keys.
#include "RepeatedKeys.h"

#include <functional>

namespace vornix {
namespace tool {

namespace {

constexpr size_t FirstSlots = 1024;

}  // namespace

RepeatedKeys::RepeatedKeys() : slots(FirstSlots, 0) {}

bool RepeatedKeys::secondTime(std::string_view key) {
    const uint64_t hash = std::hash<std::string_view>()(key);
    const size_t mask = slots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint32_t slot = slots[at];
        if (slot == 0) {
            entries.push_back(Entry{hash, text.size(), key.size(), false});
            text.append(key.data(), key.size());
            slots[at] = static_cast<uint32_t>(entries.size());
            if (entries.size() * 2 > slots.size()) {
                grow();
            }
            return false;
        }
        Entry& entry = entries[slot - 1];
        if (entry.hash == hash && entry.length == key.size() &&
            std::string_view(text.data() + entry.start, entry.length) == key) {
            const bool second = !entry.twice;
            entry.twice = true;
            return second;
        }
    }
}

void RepeatedKeys::grow() {
    std::vector<uint32_t> larger(slots.size() * 2, 0);
    const size_t mask = larger.size() - 1;
    for (size_t e = 0; e < entries.size(); ++e) {
        size_t at = static_cast<size_t>(entries[e].hash) & mask;
        while (larger[at] != 0) {
            at = (at + 1) & mask;
        }
        larger[at] = static_cast<uint32_t>(e + 1);
    }
    slots.swap(larger);
}

}  // namespace tool
}  // namespace vornix
