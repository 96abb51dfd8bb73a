// A small cache of term dictionary lookups.
#include "vornix/index/TermInfoCache.h"

#include <cstring>

#include "vornix/index/Term.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace index {

namespace {

// Remembers lookup outcomes, absences included, in a fixed table where find and put derive the
// same slot from the term's hash, so a colliding term simply replaces the earlier one.
bool sameText(const std::u16string& held, const TCHAR* text, size_t length) {
    return held.size() == length && std::memcmp(held.data(), text, length * sizeof(TCHAR)) == 0;
}

}  // namespace

bool TermInfoCache::find(const Term* term, bool* present, TermInfo* info) const {
    const int32_t hash = term->hashCode();
    // The unsigned cast keeps the slot in range: hash -1 becomes 4294967295, slot 127.
    const Entry& e = entries[static_cast<uint32_t>(hash) % Slots];
    if (!e.used || e.hash != hash ||
        !sameText(e.text, term->text(), static_cast<size_t>(term->textLength())) ||
        !sameText(e.field, term->field(), util::textLength(term->field()))) {
        return false;
    }
    *present = e.present;
    // For a remembered absence *info stays untouched, so callers must test *present first.
    if (e.present) {
        info->set(&e.info);
    }
    return true;
}

void TermInfoCache::put(const Term* term, const TermInfo* info) {
    const int32_t hash = term->hashCode();
    Entry& e = entries[static_cast<uint32_t>(hash) % Slots];
    // Cleared until the entry is whole: if a string assignment throws, find cannot match a
    // half-written slot.
    e.used = false;
    e.field.assign(term->field());
    e.text.assign(term->text(), static_cast<size_t>(term->textLength()));
    e.hash = hash;
    e.present = info != nullptr;
    if (info != nullptr) {
        e.info.set(info);
    }
    e.used = true;
}

}  // namespace index
}  // namespace vornix
