// Turns the tool's fields into the library's documents.
#include "DocumentBuilder.h"

#include <limits>

#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/handles/HxField.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace tool {

namespace {

using vornix::document::Field;

// Fills one reused document from lists of named values. build() compares names and flags with the
// slots now listed; only when they differ does relink() pick or make slots and add their fields to
// the document again. The texts are then written in place, so the document returned earlier
// changes with the next call.
int32_t fieldFlags(const FieldText& f) {
    return (f.stored ? HxField::StoreYes : HxField::StoreNo) |
           (f.tokenized ? HxField::IndexTokenized : HxField::IndexUntokenized);
}

// Slots kept beyond those of the current document, so that documents alternating between a
// few kinds of fields find theirs, while a stream of ever new names does not grow them.
constexpr size_t SpareSlots = 32;

}  // namespace

DocumentBuilder::DocumentBuilder()
    : document(HxDocument::fromCore(new document::Document(), true)) {}

DocumentBuilder::~DocumentBuilder() {
    // Emptied first, so that the document gives up its references before the slots release theirs.
    document.coreDocument()->clear();
    for (Slot& slot : slots) {
        releaseRef(slot.field);
    }
}

const HxDocument& DocumentBuilder::build(const std::vector<ToolField>& fields) {
    views.clear();
    for (const ToolField& f : fields) {
        // The views point into the caller's strings, so they hold only during this call.
        views.push_back(FieldText{f.name, f.value, f.stored, f.tokenized});
    }
    return build(views);
}

const HxDocument& DocumentBuilder::build(const std::vector<FieldText>& fields) {
    // The size test also keeps listed[i] in range below.
    bool same = listed.size() == fields.size();
    for (size_t i = 0; same && i < fields.size(); ++i) {
        const Slot& slot = slots[listed[i]];
        same = slot.flags == fieldFlags(fields[i]) && slot.name == fields[i].name;
    }
    if (!same) {
        relink(fields);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string_view value = fields[i].value;
        // The cast to int32_t needs this limit: 2147483646 bytes pass, one more throws.
        if (value.size() > size_t(std::numeric_limits<int32_t>::max() - 1)) {
            throw KavrelError(ErrorIllegalArgument, "a field's text is too long");
        }
        // The byte count is room enough for the text, as UTF-8 never takes fewer bytes than UTF-16
        // units: three bytes become one unit, four become two.
        TCHAR* room = slots[listed[i]].field->textRoom(static_cast<int32_t>(value.size()));
        room[hxUtf8ToText(value, room)] = 0;
    }
    return document;
}

void DocumentBuilder::relink(const std::vector<FieldText>& fields) {
    document::Document* core = document.coreDocument();
    core->clear();
    listed.clear();
    for (Slot& slot : slots) {
        slot.listed = false;
    }
    std::vector<size_t> chosen;
    chosen.reserve(fields.size());
    for (const FieldText& f : fields) {
        const int32_t flags = fieldFlags(f);
        size_t found = slots.size();
        for (size_t s = 0; s < slots.size(); ++s) {
            // Listed slots are passed over, so a name given twice with the same flags gets two
            // slots.
            if (!slots[s].listed && slots[s].flags == flags && slots[s].name == f.name) {
                found = s;
                break;
            }
        }
        if (found == slots.size()) {
            // With 3 fields this starts at 35 slots; fewer slots than fields are listed by now, so
            // an unlisted one exists.
            if (slots.size() >= fields.size() + SpareSlots) {
                // An unlisted slot makes room, the one made first.
                for (size_t s = 0; s < slots.size();) {
                    if (!slots[s].listed) {
                        releaseRef(slots[s].field);
                        slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(s));
                        for (size_t& c : chosen) {
                            // Later slots move down by one: with slot 2 erased, chosen 0, 5, 7
                            // becomes 0, 4, 6.
                            c -= c > s ? 1 : 0;
                        }
                        break;
                    }
                    ++s;
                }
            }
            Field* field = Field::adoptingText(hxFromUtf8(f.name).c_str(), new TCHAR[1]{0}, flags);
            slots.push_back(Slot{std::string(f.name), flags, field, false});
            found = slots.size() - 1;
        }
        slots[found].listed = true;
        chosen.push_back(found);
    }
    // The document puts each added field first: adding in reverse keeps the fields' order.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        Field* field = slots[*it].field;
        // This reference is for the document; the slot's own keeps the field for later documents.
        field->addRef();
        core->add(field);
    }
    listed = std::move(chosen);
}

}  // namespace tool
}  // namespace vornix
