// Turns the tool's fields into the library's documents, reusing one document and its fields.
#ifndef VORNIX_TOOLS_DOCUMENTBUILDER_H
#define VORNIX_TOOLS_DOCUMENTBUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IndexBackend.h"
#include "vornix/handles/HxDocument.h"

namespace vornix {
namespace document {
class Field;
}  // namespace document

namespace tool {

// A field to build: its name and UTF-8 value, wherever they are kept, and its flags.
struct FieldText {
    std::string_view name;
    std::string_view value;
    bool stored;
    // false: the whole value is indexed as one term.
    bool tokenized;
};

// Builds the document of each list of fields into the same document and the same field
// objects: while documents come with the fields of the one before (names and flags, in
// order), only the texts change, converted from UTF-8 straight into each field's own
// room, and nothing is allocated but for a text longer than any before it. Fields of other
// names and flags are kept aside for the documents that come back to them. Owned by one
// thread.
class DocumentBuilder {
  public:
    DocumentBuilder();
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    // The document of `fields`, in their order; valid until the next call. Throws
    // KavrelError (ErrorIllegalArgument) for a text too long for the library.
    const HxDocument& build(const std::vector<FieldText>& fields);
    const HxDocument& build(const std::vector<ToolField>& fields);

  private:
    struct Slot {
        std::string name;
        int32_t flags;
        // One reference held by the slot; the document holds another while it lists it.
        vornix::document::Field* field;
        bool listed;
    };

    // Lists, in the document, a slot of each field's name and flags, making those missing.
    void relink(const std::vector<FieldText>& fields);

    HxDocument document;
    std::vector<Slot> slots;
    // The slot of each field of the document, in field order.
    std::vector<size_t> listed;
    // The fields given as ToolFields.
    std::vector<FieldText> views;
};

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_DOCUMENTBUILDER_H
