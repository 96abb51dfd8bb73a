// A cursor over one reader's terms, shared by the multi-term enumerator and the merger.
#ifndef VORNIX_INDEX_SEGMENTMERGEINFO_H
#define VORNIX_INDEX_SEGMENTMERGEINFO_H

#include <cstdint>
#include <memory>

#include "vornix/index/Term.h"
#include "vornix/util/Equators.h"
#include "vornix/util/PriorityQueue.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

class IndexReader;
struct PostingsSource;
class SegmentTermEnum;
class Term;
class TermEnum;
class TermInfo;
class TermPositions;

// One reader's term enumerator with the reader's first document number (base) in a combined
// numbering. Owns the enumerator, the positions iterator and the document map; the reader is
// borrowed. One thread.
class SegmentMergeInfo : public vornix::debug::VornixBase {
  public:
    // Takes over the caller's reference to termEnum and holds its current term.
    SegmentMergeInfo(int32_t base, TermEnum* termEnum, IndexReader* reader);
    ~SegmentMergeInfo() override;
    SegmentMergeInfo(const SegmentMergeInfo&) = delete;
    SegmentMergeInfo& operator=(const SegmentMergeInfo&) = delete;

    // Advances the enumerator; false (and term null) when it is exhausted.
    bool next();
    // Maps each document to its number among the non-deleted ones (-1 when deleted); null
    // when the reader has no deletions. Made once; owned here.
    const int32_t* docMap();
    // The reader's positions iterator, made on first call; owned here.
    TermPositions* positions();
    // The reader's postings files, for a merge that copies the current term's postings as
    // bytes (PostingsWriter::appendCopied), made on first call and owned here; null when
    // the reader is not a segment reader, has deletions or enumerates its terms otherwise.
    // The term's entry is then termInfo.
    const PostingsSource* postingsSource();
    // The current term's dictionary entry. Requires: postingsSource() is not null.
    void termInfo(TermInfo& info) const;
    // Closes the positions iterator and the enumerator and drops the term.
    void close();
    // The order of the cursors' terms as Term::compareTo (both have one), mostly decided
    // by their keys.
    int32_t compareTerms(const SegmentMergeInfo* other) const {
        return compareTerm(other->term, other->key);
    }
    // The order of the current term and `other` (whose key is otherKey) as
    // Term::compareTo. Requires: a current term.
    int32_t compareTerm(const Term* other, uint64_t otherKey) const {
        if (key != otherKey && term->field() == other->field()) {
            return key < otherKey ? -1 : 1;
        }
        return compareTied(other, otherKey);
    }
    // The key of a term's text: its first four code units, the first in the highest bits
    // (0 past the end).
    static uint64_t keyOf(const Term* term);

    Term* term;  // one reference held; null when exhausted
    int32_t base;
    IndexReader* reader;  // not owned
    TermEnum* termEnum;   // owned

  private:
    // Takes the key of the current term.
    void takeKey();
    // compareTerm where the keys decide nothing.
    int32_t compareTied(const Term* other, uint64_t otherKey) const;

    // The first four code units of the term's text, the first in the highest bits (0 past
    // the end): terms of one field whose keys differ sort as their keys do, so most
    // comparisons of a merge read no text.
    uint64_t key;
    std::unique_ptr<int32_t[]> map;
    bool mapMade;
    TermPositions* postings;                  // owned
    std::unique_ptr<PostingsSource> source;   // its inputs owned
    SegmentTermEnum* segmentTerms = nullptr;  // termEnum, when the source is made
    bool sourceSought = false;
};

// A priority queue of cursors: the top has the smallest term and, among equal terms, the
// smallest base. Owns its elements: clearing or destroying it closes and releases them.
class SegmentMergeQueue
    : public vornix::util::PriorityQueue<SegmentMergeInfo*, vornix::util::Deletor::Object> {
  public:
    explicit SegmentMergeQueue(int32_t capacity) { initialize(capacity, true); }

  protected:
    bool lessThan(SegmentMergeInfo* a, SegmentMergeInfo* b) override;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTMERGEINFO_H
