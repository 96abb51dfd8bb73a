// The document: an ordered collection of fields, the unit of indexing and of results.
#ifndef VORNIX_DOCUMENT_DOCUMENT_H
#define VORNIX_DOCUMENT_DOCUMENT_H

#include "vornix/document/Field.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace document {

// A cursor over a document's fields in list order (most recently added first). Does not own
// the nodes; valid while the document is unchanged.
class VORNIX_API DocumentFieldEnumeration : public debug::VornixBase {
  public:
    // One node of a document's field list. Holds the document's reference on its field;
    // destroying a node releases its field and the rest of the chain.
    class DocumentFieldList : public debug::VornixBase {
      public:
        DocumentFieldList(Field* field_, DocumentFieldList* next_) : field(field_), next(next_) {}
        ~DocumentFieldList() override;
        DocumentFieldList(const DocumentFieldList&) = delete;
        DocumentFieldList& operator=(const DocumentFieldList&) = delete;

        Field* field;
        DocumentFieldList* next;
    };

    explicit DocumentFieldEnumeration(const DocumentFieldList* first) : fields(first) {}

    bool hasMore() const { return fields != nullptr; }
    // The current field (the document keeps it) and advances; null at the end.
    Field* nextField();

  private:
    const DocumentFieldList* fields;
};

// Named fields, the most recently added first, and a document boost. Owns its fields.
// Reference counted; not shared between threads while it changes.
class VORNIX_API Document : public debug::VornixBase {
  public:
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Puts the field first; the document takes over the caller's reference.
    void add(Field* field);
    // The most recently added field of that name, or null; the document keeps it.
    Field* getField(const TCHAR* name) const;
    // The string value of getField(name), or null; not a copy.
    const TCHAR* get(const TCHAR* name) const;
    // Copies of the string values of every field of that name, in list order, in a
    // null-terminated array; null when there is none. Caller frees each text and the array
    // with delete[].
    TCHAR** getValues(const TCHAR* name) const;
    // Releases the most recently added field of that name, if any.
    void removeField(const TCHAR* name);
    // Releases every field of that name.
    void removeFields(const TCHAR* name);
    // Releases every field.
    void clear();
    // A cursor at the head of the list. Caller deletes it.
    DocumentFieldEnumeration* fields() const;
    // The first node of the list (null when empty), for walking without a cursor object.
    const DocumentFieldEnumeration::DocumentFieldList* fieldList() const { return fieldList_; }

    double getBoost() const { return boost; }
    void setBoost(double value) { boost = value; }

    // "Document<" the fields' toString separated by blanks ">". Caller frees with delete[].
    TCHAR* toString() const;

  private:
    // Releases the first field of that name, or every one when `all`.
    void unlinkFields(const TCHAR* name, bool all);

    DocumentFieldEnumeration::DocumentFieldList* fieldList_;
    double boost;
};

}  // namespace document
}  // namespace vornix

#endif  // VORNIX_DOCUMENT_DOCUMENT_H
