// The comparators of the built-in sort types: score, document number, string, integer, float.
#ifndef VORNIX_SEARCH_SCOREDOCCOMPARATORS_H
#define VORNIX_SEARCH_SCOREDOCCOMPARATORS_H

#include <cstdint>

#include "vornix/search/FieldCache.h"
#include "vornix/search/ScoreDocComparator.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

namespace ScoreDocComparators {

// Higher score first. Needs no field cache; the shared instance is
// ScoreDocComparator::relevance().
class VORNIX_API Relevance : public ScoreDocComparator {
  public:
    int32_t compare(const ScoredDoc& a, const ScoredDoc& b) override;
    // A Compare::Float of the score.
    util::Comparable* sortValue(const ScoredDoc& a) override;
    int32_t sortType() override;
};

// Lower document number first. Needs no field cache; the shared instance is
// ScoreDocComparator::indexOrder().
class VORNIX_API IndexOrder : public ScoreDocComparator {
  public:
    int32_t compare(const ScoredDoc& a, const ScoredDoc& b) override;
    // A Compare::Int32 of the document number.
    util::Comparable* sortValue(const ScoredDoc& a) override;
    int32_t sortType() override;
};

// By the position of each document's term in term order; documents without a term first.
class VORNIX_API String : public ScoreDocComparator {
  public:
    // entry_ holds a string index (one reference taken).
    explicit String(FieldCacheAuto* entry_);
    ~String() override;
    int32_t compare(const ScoredDoc& a, const ScoredDoc& b) override;
    // A Compare::TChar holding its own copy of the document's term text (a null text for a
    // document without one), so that it outlives the reader.
    util::Comparable* sortValue(const ScoredDoc& a) override;
    int32_t sortType() override;

  private:
    FieldCacheAuto* entry;
    const int32_t* order;
    const TCHAR* const* lookup;
};

// By each document's term read as an integer.
class VORNIX_API Int32 : public ScoreDocComparator {
  public:
    // entry_ holds an int array (one reference taken).
    explicit Int32(FieldCacheAuto* entry_);
    ~Int32() override;
    int32_t compare(const ScoredDoc& a, const ScoredDoc& b) override;
    // A Compare::Int32 of the value.
    util::Comparable* sortValue(const ScoredDoc& a) override;
    int32_t sortType() override;

  private:
    FieldCacheAuto* entry;
    const int32_t* values;
};

// By each document's term read as a floating-point number, lower first.
class VORNIX_API Float : public ScoreDocComparator {
  public:
    // entry_ holds a float array (one reference taken).
    explicit Float(FieldCacheAuto* entry_);
    ~Float() override;
    int32_t compare(const ScoredDoc& a, const ScoredDoc& b) override;
    // A Compare::Float of the value.
    util::Comparable* sortValue(const ScoredDoc& a) override;
    int32_t sortType() override;

  private:
    FieldCacheAuto* entry;
    const double* values;
};

}  // namespace ScoreDocComparators

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SCOREDOCCOMPARATORS_H
