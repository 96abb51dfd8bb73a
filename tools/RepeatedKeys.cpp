// Finds the keys given more than once in a stream of keys.
#include "RepeatedKeys.h"

#include <functional>

namespace vornix {
namespace tool {

namespace {

// Spots a key's second arrival by linear probing in a table whose slots lead to entries, which in
// turn locate the key's bytes in one text block. secondTime() adds a new key or marks a known one,
// and calls grow() before the table gets too full. The table size must stay a power of two,
// because positions are taken by masking with size - 1.
constexpr size_t FirstSlots = 1024;

}  // namespace

RepeatedKeys::RepeatedKeys() : slots(FirstSlots, Slot{0, 0}) {}

bool RepeatedKeys::secondTime(std::string_view key) {
    const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>()(key));
    const size_t mask = slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot slot = slots[at];
        if (slot.entry == 0) {
            entries.push_back(Entry{text.size(), key.size(), false});
            text.append(key.data(), key.size());
            slots[at] = Slot{hash, static_cast<uint32_t>(entries.size())};
            // At most half the slots stay filled, so a probe is sure to reach an empty one and
            // end. The 513th key doubles 1024 slots to 2048.
            if (entries.size() * 2 > slots.size()) {
                grow();
            }
            return false;
        }
        if (slot.hash != hash) {
            continue;
        }
        Entry& entry = entries[slot.entry - 1];
        if (std::string_view(text.data() + entry.start, entry.length) == key) {
            const bool second = !entry.twice;
            entry.twice = true;
            return second;
        }
    }
}

void RepeatedKeys::grow() {
    std::vector<Slot> larger(slots.size() * 2, Slot{0, 0});
    const size_t mask = larger.size() - 1;
    for (const Slot& slot : slots) {
        if (slot.entry == 0) {
            continue;
        }
        // The keys are already distinct, so finding a free slot needs no comparison.
        size_t at = slot.hash & mask;
        while (larger[at].entry != 0) {
            at = (at + 1) & mask;
        }
        larger[at] = slot;
    }
    slots.swap(larger);
}

}  // namespace tool
}  // namespace vornix
