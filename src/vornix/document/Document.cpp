// The document: an ordered collection of fields.
#include "vornix/document/Document.h"

#include <string>

#include "vornix/util/Equators.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace document {

namespace {

bool sameName(const TCHAR* a, const TCHAR* b) {
    return util::Equals::TChar()(a, b);
}

}  // namespace

// Releases this node's own field first, then walks the rest of the chain and deletes it one node
// at a time.
DocumentFieldEnumeration::DocumentFieldList::~DocumentFieldList() {
    releaseRef(field);
    // Freed in a loop rather than by recursion, so a long list cannot exhaust the stack.
    DocumentFieldList* rest = next;
    while (rest != nullptr) {
        DocumentFieldList* after = rest->next;
        // Each node is cut off before it is deleted, so its own destructor finds no chain and
        // releases just its field. Left linked, it would also free the nodes that `after` still
        // has to reach.
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

Field* DocumentFieldEnumeration::nextField() {
    if (fields == nullptr) {
        return nullptr;
    }
    Field* field = fields->field;
    fields = fields->next;
    return field;
}

Document::Document() : fieldList_(nullptr), boost(1.0) {}

Document::~Document() {
    clear();
}

// The new node points at the old head, so adding A and then B gives the walk B, A, and a lookup by
// a shared name meets B first.
void Document::add(Field* field) {
    fieldList_ = new DocumentFieldEnumeration::DocumentFieldList(field, fieldList_);
}

Field* Document::getField(const TCHAR* name) const {
    for (auto* node = fieldList_; node != nullptr; node = node->next) {
        if (sameName(node->field->name(), name)) {
            return node->field;
        }
    }
    return nullptr;
}

const TCHAR* Document::get(const TCHAR* name) const {
    Field* field = getField(name);
    return field != nullptr ? field->stringValue() : nullptr;
}

// Works in two passes, one to size the array and one to fill it. Both must apply the same test, or
// the fill would not match the count. Fields without a text value, such as reader and stream
// fields, are skipped. Two matching texts give an array of three pointers, the last one null.
TCHAR** Document::getValues(const TCHAR* name) const {
    size_t count = 0;
    for (auto* node = fieldList_; node != nullptr; node = node->next) {
        if (node->field->stringValue() != nullptr && sameName(node->field->name(), name)) {
            ++count;
        }
    }
    if (count == 0) {
        return nullptr;
    }
    TCHAR** values = new TCHAR*[count + 1];
    size_t i = 0;
    for (auto* node = fieldList_; node != nullptr; node = node->next) {
        if (node->field->stringValue() != nullptr && sameName(node->field->name(), name)) {
            values[i++] = util::duplicateText(node->field->stringValue());
        }
    }
    values[count] = nullptr;
    return values;
}

void Document::removeField(const TCHAR* name) {
    unlinkFields(name, false);
}

void Document::removeFields(const TCHAR* name) {
    unlinkFields(name, true);
}

void Document::unlinkFields(const TCHAR* name, bool all) {
    // `link` is the address of the pointer that leads to the current node, so unlinking the head
    // works like unlinking a node further on. It stays put after a removal, because it then
    // already leads to the next node.
    DocumentFieldEnumeration::DocumentFieldList** link = &fieldList_;
    while (*link != nullptr) {
        DocumentFieldEnumeration::DocumentFieldList* node = *link;
        if (!sameName(node->field->name(), name)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        // The node's destructor deletes whatever hangs from `next`, so the link is cleared first
        // to keep the remaining fields alive.
        node->next = nullptr;
        delete node;
        if (!all) {
            return;
        }
    }
}

void Document::clear() {
    delete fieldList_;
    // Deleting the head has freed the whole chain. The null head makes the document empty and
    // usable again, and lets the destructor call this after an earlier clear.
    fieldList_ = nullptr;
}

DocumentFieldEnumeration* Document::fields() const {
    return new DocumentFieldEnumeration(fieldList_);
}

TCHAR* Document::toString() const {
    std::u16string text(u"Document<");
    for (auto* node = fieldList_; node != nullptr; node = node->next) {
        if (node != fieldList_) {
            text += u' ';
        }
        TCHAR* fieldText = node->field->toString();
        text += fieldText;
        delete[] fieldText;
    }
    text += u'>';
    TCHAR* result = new TCHAR[text.size() + 1];
    text.copy(result, text.size());
    result[text.size()] = 0;
    return result;
}

}  // namespace document
}  // namespace vornix
