// A hit of a sorted search with the values it was sorted by.
#ifndef VORNIX_SEARCH_FIELDDOC_H
#define VORNIX_SEARCH_FIELDDOC_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {
class Comparable;
}  // namespace util
namespace search {

// Document number, score and one sort value per criterion. Owns its values.
class VORNIX_API FieldDoc : public debug::VornixBase {
  public:
    FieldDoc(int32_t doc_, double score_) : doc(doc_), score(score_), sortValues(nullptr) {}
    // Takes over the null-terminated new[] array of values and their references.
    FieldDoc(int32_t doc_, double score_, util::Comparable** sortValues_)
        : doc(doc_), score(score_), sortValues(sortValues_) {}
    ~FieldDoc() override;
    FieldDoc(const FieldDoc&) = delete;
    FieldDoc& operator=(const FieldDoc&) = delete;

    // Replaces the values, releasing the old ones; takes over the new array.
    void setSortValues(util::Comparable** values);

    int32_t doc;
    double score;
    // Null-terminated; null before the values are filled.
    util::Comparable** sortValues;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FIELDDOC_H
