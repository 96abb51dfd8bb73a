// Sort criteria and their lists.
#include "vornix/search/Sort.h"

#include <memory>

#include "vornix/search/SortComparatorSource.h"
#include "vornix/util/Intern.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

namespace {

// Builds sort criteria and the null-terminated lists that hold them. Each SortField interns its
// own field name and holds a reference to its comparator source, and its destructor gives both
// back. Every Sort constructor and setSort() form gathers its criteria into an array and ends in
// setList(), which swaps in a copy and lets clear() release the old elements. The shared score and
// document fields are recognised by pointer and never counted, so adding and releasing must skip
// them alike.
const TCHAR* internOrNull(const TCHAR* field) {
    return field != nullptr ? util::internText(field) : nullptr;
}

}  // namespace

SortField::SortField(const TCHAR* field_)
    : field(internOrNull(field_)), type(Automatic), reverse(false), factory(nullptr) {}

// Leaves the comparator source null even when type_ is ByCustom, so readers of factory must allow
// for null.
SortField::SortField(const TCHAR* field_, int32_t type_, bool reverse_)
    : field(internOrNull(field_)), type(type_), reverse(reverse_), factory(nullptr) {}

SortField::SortField(const TCHAR* field_, SortComparatorSource* factory_, bool reverse_)
    : field(internOrNull(field_)), type(ByCustom), reverse(reverse_), factory(factory_) {
    if (factory != nullptr) {
        factory->addRef();
    }
}

// Interns the name again and adds a reference to the source, because the copy's destructor will
// undo both on its own account.
SortField::SortField(const SortField& other)
    : debug::VornixBase(other),
      field(internOrNull(other.field)),
      type(other.type),
      reverse(other.reverse),
      factory(other.factory) {
    if (factory != nullptr) {
        factory->addRef();
    }
}

SortField::~SortField() {
    if (field != nullptr) {
        util::uninternText(field);
    }
    releaseRef(factory);
}

TCHAR* SortField::toString() const {
    util::StringBuffer buffer;
    switch (type) {
        case ByScore:
            buffer.append(u"<score>");
            break;
        case ByDocument:
            buffer.append(u"<doc>");
            break;
        case ByCustom:
            buffer.append(u"<custom:\"");
            buffer.append(field != nullptr ? field : u"");
            buffer.append(u"\": ");
            if (factory != nullptr && factory->name() != nullptr) {
                buffer.append(factory->name());
            }
            buffer.append(u">");
            break;
        // Automatic, ByString, ByInt and ByFloat print alike: a reversed field f gives "f"!
        // whichever of them it has.
        default:
            buffer.append(u"\"");
            buffer.append(field != nullptr ? field : u"");
            buffer.append(u"\"");
            break;
    }
    if (reverse) {
        buffer.append(u"!");
    }
    return buffer.toString();
}

// Made on the first call; the language lets one thread initialise it while others wait. Later
// calls return the same pointer, which clear() relies on to tell it from owned criteria.
SortField* SortField::scoreField() {
    static SortField* const instance = new SortField(nullptr, ByScore, false);
    return instance;
}

SortField* SortField::documentField() {
    static SortField* const instance = new SortField(nullptr, ByDocument, false);
    return instance;
}

Sort::Sort() : fieldList(nullptr) {
    SortField* list[] = {SortField::scoreField(), SortField::documentField()};
    setList(list, 2);
}

Sort::Sort(const TCHAR* field, bool reverse) : fieldList(nullptr) {
    setSort(field, reverse);
}

Sort::Sort(const TCHAR** fields) : fieldList(nullptr) {
    setSort(fields);
}

Sort::Sort(SortField* sortField) : fieldList(nullptr) {
    setSort(sortField);
}

Sort::Sort(SortField** sortFields) : fieldList(nullptr) {
    setSort(sortFields);
}

Sort::~Sort() {
    clear();
}

void Sort::clear() {
    if (fieldList == nullptr) {
        return;
    }
    // Walks to the null terminator, so the list needs no stored count.
    for (SortField** field = fieldList; *field != nullptr; ++field) {
        if (*field != SortField::scoreField() && *field != SortField::documentField()) {
            releaseRef(*field);
        }
    }
    delete[] fieldList;
    fieldList = nullptr;
}

// Takes over the references in list but copies the array, so callers may pass a local one. The
// copy is allocated before clear() runs: if that allocation throws, the old criteria are still in
// place.
void Sort::setList(SortField** list, int32_t count) {
    SortField** copied = new SortField*[static_cast<size_t>(count) + 1];
    for (int32_t i = 0; i < count; ++i) {
        copied[i] = list[i];
    }
    copied[count] = nullptr;
    clear();
    fieldList = copied;
}

void Sort::setSort(const TCHAR* field, bool reverse) {
    // The new criterion's first reference passes to the list; the document field breaks ties and
    // carries no count.
    SortField* list[] = {new SortField(field, SortField::Automatic, reverse),
                         SortField::documentField()};
    setList(list, 2);
}

void Sort::setSort(const TCHAR** fields) {
    int32_t count = 0;
    // A null array counts as an empty one, leaving a list that holds just the terminator.
    while (fields != nullptr && fields[count] != nullptr) {
        ++count;
    }
    std::unique_ptr<SortField*[]> list(new SortField*[static_cast<size_t>(count) + 1]);
    for (int32_t i = 0; i < count; ++i) {
        list[i] = new SortField(fields[i], SortField::Automatic, false);
    }
    setList(list.get(), count);
}

void Sort::setSort(SortField* sortField) {
    // The caller keeps its own reference, so the list adds one for clear() to release later. The
    // shared fields get none, as clear() passes over them.
    if (sortField != SortField::scoreField() && sortField != SortField::documentField()) {
        sortField->addRef();
    }
    SortField* list[] = {sortField};
    setList(list, 1);
}

// Adds no references, unlike the single-criterion form: the caller's pass to this sort.
void Sort::setSort(SortField** sortFields) {
    int32_t count = 0;
    while (sortFields != nullptr && sortFields[count] != nullptr) {
        ++count;
    }
    setList(sortFields, count);
}

TCHAR* Sort::toString() const {
    util::StringBuffer buffer;
    for (SortField** field = fieldList; *field != nullptr; ++field) {
        if (field != fieldList) {
            buffer.append(u",");
        }
        // The criterion's text is a new array, freed at the end of each round.
        std::unique_ptr<TCHAR[]> text((*field)->toString());
        buffer.append(text.get());
    }
    return buffer.toString();
}

Sort* Sort::relevanceSort() {
    static Sort* const instance = new Sort();
    return instance;
}

Sort* Sort::indexOrderSort() {
    static Sort* const instance = new Sort(SortField::documentField());
    return instance;
}

}  // namespace search
}  // namespace vornix
