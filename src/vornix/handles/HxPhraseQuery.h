// The phrase query handle: a sequence of terms of one field at given relative positions.
#ifndef VORNIX_HANDLES_HXPHRASEQUERY_H
#define VORNIX_HANDLES_HXPHRASEQUERY_H

#include <cstdint>
#include <vector>

#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/util/Export.h"

// Matches the documents in which its terms occur at their positions relative to each
// other, within `slop` moves. Keeps a copy of each term handle added; copies of the query
// share the core query and copy that list. Used from one thread at a time.
class VORNIX_API HxPhraseQuery : public HxQuery {
  public:
    HxPhraseQuery();
    HxPhraseQuery(const HxPhraseQuery& other);
    HxPhraseQuery& operator=(const HxPhraseQuery& other);
    ~HxPhraseQuery() override;

    // Appends the term, one position past the last. Throws ErrorIllegalArgument "All phrase
    // terms must be in the same field: <field>" when the term's field is not the phrase's;
    // the term's copy stays in getTerms() then.
    void addTerm(const HxTerm& term);
    // Adds the term at `position`; its copy goes into getTerms() at that index (first for 0
    // or less, last at or beyond the end). Throws as addTerm(term).
    void addTerm(const HxTerm& term, int32_t position);
    int32_t getSlop() const;
    void setSlop(int32_t slop);
    // The field of the terms; empty before the first term.
    HxString getFieldName() const;
    // Copies of the term handles added, in the order above.
    std::vector<HxTerm> getTerms() const;
    // "PhraseQuery".
    static HxString getClassName();

  private:
    std::vector<HxTerm> terms;
};

#endif  // VORNIX_HANDLES_HXPHRASEQUERY_H
