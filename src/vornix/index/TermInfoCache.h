// A small cache of term dictionary lookups, kept per thread by the dictionary reader.
#ifndef VORNIX_INDEX_TERMINFOCACHE_H
#define VORNIX_INDEX_TERMINFOCACHE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vornix/index/TermInfo.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace index {

class Term;

// The outcome of the last lookups of a few hundred terms, found or not, in one segment's
// dictionary: a search looks each of its terms up once for the document frequency and once
// more to position the postings, and the second lookup is served from here. Direct-mapped
// by the term's hash; an entry is the field name and text, compared in full. For one
// thread.
class VORNIX_API TermInfoCache {
  public:
    // Whether term's lookup is held; if so *present tells whether the dictionary has the
    // term and *info holds its entry when it does.
    bool find(const Term* term, bool* present, TermInfo* info) const;
    // Records the lookup of term: its entry, or null when the dictionary lacks it.
    void put(const Term* term, const TermInfo* info);

  private:
    static constexpr size_t Slots = 128;
    struct Entry {
        int32_t hash = 0;
        bool used = false;
        bool present = false;
        std::u16string field;
        std::u16string text;
        TermInfo info;
    };
    Entry entries[Slots];
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMINFOCACHE_H
