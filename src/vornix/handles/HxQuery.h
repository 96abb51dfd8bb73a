// The query handle: a query tree the parsers make or the host builds, ready to search with.
#ifndef VORNIX_HANDLES_HXQUERY_H
#define VORNIX_HANDLES_HXQUERY_H

#include <cstdint>

#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {
class Query;
}  // namespace search
}  // namespace vornix

// The shared record of the query handles.
class VORNIX_API HxQueryPrivate : public HxSharedData {
  public:
    HxQueryPrivate();
    // Shares the core query (one more reference when the record owns it).
    HxQueryPrivate(const HxQueryPrivate& other);
    HxQueryPrivate& operator=(const HxQueryPrivate&) = delete;
    ~HxQueryPrivate();

    vornix::search::Query* core;
    bool deleteCore;
};

// A query. Copies share one core query, so setBoost through one copy changes what every
// copy shows. A query handle the parsers return belongs to the host until it is added to a
// boolean query that takes it over. Used from one thread at a time.
class VORNIX_API HxQuery {
  public:
    HxQuery(const HxQuery& other);
    HxQuery& operator=(const HxQuery& other);
    virtual ~HxQuery();

    void setBoost(double boost);
    double getBoost() const;
    // The core query's class name, for example "TermQuery".
    HxString getQueryName() const;
    bool instanceOf(const HxString& name) const;
    // The query in the query language, every term with its field prefix.
    HxString toString() const;
    // The same with the terms of `field` left without their prefix.
    HxString toString(const HxString& field) const;
    uint32_t hashCode() const;
    bool equals(const HxQuery& query) const;

    // The core query; the record keeps its reference (or its taker does).
    vornix::search::Query* coreQuery() const;

  protected:
    // A handle owning `core` (the caller's reference is handed over).
    explicit HxQuery(vornix::search::Query* core);

    HxSharedDataPointer<HxQueryPrivate> priv;

  private:
    friend class HxBooleanQuery;
    friend class HxQueryParser;
};

#endif  // VORNIX_HANDLES_HXQUERY_H
