// The dictionary entry of a term: document frequency and postings pointers.
#ifndef VORNIX_INDEX_TERMINFO_H
#define VORNIX_INDEX_TERMINFO_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

// What the term dictionary knows of one term. A plain value: copied freely, owned by whoever
// made it.
class VORNIX_API TermInfo : public debug::VornixBase {
  public:
    TermInfo() : docFreq(0), freqPointer(0), proxPointer(0), skipOffset(0) {}
    TermInfo(int32_t docFreq_, int64_t freqPointer_, int64_t proxPointer_)
        : docFreq(docFreq_), freqPointer(freqPointer_), proxPointer(proxPointer_), skipOffset(0) {}
    TermInfo(const TermInfo& other)
        : VornixBase(),
          docFreq(other.docFreq),
          freqPointer(other.freqPointer),
          proxPointer(other.proxPointer),
          skipOffset(other.skipOffset) {}
    TermInfo& operator=(const TermInfo& other) {
        set(&other);
        return *this;
    }

    void set(int32_t docFreq_, int64_t freqPointer_, int64_t proxPointer_, int32_t skipOffset_) {
        docFreq = docFreq_;
        freqPointer = freqPointer_;
        proxPointer = proxPointer_;
        skipOffset = skipOffset_;
    }
    void set(const TermInfo* other) {
        set(other->docFreq, other->freqPointer, other->proxPointer, other->skipOffset);
    }

    // Number of documents containing the term.
    int32_t docFreq;
    // Position of the term's postings in ".frq".
    int64_t freqPointer;
    // Position of the term's positions in ".prx".
    int64_t proxPointer;
    // Distance in ".frq" from freqPointer to the skip data; meaningful only when docFreq is at
    // least the dictionary's skip interval.
    int32_t skipOffset;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMINFO_H
