// The term: a field name and a text, the key of the inverted index.
#ifndef VORNIX_INDEX_TERM_H
#define VORNIX_INDEX_TERM_H

#include <cstddef>
#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

// A (field name, text) pair. The field name is an interned name, so two terms of one field
// share the pointer and compare fields by identity; the text is owned (or the shared empty
// text). Terms sort by field name, then by text, in code-unit order. Reference counted; a
// term is changed only by the one thread that holds it (enumerators reuse their terms).
class VORNIX_API Term : public debug::VornixBase {
  public:
    // Empty field name and empty text.
    Term();
    // set(field, text, internField).
    Term(const TCHAR* field, const TCHAR* text, bool internField);
    // set(field, text, true).
    Term(const TCHAR* field, const TCHAR* text);
    // The field of `term` (no further interning) with a new text.
    Term(const Term* term, const TCHAR* text);
    ~Term() override;
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    // A new term (one reference) of name, a field name internText gave of which the caller
    // holds an interning, and text: the term takes an interning of its own without looking
    // the name up (internAgain).
    static Term* ofInternedField(const TCHAR* name, const TCHAR* text);

    // Replaces field and text. With internField the term interns `field` itself and gives it
    // back later; without, `field` must be an interned name that someone else keeps interned
    // for the term's life.
    void set(const TCHAR* field, const TCHAR* text, bool internField);
    // The same with the text's length known (the text need not be terminated).
    void set(const TCHAR* field, const TCHAR* text, int32_t length, bool internField);

    const TCHAR* field() const { return fieldName; }
    const TCHAR* text() const { return text_; }
    int32_t textLength() const { return textLength_; }

    // Same interned field and the same text. Terms with differing cached hashes are unequal
    // without looking at the texts.
    bool equals(const Term* other) const;
    // hashText(field) + hashTextN(text), cached until the term changes.
    int32_t hashCode() const;
    // Negative, 0 or positive: field names first, then texts, as unsigned code units.
    int32_t compareTo(const Term* other) const;
    // "field:text". Caller frees with delete[].
    TCHAR* toString() const;

    // Negative, 0 or positive: the order of two texts of known length in unsigned code
    // units, a proper prefix first (the order of terms' fields and texts).
    static int32_t compareTexts(const TCHAR* a, int32_t lengthA, const TCHAR* b, int32_t lengthB);

    // Hash, equality and ordering of terms for hash tables and ordered maps keyed by Term*.
    class Compare : public debug::VornixBase {
      public:
        // Less-than by compareTo.
        bool operator()(const Term* a, const Term* b) const { return a->compareTo(b) < 0; }
        // hashCode.
        size_t operator()(const Term* t) const { return static_cast<uint32_t>(t->hashCode()); }
        static bool equals(const Term* a, const Term* b) { return a->equals(b); }
    };

    // Equality functor for standard hash containers keyed by Term*.
    struct Equals {
        bool operator()(const Term* a, const Term* b) const { return a->equals(b); }
    };

  private:
    const TCHAR* fieldName;
    bool ownsInterning;
    mutable int32_t cachedHash;
    int32_t textLength_;
    // The owned buffer or the shared empty text.
    const TCHAR* text_;
    // The owned buffer, or null while the text is the shared empty text.
    TCHAR* ownedText;
    int32_t textCapacity;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERM_H
