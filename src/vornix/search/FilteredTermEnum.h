// A term enumerator that passes on only the terms a test accepts.
#ifndef VORNIX_SEARCH_FILTEREDTERMENUM_H
#define VORNIX_SEARCH_FILTEREDTERMENUM_H

#include <cstdint>

#include "vornix/index/TermEnum.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Walks an underlying term enumerator (owned) and stands only on the terms accepts()
// passes, until finished() says no later term can pass. Subclasses attach their source in
// their constructor. One thread at a time.
class VORNIX_API FilteredTermEnum : public index::TermEnum {
  public:
    ~FilteredTermEnum() override;
    FilteredTermEnum(const FilteredTermEnum&) = delete;
    FilteredTermEnum& operator=(const FilteredTermEnum&) = delete;

    // Moves to the next accepted term; false at the end or without a source.
    bool next() override;
    index::Term* term(bool own) override;
    // The current accepted term as a new reference, or null.
    index::Term* term() override;
    // The source's document frequency of the current term; -1 without a source.
    int32_t docFreq() const override;
    // Closes and releases the source; forgets the current term.
    void close() override;
    // The source's, which stands on the accepted term.
    void rememberTerm() override;

    // How well the current term matches, from 0 to 1; it scales the boost of its clause.
    virtual double closeness() = 0;
    // Whether term (borrowed, possibly null) passes; may mark the enumeration finished.
    virtual bool accepts(index::Term* term) = 0;
    // True once no later term can pass.
    virtual bool finished() = 0;

  protected:
    FilteredTermEnum();
    // Takes source (releasing any previous one) and stands on its current term when that
    // passes, else on the next term that does.
    void attach(index::TermEnum* source_);

    index::Term* current;
    index::TermEnum* source;
};

// Closes and releases a term enumerator at the end of a scope.
class VORNIX_API TermEnumCloser {
  public:
    explicit TermEnumCloser(index::TermEnum* termEnum_) : termEnum(termEnum_) {}
    ~TermEnumCloser() {
        if (termEnum != nullptr) {
            termEnum->close();
            releaseRef(termEnum);
        }
    }
    TermEnumCloser(const TermEnumCloser&) = delete;
    TermEnumCloser& operator=(const TermEnumCloser&) = delete;

  private:
    index::TermEnum* termEnum;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_FILTEREDTERMENUM_H
