// The prefix filter.
#include "vornix/search/PrefixFilter.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/FilterHelpers.h"
#include "vornix/util/BitSet.h"

namespace vornix {
namespace search {

namespace {

// Collects into one bit set the documents of all terms that begin with the prefix. allowedDocs
// walks the sorted term dictionary from the prefix term, tests each term with startsWith and marks
// its documents, stopping at the first term that fails. startsWith compares text only, so the
// caller has to check the field first.
bool startsWith(const index::Term* term, const index::Term* prefix) {
    const int32_t length = prefix->textLength();
    if (term->textLength() < length) {
        return false;
    }
    const TCHAR* text = term->text();
    const TCHAR* head = prefix->text();
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] != head[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

PrefixFilter::PrefixFilter(index::Term* prefix_) : prefix(prefix_) {
    prefix->addRef();
}

PrefixFilter::PrefixFilter(const PrefixFilter& other) : Filter(other), prefix(other.prefix) {
    prefix->addRef();
}

PrefixFilter::~PrefixFilter() {
    releaseRef(prefix);
}

Filter* PrefixFilter::copy() const {
    return new PrefixFilter(*this);
}

util::BitSet* PrefixFilter::allowedDocs(index::IndexReader* reader) {
    // One bit per document number below maxDoc. The smart pointer frees the set if the reader
    // throws during the walk.
    std::unique_ptr<util::BitSet> bits(new util::BitSet(reader->maxDoc()));
    ClosingRef<index::TermEnum> terms(reader->terms(prefix));
    ClosingRef<index::TermDocs> docs(reader->termDocs());
    const TCHAR* field = prefix->field();
    // The enumeration already stands on a term, so that term is tested before the first next().
    // For the prefix "car", the terms "car" and "card" are marked and "cat" ends the loop.
    for (index::Term* term = terms->term(false); term != nullptr; term = terms->term(false)) {
        // Terms sort by field first: past the field, or past the prefix within it, no
        // later term can match.
        if (term->field() != field || !startsWith(term, prefix)) {
            break;
        }
        docs->seek(terms.get());
        markDocs(docs.get(), bits.get());
        if (!terms->next()) {
            break;
        }
    }
    return bits.release();
}

TCHAR* PrefixFilter::toString() const {
    return termFilterText(prefix, u"*");
}

}  // namespace search
}  // namespace vornix
