// Small pieces shared by the filters: owning guards for enumerators, and marking the
// documents of a term in a bit set.
#ifndef VORNIX_SEARCH_FILTERHELPERS_H
#define VORNIX_SEARCH_FILTERHELPERS_H

#include <cstdint>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StringBuffer.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

// Closes and releases an enumerator or postings iterator at the end of the scope.
template <typename T>
class ClosingRef {
  public:
    explicit ClosingRef(T* object_) : object(object_) {}
    ~ClosingRef() {
        if (object != nullptr) {
            try {
                object->close();
            } catch (const KavrelError&) {
                // Only read through; the reader reports its own files when it closes.
            }
            releaseRef(object);
        }
    }
    ClosingRef(const ClosingRef&) = delete;
    ClosingRef& operator=(const ClosingRef&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }

  private:
    T* object;
};

// Sets the bit of every document the positioned postings iterator yields.
inline void markDocs(index::TermDocs* docs, util::BitSet* bits) {
    constexpr int32_t Block = 128;
    int32_t docNumbers[Block];
    int32_t freqs[Block];
    for (;;) {
        const int32_t count = docs->read(docNumbers, freqs, Block);
        if (count <= 0) {
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            bits->set(docNumbers[i]);
        }
    }
}

// "field:" when the term has a field name, then its text and `tail`. Caller frees with
// delete[].
inline TCHAR* termFilterText(const index::Term* term, const TCHAR* tail) {
    util::StringBuffer buffer;
    if (term->field() != nullptr && term->field()[0] != 0) {
        buffer.append(term->field());
        buffer.append(u":");
    }
    buffer.append(term->text());
    buffer.append(tail);
    return buffer.toString();
}

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FILTERHELPERS_H
