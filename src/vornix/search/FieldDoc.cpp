// Sorted hits with their sort values.
#include "vornix/search/FieldDoc.h"

#include "vornix/util/Equators.h"

namespace vornix {
namespace search {

namespace {

// Walks up to the null terminator, dropping one reference per value, then frees the array itself.
// A null entry before the end would stop the walk and leave later values unreleased.
void releaseValues(util::Comparable** values) {
    if (values == nullptr) {
        return;
    }
    for (util::Comparable** value = values; *value != nullptr; ++value) {
        releaseRef(*value);
    }
    delete[] values;
}

}  // namespace

FieldDoc::~FieldDoc() {
    releaseValues(sortValues);
}

void FieldDoc::setSortValues(util::Comparable** values) {
    releaseValues(sortValues);
    sortValues = values;
}

}  // namespace search
}  // namespace vornix
