// The term handle: a field name and a text, the unit the index is searched by.
#ifndef VORNIX_HANDLES_HXTERM_H
#define VORNIX_HANDLES_HXTERM_H

#include <cstdint>

#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class Term;
}  // namespace index
}  // namespace vornix

// The shared record of HxTerm.
class VORNIX_API HxTermPrivate : public HxSharedData {
  public:
    HxTermPrivate();
    // Shares the core term (one more reference).
    HxTermPrivate(const HxTermPrivate& other);
    HxTermPrivate& operator=(const HxTermPrivate&) = delete;
    ~HxTermPrivate();

    vornix::index::Term* core;
    bool deleteCore;
};

// A term: an interned field name and a text. Copies share one core term, so set() through
// one copy changes what every copy shows. Not shared between threads while it changes.
class VORNIX_API HxTerm {
  public:
    // Empty field and text.
    HxTerm();
    HxTerm(const HxString& field, const HxString& text);
    // The field of `term` and `text`; independent of `term` afterwards.
    HxTerm(const HxTerm& term, const HxString& text);
    HxTerm(const HxTerm& other);
    HxTerm& operator=(const HxTerm& other);
    virtual ~HxTerm();

    HxString field() const;
    HxString text() const;
    uint32_t textLength() const;
    uint32_t hashCode() const;
    bool equals(const HxTerm& term) const;
    // Negative, 0 or positive: by field name, then by text.
    int32_t compareTo(const HxTerm& term) const;
    HxString toString() const;
    void set(const HxString& field, const HxString& text);
    // The field name is interned in every case, so terms of one field compare equal.
    void set(const HxString& field, const HxString& text, bool internField);
    void set(const HxTerm& term, const HxString& text);

    // The core term; the record keeps its reference.
    vornix::index::Term* coreTerm() const;

  private:
    HxSharedDataPointer<HxTermPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXTERM_H
