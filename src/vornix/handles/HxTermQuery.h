// The term query handle: the documents holding one term.
#ifndef VORNIX_HANDLES_HXTERMQUERY_H
#define VORNIX_HANDLES_HXTERMQUERY_H

#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/util/Export.h"

// Matches the documents holding a term. Keeps a copy of the term handle it was built from;
// copies of the query share the core query and the core term.
class VORNIX_API HxTermQuery : public HxQuery {
  public:
    explicit HxTermQuery(const HxTerm& term_);
    HxTermQuery(const HxTermQuery& other);
    HxTermQuery& operator=(const HxTermQuery& other);
    ~HxTermQuery() override;

    // A copy of the term handle (sharing its core term).
    HxTerm getTerm() const;
    // "TermQuery".
    static HxString getClassName();

  private:
    HxTerm term;
};

#endif  // VORNIX_HANDLES_HXTERMQUERY_H
