// The terms of several readers merged into one enumeration.
#include "vornix/index/MultiTermEnum.h"

#include "vornix/index/FileHelpers.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"

namespace vornix {
namespace index {

namespace {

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
    if (t != nullptr && queue.size() > 0) {
        try {
            next();
        } catch (...) {
            // No destructor runs for a failed constructor: drop the term next() took.
            releaseRef(currentTerm);
            throw;
        }
    }
}

MultiTermEnum::~MultiTermEnum() {
    MultiTermEnum::close();
}

bool MultiTermEnum::next() {
    SegmentMergeInfo* top = queue.top();
    if (top == nullptr) {
        releaseRef(currentTerm);
        return false;
    }
    releaseRef(currentTerm);
    currentTerm = top->term;
    currentTerm->addRef();
    currentDocFreq = 0;
    while (top != nullptr && currentTerm->compareTo(top->term) == 0) {
        queue.pop();
        bool more = false;
        try {
            addDocFreq(currentDocFreq, top->termEnum->docFreq());
            more = top->next();
        } catch (...) {
            // Popped and not yet put back: freed here, or nobody would.
            releaseRef(top);
            throw;
        }
        if (more) {
            queue.put(top);
        } else {
            releaseRef(top);
        }
        top = queue.top();
    }
    return true;
}

Term* MultiTermEnum::term(bool own) {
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
    queue.clear();
}

const char* MultiTermEnum::className() const {
    return "MultiTermEnum";
}

}  // namespace index
}  // namespace vornix
