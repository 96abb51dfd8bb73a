// The date range filter.
#include "vornix/search/DateFilter.h"

#include <memory>

#include "vornix/document/DateField.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/FilterHelpers.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Turns a time range into the set of documents that hold a date term within it. Both times become
// terms of the field once, in the constructor, through dateTerm(); copies share those terms by
// reference count. allowedDocs() then walks the reader's terms from the start term to the end term
// and marks the documents of each. This works because the walk compares terms rather than times,
// so the date texts must sort in the order of their times.
index::Term* dateTerm(const TCHAR* fieldName, int64_t timeMs) {
    std::unique_ptr<TCHAR[]> text(document::DateField::timeToText(timeMs));
    return new index::Term(fieldName, text.get());
}

}  // namespace

DateFilter::DateFilter(const TCHAR* fieldName, int64_t fromMillis, int64_t toMillis)
    : startTerm(nullptr), endTerm(nullptr) {
    // The guards hold both terms until neither can fail any more. If the second time is rejected,
    // the destructor does not run, and the guard releases the first term.
    RefGuard<index::Term> start(dateTerm(fieldName, fromMillis));
    RefGuard<index::Term> end(dateTerm(fieldName, toMillis));
    startTerm = start.take();
    endTerm = end.take();
}

DateFilter::DateFilter(const DateFilter& other)
    : Filter(other), startTerm(other.startTerm), endTerm(other.endTerm) {
    startTerm->addRef();
    endTerm->addRef();
}

DateFilter::~DateFilter() {
    releaseRef(startTerm);
    releaseRef(endTerm);
}

DateFilter* DateFilter::before(const TCHAR* fieldName, int64_t timeMs) {
    return new DateFilter(fieldName, 0, timeMs);
}

DateFilter* DateFilter::after(const TCHAR* fieldName, int64_t timeMs) {
    return new DateFilter(fieldName, timeMs, LatestTimeMs);
}

Filter* DateFilter::copy() const {
    return new DateFilter(*this);
}

util::BitSet* DateFilter::allowedDocs(index::IndexReader* reader) {
    std::unique_ptr<util::BitSet> bits(new util::BitSet(reader->maxDoc()));
    ClosingRef<index::TermEnum> terms(reader->terms(startTerm));
    // Without a term at or after the start, the result is an empty set, not null.
    if (terms->term(false) == nullptr) {
        return bits.release();
    }
    ClosingRef<index::TermDocs> docs(reader->termDocs());
    for (index::Term* term = terms->term(false); term != nullptr; term = terms->term(false)) {
        // Strictly greater, so a term equal to the end bound is still marked.
        if (term->compareTo(endTerm) > 0) {
            break;
        }
        // One TermDocs serves the whole walk, moved to each term in turn.
        docs->seek(terms.get());
        markDocs(docs.get(), bits.get());
        if (!terms->next()) {
            break;
        }
    }
    // Until here the set is held by the unique_ptr, so an error from the reader deletes it.
    return bits.release();
}

TCHAR* DateFilter::toString() const {
    util::StringBuffer buffer;
    buffer.append(startTerm->field());
    buffer.append(u": [");
    buffer.append(startTerm->text());
    buffer.append(u"-");
    buffer.append(endTerm->text());
    buffer.append(u"]");
    return buffer.toString();
}

}  // namespace search
}  // namespace vornix
