// The filter base.
#include "vornix/search/Filter.h"

namespace vornix {
namespace search {

bool Filter::callerDeletesBits(util::BitSet*) {
    return true;
}

}  // namespace search
}  // namespace vornix
