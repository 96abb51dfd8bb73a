// The document handle: a host's document of named fields.
#ifndef VORNIX_HANDLES_HXDOCUMENT_H
#define VORNIX_HANDLES_HXDOCUMENT_H

#include <memory>
#include <vector>

#include "vornix/handles/HxField.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace document {
class Document;
}  // namespace document
}  // namespace vornix

class HxDocument;

// The shared record of HxDocument. `fieldHandles` is shared by every copy of the record, so
// the field handles it owns are deleted once, when the last copy goes.
class VORNIX_API HxDocumentPrivate : public HxSharedData {
  public:
    // Owns the field handles it lists and deletes them when it goes.
    struct FieldHandles {
        FieldHandles() = default;
        FieldHandles(const FieldHandles&) = delete;
        FieldHandles& operator=(const FieldHandles&) = delete;
        ~FieldHandles();
        std::vector<HxField*> handles;
    };

    HxDocumentPrivate();
    // Shares the core document (one more reference when the record owns it) and the field
    // handles.
    HxDocumentPrivate(const HxDocumentPrivate& other);
    HxDocumentPrivate& operator=(const HxDocumentPrivate&) = delete;
    ~HxDocumentPrivate();

    vornix::document::Document* core;
    bool deleteCore;
    std::shared_ptr<FieldHandles> fieldHandles;
};

// A document of fields, as the host builds it and as a reader fills it. Copies share one
// core document and one list of field handles. The document owns the field handles given
// to it by add() and those it hands out from getField(); the host never deletes them.
// Not shared between threads while it changes.
class VORNIX_API HxDocument {
  public:
    // A new empty document.
    HxDocument();
    HxDocument(const HxDocument& other);
    HxDocument& operator=(const HxDocument& other);
    // Deletes the field handles (once over all copies) and releases the core document.
    ~HxDocument();

    // Takes over `field`, a heap-allocated handle; the host does not delete it afterwards.
    // The field goes first in the document's order. A null field is ignored.
    void add(HxField* field);
    // The first field handle of that name the document holds, else a new handle around
    // the most recently added core field of that name, else null. The document owns it.
    HxField* getField(const HxString& name);
    // The string value of getField(name); empty when there is none.
    HxString get(const HxString& name);
    // The string values of every field of that name, most recently added first.
    HxStringList getValues(const HxString& name) const;
    // Removes the most recently added field of that name. Its handle leaves the document
    // without being deleted; the host may delete it and uses it no more.
    void removeField(const HxString& name);
    // Removes and deletes every field of that name with its handle.
    void removeFields(const HxString& name);
    // Removes and deletes every field with its handle.
    void clear();
    void setBoost(double boost);
    double getBoost() const;
    HxString toString() const;

    // The core document, or null; the record keeps its reference.
    vornix::document::Document* coreDocument() const;
    // Gives the document a new empty core document when it has none (a reader fills it).
    void ensureCoreDocument();
    // A handle around a core document. With `deleteCore` the handle takes over the caller's
    // reference. For the other handles of the library.
    static HxDocument fromCore(vornix::document::Document* core, bool deleteCore);

  private:
    HxSharedDataPointer<HxDocumentPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXDOCUMENT_H
