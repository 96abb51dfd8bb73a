// The term: a field name and a text.
#include "vornix/index/Term.h"

#include <cstring>

#include "vornix/util/Intern.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace index {

namespace {

// Builds, changes, compares and hashes terms. Every public constructor starts from the empty term,
// and those given a field or text then pass through set, which replaces the text buffer and the
// field name separately. Equality relies on interned names and compares field pointers, while
// ordering and hashing read the characters. The hash is cached until the next set, and
// ownsInterning records whether the term must give its field name back.
int32_t textLengthOf(const TCHAR* text) {
    int32_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

}  // namespace

Term::Term()
    : fieldName(util::blankString),
      ownsInterning(false),
      cachedHash(0),
      textLength_(0),
      text_(util::blankString),
      ownedText(nullptr),
      textCapacity(0) {}

Term::Term(const TCHAR* field, const TCHAR* text, bool internField) : Term() {
    set(field, text, internField);
}

Term::Term(const TCHAR* field, const TCHAR* text) : Term() {
    set(field, text, true);
}

Term::Term(const Term* term, const TCHAR* text) : Term() {
    set(term->field(), text, false);
}

Term::~Term() {
    if (ownsInterning) {
        util::uninternName(fieldName);
    }
    delete[] ownedText;
}

Term* Term::ofInternedField(const TCHAR* name, const TCHAR* text) {
    RefGuard<Term> term(new Term());
    // The text is set first, under the blank name, so a failed allocation happens before any
    // interning is taken. If internAgain returns null the term keeps the blank name and owns
    // nothing.
    term->set(util::blankString, text, false);
    const TCHAR* own = util::internAgain(name);
    if (own != nullptr) {
        term->fieldName = own;
        term->ownsInterning = true;
    }
    return term.take();
}

void Term::set(const TCHAR* field, const TCHAR* text, bool internField) {
    set(field, text, textLengthOf(text), internField);
}

void Term::set(const TCHAR* field, const TCHAR* text, int32_t length, bool internField) {
    // 0 means not computed. It must be reset on each change, because equals treats two differing
    // cached hashes as proof of inequality.
    cachedHash = 0;
    if (ownedText != nullptr && textCapacity >= length) {
        // memmove: the new text may be this term's own buffer.
        std::memmove(ownedText, text, static_cast<size_t>(length) * sizeof(TCHAR));
        // The capacity stays as it was: a buffer for 8 units that takes a text of 5 can later take
        // 8 again without allocating.
        ownedText[length] = 0;
        text_ = ownedText;
    } else if (length == 0) {
        delete[] ownedText;
        ownedText = nullptr;
        textCapacity = 0;
        text_ = util::blankString;
    } else {
        // Allocating before the old buffer is freed leaves the old text and length in place if new
        // throws.
        TCHAR* copy = new TCHAR[static_cast<size_t>(length) + 1];
        std::memcpy(copy, text, static_cast<size_t>(length) * sizeof(TCHAR));
        copy[length] = 0;
        delete[] ownedText;
        ownedText = copy;
        textCapacity = length;
        text_ = ownedText;
    }
    textLength_ = length;

    if (internField && ownsInterning && field == fieldName) {
        // The same interned name again: taking and giving back one interning changes nothing.
        return;
    }
    // The new name is taken before the old one is given back, so an unchanged name never
    // leaves the intern table.
    const TCHAR* newName = internField ? util::internText(field) : field;
    if (ownsInterning) {
        util::uninternName(fieldName);
    }
    fieldName = newName != nullptr ? newName : util::blankString;
    ownsInterning = internField;
}

bool Term::equals(const Term* other) const {
    if (other == this) {
        return true;
    }
    // Hashes can only rule equality out; equal ones, or one not yet computed, still need the full
    // comparison.
    if (cachedHash != 0 && other->cachedHash != 0 && cachedHash != other->cachedHash) {
        return false;
    }
    return fieldName == other->fieldName && textLength_ == other->textLength_ &&
           std::memcmp(text_, other->text_, static_cast<size_t>(textLength_) * sizeof(TCHAR)) == 0;
}

int32_t Term::hashCode() const {
    // A sum that happens to be 0 is simply computed again on each call. The addition is unsigned
    // so that it may wrap.
    if (cachedHash == 0) {
        uint32_t h = static_cast<uint32_t>(util::hashText(fieldName)) +
                     static_cast<uint32_t>(util::hashTextN(text_, textLength_));
        cachedHash = static_cast<int32_t>(h);
    }
    return cachedHash;
}

int32_t Term::compareTo(const Term* other) const {
    // Differing pointers say the names differ but not which sorts first, so the characters decide.
    if (fieldName != other->fieldName) {
        int32_t byField = compareTexts(fieldName, textLengthOf(fieldName), other->fieldName,
                                       textLengthOf(other->fieldName));
        if (byField != 0) {
            return byField;
        }
    }
    return compareTexts(text_, textLength_, other->text_, other->textLength_);
}

int32_t Term::compareTexts(const TCHAR* a, int32_t lengthA, const TCHAR* b, int32_t lengthB) {
    const int32_t n = lengthA < lengthB ? lengthA : lengthB;
    int32_t i = 0;
    // Long shared prefixes (paths, identifiers) are passed four code units at a time.
    for (; i + 4 <= n; i += 4) {
        uint64_t x;
        uint64_t y;
        // memcpy loads four 16-bit units into 64 bits without needing the text to be aligned for
        // it.
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // The lowest differing bits belong to the first differing code unit.
            const int32_t unit = i + (__builtin_ctzll(x ^ y) >> 4);
            // With "abcx" against "abdx" the xor is 7 shifted left by 32, so 32 trailing zeros
            // shifted right by 4 give unit 2, and 'c' - 'd' returns -1.
            return static_cast<int32_t>(static_cast<uint16_t>(a[unit])) -
                   static_cast<int32_t>(static_cast<uint16_t>(b[unit]));
#else
            // In other byte orders the loop below finds the differing unit, which lies within the
            // next four.
            break;
#endif
        }
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<int32_t>(static_cast<uint16_t>(a[i])) -
                   static_cast<int32_t>(static_cast<uint16_t>(b[i]));
        }
    }
    // Reached when one text is a prefix of the other: lengths 2 and 4 give -2. Only the sign of a
    // result carries meaning.
    return lengthA - lengthB;
}

TCHAR* Term::toString() const {
    int32_t fieldLength = textLengthOf(fieldName);
    // The 2 extra units are for the colon and the terminator: field "f" with text "abc" needs 1 +
    // 3 + 2 = 6.
    TCHAR* result = new TCHAR[static_cast<size_t>(fieldLength) + textLength_ + 2];
    std::memcpy(result, fieldName, static_cast<size_t>(fieldLength) * sizeof(TCHAR));
    result[fieldLength] = u':';
    std::memcpy(result + fieldLength + 1, text_, static_cast<size_t>(textLength_) * sizeof(TCHAR));
    result[fieldLength + 1 + textLength_] = 0;
    return result;
}

}  // namespace index
}  // namespace vornix
