// The terms of several readers merged into one enumeration.
#include "vornix/index/MultiTermEnum.h"

#include "vornix/index/FileHelpers.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"

namespace vornix {
namespace index {

namespace {

// Counts up to the null that ends the array, so an array holding only that null gives 0. The
// constructor needs the number before its body runs, to size the queue.
int32_t countReaders(IndexReader** subReaders) {
    int32_t count = 0;
    while (subReaders[count] != nullptr) {
        ++count;
    }
    return count;
}

}  // namespace

MultiTermEnum::MultiTermEnum(IndexReader** subReaders, const int32_t* starts, Term* t)
    : queue(countReaders(subReaders)), currentTerm(nullptr), currentDocFreq(0) {
    for (int32_t i = 0; subReaders[i] != nullptr; ++i) {
        IndexReader* reader = subReaders[i];
        TermEnum* termEnum = t != nullptr ? reader->terms(t) : reader->terms();
        SegmentMergeInfo* cursor = new SegmentMergeInfo(starts[i], termEnum, reader);
        bool positioned = false;
        try {
            // With t the enumerator is already placed, so its term is only looked at, without
            // taking a reference; without t the cursor still has to step to its first term.
            positioned = t != nullptr ? termEnum->term(false) != nullptr : cursor->next();
        } catch (...) {
            // A damaged dictionary: the cursor is in no queue yet, so it is freed here.
            releaseRef(cursor);
            throw;
        }
        if (positioned) {
            queue.put(cursor);
        } else {
            releaseRef(cursor);
        }
    }
    // The cursors are placed but currentTerm is still null: this merge step picks the smallest
    // term. Without t it is left to the caller's first next().
    if (t != nullptr && queue.size() > 0) {
        try {
            next();
        } catch (...) {
            // No destructor runs for a failed constructor: drop what next() took.
            close();
            throw;
        }
    }
}

MultiTermEnum::~MultiTermEnum() {
    MultiTermEnum::close();
}

void MultiTermEnum::advanceCurrent() {
    size_t i = 0;
    try {
        // i moves on only once a cursor is queued again or released, so when next() throws, the
        // cursors from i on are those still to be freed.
        for (; i < onCurrent.size(); ++i) {
            SegmentMergeInfo* cursor = onCurrent[i];
            if (cursor->next()) {
                queue.put(cursor);
            } else {
                releaseRef(cursor);
            }
        }
    } catch (...) {
        // Out of the queue: freed here, or nobody would.
        for (; i < onCurrent.size(); ++i) {
            releaseRef(onCurrent[i]);
        }
        onCurrent.clear();
        throw;
    }
    onCurrent.clear();
}

bool MultiTermEnum::next() {
    advanceCurrent();
    SegmentMergeInfo* top = queue.top();
    releaseRef(currentTerm);
    if (top == nullptr) {
        return false;
    }
    currentTerm = top->term;
    currentTerm->addRef();
    currentDocFreq = 0;
    // Equal terms leave the queue together: with "apple" in two readers (3 and 2 documents) and a
    // third reader on "pear", two cursors move to onCurrent, the frequency becomes 5 and the third
    // stays queued.
    while (top != nullptr && currentTerm->compareTo(top->term) == 0) {
        queue.pop();
        onCurrent.push_back(top);
        addDocFreq(currentDocFreq, top->termEnum->docFreq());
        top = queue.top();
    }
    return true;
}

void MultiTermEnum::rememberTerm() {
    for (SegmentMergeInfo* cursor : onCurrent) {
        cursor->termEnum->rememberTerm();
    }
}

Term* MultiTermEnum::term(bool own) {
    // With own false the term is only lent: the enumerator's reference goes at the next next() or
    // close().
    if (own && currentTerm != nullptr) {
        currentTerm->addRef();
    }
    return currentTerm;
}

Term* MultiTermEnum::term() {
    return term(true);
}

int32_t MultiTermEnum::docFreq() const {
    return currentDocFreq;
}

void MultiTermEnum::close() {
    releaseRef(currentTerm);
    for (SegmentMergeInfo* cursor : onCurrent) {
        releaseRef(cursor);
    }
    onCurrent.clear();
    queue.clear();
}

const char* MultiTermEnum::className() const {
    return "MultiTermEnum";
}

}  // namespace index
}  // namespace vornix
