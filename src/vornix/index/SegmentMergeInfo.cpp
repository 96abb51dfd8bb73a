// The term cursor over one reader and the queue that orders several of them.
#include "vornix/index/SegmentMergeInfo.h"

#include <typeinfo>

#include "vornix/index/IndexReader.h"
#include "vornix/index/PostingsWriter.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

// Steps through one reader's terms and holds what a merge needs at the current one: a key made
// from its text, a renumbering of documents, and its postings, either decoded or as raw inputs.
// Construction takes the term the enumerator already stands on, which may be none, and next()
// replaces term and key together, so comparisons can rely on the cached key. The renumbering, the
// iterator and the raw inputs are made on first request and kept until close().
SegmentMergeInfo::SegmentMergeInfo(int32_t base_, TermEnum* termEnum_, IndexReader* reader_)
    : term(nullptr),
      base(base_),
      reader(reader_),
      termEnum(termEnum_),
      key(0),
      mapMade(false),
      postings(nullptr) {
    term = termEnum->term();
    takeKey();
}

uint64_t SegmentMergeInfo::keyOf(const Term* term) {
    const TCHAR* text = term->text();
    const int32_t length = term->textLength();
    uint64_t key = 0;
    // Short texts are padded with zeros: "ab" gives 0x0061006200000000, which sorts below "abc"
    // with 0x0061006200630000.
    for (int32_t i = 0; i < 4; ++i) {
        key = (key << 16) | (i < length ? static_cast<uint16_t>(text[i]) : 0u);
    }
    return key;
}

void SegmentMergeInfo::takeKey() {
    key = term == nullptr ? 0 : keyOf(term);
}

int32_t SegmentMergeInfo::compareTied(const Term* other, uint64_t otherKey) const {
    // Keys cover the text only, so across fields they decide nothing and the full comparison is
    // needed.
    if (term->field() != other->field()) {
        return term->compareTo(other);
    }
    if (key != otherKey) {
        return key < otherKey ? -1 : 1;
    }
    // Equal keys: the texts agree on their first min(length, 4) code units, so when either
    // is that short it is a prefix of the other.
    const int32_t length = term->textLength();
    const int32_t otherLength = other->textLength();
    if (length <= 4 || otherLength <= 4) {
        // The shorter text sorts first: "abcd" against "abcdef" gives 4 - 6 = -2.
        return length - otherLength;
    }
    return Term::compareTexts(term->text() + 4, length - 4, other->text() + 4, otherLength - 4);
}

SegmentMergeInfo::~SegmentMergeInfo() {
    close();
}

bool SegmentMergeInfo::next() {
    if (termEnum->next()) {
        releaseRef(term);
        term = termEnum->term();
        takeKey();
        return true;
    }
    releaseRef(term);
    key = 0;
    return false;
}

const int32_t* SegmentMergeInfo::docMap() {
    if (!mapMade) {
        // A null map is a valid answer (no deletions), so a separate flag records that the
        // question was settled.
        mapMade = true;
        if (reader->hasDeletions()) {
            const int32_t maxDoc = reader->maxDoc();
            map.reset(new int32_t[maxDoc > 0 ? maxDoc : 1]);
            int32_t j = 0;
            for (int32_t i = 0; i < maxDoc; ++i) {
                // With four documents of which 1 is deleted, the map becomes 0, -1, 1, 2.
                map[i] = reader->isDeleted(i) ? -1 : j++;
            }
        }
    }
    return map.get();
}

TermPositions* SegmentMergeInfo::positions() {
    if (postings == nullptr) {
        postings = reader->termPositions();
    }
    return postings;
}

const PostingsSource* SegmentMergeInfo::postingsSource() {
    if (!sourceSought) {
        // Set before the attempt, so a null result is remembered as well and later calls do not
        // repeat the type checks.
        sourceSought = true;
        // Only a segment reader itself: a class derived from it may give other postings.
        auto* segmentReader = typeid(*reader) == typeid(SegmentReader)
                                  ? static_cast<SegmentReader*>(reader)
                                  : nullptr;
        segmentTerms = dynamic_cast<SegmentTermEnum*>(termEnum);
        if (segmentReader != nullptr && segmentTerms != nullptr && !reader->hasDeletions()) {
            std::unique_ptr<PostingsSource> made(new PostingsSource());
            segmentReader->clonePostingsInputs(made->frq, made->prx);
            made->frqBuffered = dynamic_cast<store::BufferedIndexInput*>(made->frq);
            made->prxBuffered = dynamic_cast<store::BufferedIndexInput*>(made->prx);
            made->maxDoc = reader->maxDoc();
            source = std::move(made);
        }
    }
    return source.get();
}

void SegmentMergeInfo::termInfo(TermInfo& info) const {
    segmentTerms->termInfoInto(&info);
}

// The destructor calls this again after an explicit close; pointers already cleared make the
// second run do nothing.
void SegmentMergeInfo::close() {
    if (source != nullptr) {
        // Clones of inputs that were only read: nothing of theirs can be lost.
        discardStream(source->frq);
        discardStream(source->prx);
        source.reset();
    }
    segmentTerms = nullptr;
    sourceSought = false;
    if (postings != nullptr) {
        postings->close();
        releaseRef(postings);
    }
    if (termEnum != nullptr) {
        termEnum->close();
        releaseRef(termEnum);
    }
    releaseRef(term);
    map.reset();
    mapMade = false;
}

bool SegmentMergeQueue::lessThan(SegmentMergeInfo* a, SegmentMergeInfo* b) {
    const int32_t comparison = a->compareTerms(b);
    // Among equal terms the lower base goes first, which keeps their documents ascending in the
    // combined numbering.
    if (comparison == 0) {
        return a->base < b->base;
    }
    return comparison < 0;
}

}  // namespace index
}  // namespace vornix
