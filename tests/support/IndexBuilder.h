// Builds small indexes for reader tests: documents inverted one per segment, merged into
// segments of chosen sizes, with a catalogue written by hand.
#ifndef VORNIX_TESTS_SUPPORT_INDEXBUILDER_H
#define VORNIX_TESTS_SUPPORT_INDEXBUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornix {
namespace store {
class Directory;
}  // namespace store
namespace testsupport {

// One field of a test document: name, value and the field's configuration bits.
struct FieldPlan {
    std::u16string name;
    std::u16string value;
    int32_t config;
};
using DocPlan = std::vector<FieldPlan>;

// Writes docs into directory with the whitespace analyzer: each run of segmentSizes[i]
// documents becomes one segment (a run of one document stays the inverter's own segment
// unless compound is asked for; longer runs are merged, so their terms carry skip data).
// The sizes must add up to docs.size(). Writes "segments" last.
void buildIndex(vornix::store::Directory* directory, const std::vector<DocPlan>& docs,
                const std::vector<int32_t>& segmentSizes, bool compound);

// One occurrence list: document number and the positions of the term in it.
struct Posting {
    int32_t doc;
    std::vector<int32_t> positions;
};

// The postings a whitespace analyzer gives for the tokenized fields of docs, keyed by
// (field, text), documents in increasing number.
using PostingsModel = std::map<std::pair<std::u16string, std::u16string>, std::vector<Posting>>;
PostingsModel postingsOf(const std::vector<DocPlan>& docs);

// Where skipTo(target) must land from the document `from` (-1 before the first): the first
// document of `list` after `from` and >= target, or -1 when there is none.
inline int32_t expectedSkip(const std::vector<Posting>& list, int32_t from, int32_t target) {
    for (const Posting& posting : list) {
        if (posting.doc > from && posting.doc >= target) {
            return posting.doc;
        }
    }
    return -1;
}

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_INDEXBUILDER_H
