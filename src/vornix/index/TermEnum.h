// The abstract enumerator over terms in term order.
#ifndef VORNIX_INDEX_TERMENUM_H
#define VORNIX_INDEX_TERMENUM_H

#include <cstdint>

#include "vornix/index/Term.h"
#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

// A cursor over terms in increasing order. It stands before the first term until the first
// next(). Reference counted; used by one thread at a time.
class VORNIX_API TermEnum : public debug::VornixBase {
  public:
    ~TermEnum() override = default;

    // Moves to the next term; false when there is none.
    virtual bool next() = 0;
    // The current term, or null. With own the caller receives a new reference and releases
    // it; without, the pointer is borrowed and valid until the enumerator moves.
    virtual Term* term(bool own);
    // The current term as a new reference (caller releases it), or null.
    virtual Term* term() = 0;
    // Number of documents containing the current term, deleted ones included.
    virtual int32_t docFreq() const = 0;
    // Releases the underlying streams.
    virtual void close() = 0;
    // Moves forward to the first term >= target; false when the terms ran out. Looks at no
    // term before the first next().
    virtual bool skipTo(Term* target);
    // The fixed name of the enumerator's class, used for type tests.
    virtual const char* className() const = 0;
    // Records the current term's dictionary entry in the calling thread's lookup cache of
    // each segment it comes from, so that looking the term up there next (its document
    // frequency, its postings) scans nothing: what a query expanded into terms does with
    // each of them. Costs a copy of the term. Default: nothing.
    virtual void rememberTerm() {}
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMENUM_H
