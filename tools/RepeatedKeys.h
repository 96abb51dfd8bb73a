// Finds the keys given more than once in a stream of keys.
#ifndef VORNIX_TOOLS_REPEATEDKEYS_H
#define VORNIX_TOOLS_REPEATEDKEYS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {
namespace tool {

// Remembers every key given and tells when one comes for the second time. The keys are
// kept end to end in one block of text, found through an open-addressing table of their
// hashes: a key costs a hash, a probe and its bytes, with no allocation of its own. Used
// from one thread.
class RepeatedKeys {
  public:
    RepeatedKeys();
    // True when `key` was given exactly once before: its second time. False for its first
    // time and for every time after the second.
    bool secondTime(std::string_view key);
    // The keys remembered.
    size_t size() const { return entries.size(); }

  private:
    struct Entry {
        size_t start;  // in text
        size_t length;
        bool twice;  // given twice or more
    };
    // The key's hash beside its entry, so that a probe reads an entry only when the hashes
    // agree, and the table grows without reading the entries.
    struct Slot {
        uint32_t hash;
        uint32_t entry;  // entry number + 1; 0 for an empty slot
    };

    void grow();

    std::string text;
    std::vector<Entry> entries;
    // The size is a power of two.
    std::vector<Slot> slots;
};

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_REPEATEDKEYS_H
