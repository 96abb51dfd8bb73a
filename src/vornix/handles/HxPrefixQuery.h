// The prefix query handle: the documents holding a term that starts with a prefix.
#ifndef VORNIX_HANDLES_HXPREFIXQUERY_H
#define VORNIX_HANDLES_HXPREFIXQUERY_H

#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/util/Export.h"

// Matches the documents holding a term of the prefix's field whose text starts with the
// prefix's text. Keeps a copy of the prefix term handle; copies of the query share the core
// query and the core term.
class VORNIX_API HxPrefixQuery : public HxQuery {
  public:
    explicit HxPrefixQuery(const HxTerm& prefix);
    HxPrefixQuery(const HxPrefixQuery& other);
    HxPrefixQuery& operator=(const HxPrefixQuery& other);
    ~HxPrefixQuery() override;

    // A copy of the prefix term handle (sharing its core term).
    HxTerm getPrefix() const;
    // "PrefixQuery".
    static HxString getClassName();

  private:
    HxTerm term;
};

#endif  // VORNIX_HANDLES_HXPREFIXQUERY_H
