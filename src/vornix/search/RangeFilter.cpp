// The term range filter.
#include "vornix/search/RangeFilter.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/FilterHelpers.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/Equators.h"
#include "vornix/util/Intern.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Builds a bit set of documents by walking the term dictionary in order, from the lower bound
// until the field ends or the upper bound is passed. The constructors intern the field name and
// duplicate the bounds, and the destructor gives back exactly what its own instance took.
// Interning is also what lets allowedDocs tell fields apart by comparing pointers.
TCHAR* copyOrNull(const TCHAR* text) {
    return text != nullptr ? util::duplicateText(text) : nullptr;
}

}  // namespace

RangeFilter::RangeFilter(const TCHAR* fieldName_, const TCHAR* lowerText_, const TCHAR* upperText_,
                         bool includeLower_, bool includeUpper_)
    : fieldName(util::internText(fieldName_)),
      lowerText(copyOrNull(lowerText_)),
      upperText(copyOrNull(upperText_)),
      includeLower(includeLower_),
      includeUpper(includeUpper_) {}

RangeFilter::RangeFilter(const RangeFilter& other)
    : Filter(other),
      fieldName(util::internText(other.fieldName)),
      lowerText(copyOrNull(other.lowerText)),
      upperText(copyOrNull(other.upperText)),
      includeLower(other.includeLower),
      includeUpper(other.includeUpper) {}

RangeFilter::~RangeFilter() {
    util::uninternText(fieldName);
    delete[] lowerText;
    delete[] upperText;
}

RangeFilter* RangeFilter::less(const TCHAR* fieldName, const TCHAR* upperText) {
    // The false for the lower side has no effect: allowedDocs accepts every term at that check
    // when lowerText is null.
    return new RangeFilter(fieldName, nullptr, upperText, false, true);
}

RangeFilter* RangeFilter::more(const TCHAR* fieldName, const TCHAR* lowerText) {
    return new RangeFilter(fieldName, lowerText, nullptr, true, false);
}

Filter* RangeFilter::copy() const {
    return new RangeFilter(*this);
}

util::BitSet* RangeFilter::allowedDocs(index::IndexReader* reader) {
    std::unique_ptr<util::BitSet> bits(new util::BitSet(reader->maxDoc()));
    RefGuard<index::Term> start(
        new index::Term(fieldName, lowerText != nullptr ? lowerText : u"", false));
    ClosingRef<index::TermEnum> terms(reader->terms(start.get()));
    // Nothing at or after the start term: the untouched set is the result, and no TermDocs is
    // opened.
    if (terms->term(false) == nullptr) {
        return bits.release();
    }
    ClosingRef<index::TermDocs> docs(reader->termDocs());
    // Stays true only until a term beyond an excluded lower bound is found. With lower bound "b"
    // excluded and terms b, c, d: b compares equal and is passed over, c compares greater and
    // clears the flag, d is no longer compared with the bound.
    bool skipLower = !includeLower;
    do {
        index::Term* term = terms->term(false);
        // Terms are grouped by field, so the first term of another field ends the walk.
        if (term == nullptr || term->field() != fieldName) {
            break;
        }
        if (!skipLower || lowerText == nullptr || util::compareText(term->text(), lowerText) > 0) {
            if (upperText != nullptr) {
                // The bound is the left operand, so a negative result means the term lies past it.
                // For upper bound "m", the term "m" gives 0 and stays only if includeUpper is set,
                // while "ma" gives a negative value. Later terms sort higher still, hence break
                // and not a skip.
                const int32_t c = util::compareText(upperText, term->text());
                if (c < 0 || (c == 0 && !includeUpper)) {
                    break;
                }
            }
            // One TermDocs serves the whole walk and is repositioned on each accepted term.
            docs->seek(terms.get());
            markDocs(docs.get(), bits.get());
            skipLower = false;
        }
    } while (terms->next());
    return bits.release();
}

TCHAR* RangeFilter::toString() const {
    util::StringBuffer buffer;
    buffer.append(fieldName != nullptr ? fieldName : u"");
    buffer.append(u": [");
    buffer.append(lowerText != nullptr ? lowerText : u"");
    buffer.append(u"-");
    buffer.append(upperText != nullptr ? upperText : u"");
    buffer.append(u"]");
    return buffer.toString();
}

}  // namespace search
}  // namespace vornix
