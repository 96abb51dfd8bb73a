// The filtering term enumerator.
#include "vornix/search/FilteredTermEnum.h"

#include "vornix/index/Term.h"

namespace vornix {
namespace search {

FilteredTermEnum::FilteredTermEnum() : current(nullptr), source(nullptr) {}

FilteredTermEnum::~FilteredTermEnum() {
    close();
}

// Calls accepts() and possibly finished() at once, so a subclass constructor must set up whatever
// they use before attaching.
void FilteredTermEnum::attach(index::TermEnum* source_) {
    if (source != nullptr) {
        source->close();
        releaseRef(source);
    }
    source = source_;
    if (source == nullptr) {
        return;
    }
    // The source may already stand on a term, which going straight to next() would skip.
    index::Term* first = source->term(false);
    if (first != nullptr && accepts(first)) {
        releaseRef(current);
        first->addRef();
        current = first;
    } else {
        next();
    }
}

bool FilteredTermEnum::next() {
    if (source == nullptr) {
        return false;
    }
    releaseRef(current);
    for (;;) {
        // Asked before each advance, so once accepts() marks the end, the source is not moved
        // again.
        if (finished()) {
            return false;
        }
        if (!source->next()) {
            return false;
        }
        index::Term* candidate = source->term(false);
        if (accepts(candidate)) {
            // The candidate is borrowed from the source, so it needs its own reference to be kept
            // as current.
            candidate->addRef();
            current = candidate;
            return true;
        }
    }
}

// With own false the pointer is borrowed and lasts only while this enumerator keeps the term as
// current.
index::Term* FilteredTermEnum::term(bool own) {
    if (own && current != nullptr) {
        current->addRef();
    }
    return current;
}

index::Term* FilteredTermEnum::term() {
    return term(true);
}

int32_t FilteredTermEnum::docFreq() const {
    return source != nullptr ? source->docFreq() : -1;
}

void FilteredTermEnum::rememberTerm() {
    if (source != nullptr && current != nullptr) {
        source->rememberTerm();
    }
}

void FilteredTermEnum::close() {
    if (source != nullptr) {
        source->close();
        releaseRef(source);
    }
    releaseRef(current);
}

}  // namespace search
}  // namespace vornix
