// The restriction of a search to a set of documents.
#ifndef VORNIX_SEARCH_FILTER_H
#define VORNIX_SEARCH_FILTER_H

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {
class IndexReader;
}  // namespace index
namespace util {
class BitSet;
}  // namespace util
namespace search {

// Produces, for one reader, the set of documents a search may return; scores are not
// affected. Reference counted.
class VORNIX_API Filter : public debug::VornixBase {
  public:
    ~Filter() override = default;

    // A new equivalent filter. Caller owns it.
    virtual Filter* copy() const = 0;
    // A set of reader->maxDoc() bits, set for the allowed documents. Whether the caller
    // deletes it afterwards is told by callerDeletesBits.
    virtual util::BitSet* allowedDocs(index::IndexReader* reader) = 0;
    // Whether the caller of allowedDocs deletes the set after use: true unless the filter
    // keeps it (caching filters).
    virtual bool callerDeletesBits(util::BitSet* set);
    // Caller frees with delete[].
    virtual TCHAR* toString() const = 0;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FILTER_H
