// The range query handle: the documents holding a term of a field between two bounds.
#ifndef VORNIX_HANDLES_HXRANGEQUERY_H
#define VORNIX_HANDLES_HXRANGEQUERY_H

#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/util/Export.h"

// Matches the documents holding a term from the lower to the upper bound (both included or
// both excluded). Keeps copies of the bound term handles; copies of the query share the
// core query and the core terms.
class VORNIX_API HxRangeQuery : public HxQuery {
  public:
    // Throws ErrorIllegalArgument "Both terms must be for the same field" when the bounds'
    // fields differ.
    HxRangeQuery(const HxTerm& lowerTerm_, const HxTerm& upperTerm_, bool inclusive);
    HxRangeQuery(const HxRangeQuery& other);
    HxRangeQuery& operator=(const HxRangeQuery& other);
    ~HxRangeQuery() override;

    HxTerm getLowerTerm() const;
    HxTerm getUpperTerm() const;
    bool isInclusive() const;
    // The field of the bounds.
    HxString getField() const;
    // "RangeQuery".
    static HxString getClassName();

  private:
    HxTerm lowerTerm;
    HxTerm upperTerm;
};

#endif  // VORNIX_HANDLES_HXRANGEQUERY_H
