// The document handle over the core document, and the field handles it owns.
#include "vornix/handles/HxDocument.h"

#include <algorithm>

#include "vornix/document/Document.h"
#include "vornix/document/Field.h"

using vornix::document::Document;
using vornix::document::DocumentFieldEnumeration;
using vornix::document::Field;

// Runs when the last record sharing the list lets go of it, so each listed handle is deleted once.
HxDocumentPrivate::FieldHandles::~FieldHandles() {
    for (HxField* handle : handles) {
        delete handle;
    }
}

HxDocumentPrivate::HxDocumentPrivate()
    : core(nullptr), deleteCore(true), fieldHandles(std::make_shared<FieldHandles>()) {}

// The copy shares the handle list instead of duplicating it, and takes its own reference on the
// core document if it is an owning record.
HxDocumentPrivate::HxDocumentPrivate(const HxDocumentPrivate& other)
    : HxSharedData(other),
      core(other.core),
      deleteCore(other.deleteCore),
      fieldHandles(other.fieldHandles) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxDocumentPrivate::~HxDocumentPrivate() {
    // The field handles go first; they never own their core fields, which go with the
    // core document.
    fieldHandles.reset();
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxDocument::HxDocument() : priv(new HxDocumentPrivate) {
    priv->core = new Document();
}

HxDocument::HxDocument(const HxDocument& other) = default;
HxDocument& HxDocument::operator=(const HxDocument& other) = default;
HxDocument::~HxDocument() = default;

Document* HxDocument::coreDocument() const {
    return priv->core;
}

// Gives a handle made by fromCore from a null document a fresh core. The flag is set as well,
// since fromCore may have left it false and the new document would then not be released.
void HxDocument::ensureCoreDocument() {
    if (priv->core == nullptr) {
        priv->core = new Document();
        priv->deleteCore = true;
    }
}

HxDocument HxDocument::fromCore(Document* core, bool deleteCore) {
    HxDocument doc;
    // The default constructor has already made an empty core document, which must be released
    // before its pointer is overwritten. The handle list starts empty, and getField fills it as
    // fields are asked for.
    vornix::releaseRef(doc.priv->core);
    doc.priv->core = core;
    doc.priv->deleteCore = deleteCore;
    return doc;
}

// Takes over `field` and lists it for deletion with the document. A null handle, or one without a
// core field, is ignored and stays with the caller.
void HxDocument::add(HxField* field) {
    if (field == nullptr || field->coreField() == nullptr) {
        return;
    }
    std::vector<HxField*>& handles = priv->fieldHandles->handles;
    // Room is made before ownership changes, so the push_back at the end cannot fail after the
    // core document has taken the field.
    handles.reserve(handles.size() + 1);
    // The core document takes over the field record's reference to the core field.
    field->priv.sharedData()->deleteCore = false;
    priv->core->add(field->coreField());
    handles.push_back(field);
}

// Looks through the existing handles first and makes one from the core field just when none has
// the name. The new handle is listed, so a later call finds it again and the document deletes it;
// the caller must not.
HxField* HxDocument::getField(const HxString& name) {
    std::vector<HxField*>& handles = priv->fieldHandles->handles;
    for (HxField* handle : handles) {
        if (handle->name() == name) {
            return handle;
        }
    }
    Field* coreField = priv->core != nullptr ? priv->core->getField(name.c_str()) : nullptr;
    if (coreField == nullptr) {
        return nullptr;
    }
    HxField* handle = new HxField();
    handle->priv->core = coreField;
    // The core document keeps its reference to the field, so this handle must not release it. This
    // is set before anything below can throw, which keeps the delete in the catch from touching
    // the core field.
    handle->priv->deleteCore = false;
    try {
        if (coreField->readerValue() != nullptr) {
            handle->priv->readerHandle =
                std::make_shared<HxReader>(coreField->readerValue(), false);
        }
        handles.push_back(handle);
    } catch (...) {
        delete handle;
        throw;
    }
    return handle;
}

// An absent field gives an empty string, not an error.
HxString HxDocument::get(const HxString& name) {
    HxField* field = getField(name);
    return field != nullptr ? field->stringValue() : HxString();
}

// Reads the core document directly, so no field handles are made. A null array from the core means
// that no text value has the name, and gives an empty list.
HxStringList HxDocument::getValues(const HxString& name) const {
    HxStringList result;
    if (priv->core == nullptr) {
        return result;
    }
    TCHAR** values = priv->core->getValues(name.c_str());
    if (values == nullptr) {
        return result;
    }
    for (TCHAR** value = values; *value != nullptr; ++value) {
        result.push_back(fromTcharArray(*value, true));
    }
    // The loop passes each text to fromTcharArray with `true`, so just the array of pointers is
    // left to free.
    delete[] values;
    return result;
}

void HxDocument::removeField(const HxString& name) {
    if (priv->core == nullptr) {
        return;
    }
    priv->core->removeField(name.c_str());
    // The list follows the core document's order, keeping the first handle of each field
    // that remains; a handle of the removed field leaves the list undeleted.
    std::vector<HxField*>& handles = priv->fieldHandles->handles;
    // With A1, B and A2 added in that order, the core list is A2, B, A1. Removing the name shared
    // by A1 and A2 drops A2, and the rebuilt list is B, A1.
    std::vector<HxField*> rebuilt;
    for (const auto* node = priv->core->fieldList(); node != nullptr; node = node->next) {
        // Handles are matched by core field pointer because several fields can share a name.
        // Entries already moved are null, hence the null test.
        auto found = std::find_if(handles.begin(), handles.end(), [node](HxField* handle) {
            return handle != nullptr && handle->coreField() == node->field;
        });
        if (found != handles.end()) {
            rebuilt.push_back(*found);
            *found = nullptr;
        }
    }
    handles.swap(rebuilt);
}

void HxDocument::removeFields(const HxString& name) {
    std::vector<HxField*>& handles = priv->fieldHandles->handles;
    // Walks backwards so that an erase shifts just the entries already visited. The handles are
    // compared by name and deleted while their core fields still exist, so this loop comes before
    // the core removal.
    for (size_t i = handles.size(); i-- > 0;) {
        if (handles[i]->name() == name) {
            delete handles[i];
            handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (priv->core != nullptr) {
        priv->core->removeFields(name.c_str());
    }
}

void HxDocument::clear() {
    if (priv->core != nullptr) {
        priv->core->clear();
    }
    std::vector<HxField*>& handles = priv->fieldHandles->handles;
    for (HxField* handle : handles) {
        delete handle;
    }
    // The list is shared with other records and outlives this call. Left filled, it would have its
    // deleted handles deleted again by the FieldHandles destructor.
    handles.clear();
}

// Needs a core document, as do getBoost and toString; the lookups and removals above accept a null
// one.
void HxDocument::setBoost(double boost) {
    priv->core->setBoost(boost);
}

double HxDocument::getBoost() const {
    return priv->core->getBoost();
}

HxString HxDocument::toString() const {
    return fromTcharArray(priv->core->toString(), true);
}
