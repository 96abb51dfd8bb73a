// The sort handle over the core sort.
#include "vornix/handles/HxSort.h"

#include <memory>

#include "vornix/search/Sort.h"

using vornix::search::Sort;
using vornix::search::SortField;

// Keeps one core Sort in a shared record and turns handle strings into the null-terminated pointer
// arrays the core takes. Constructors first create a default core Sort, and the setSort overloads
// then change that object in place instead of replacing it. A record starts without a core but as
// its owner; deleteCore decides both whether a copied record adds a reference and whether the
// destructor releases one, so the two stay balanced.
HxSortPrivate::HxSortPrivate() : core(nullptr), deleteCore(true) {}

HxSortPrivate::HxSortPrivate(const HxSortPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxSortPrivate::~HxSortPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxSort::HxSort() : priv(new HxSortPrivate) {
    priv->core = new Sort();
}

// Delegating first gives setSort a core to work on, and a throw from setSort then still runs the
// destructor, which lets go of the record.
HxSort::HxSort(const HxStringList& fieldNames) : HxSort() {
    setSort(fieldNames);
}

HxSort::HxSort(const HxString& field, bool reverse) : HxSort() {
    setSort(field, reverse);
}

HxSort::HxSort(const HxSort& other) = default;
HxSort& HxSort::operator=(const HxSort& other) = default;
HxSort::~HxSort() = default;

Sort* HxSort::coreSort() const {
    return priv->core;
}

void HxSort::setSort(const HxStringList& fieldNames) {
    // The core sort interns the names it keeps, so the strings' own buffers serve.
    std::vector<const TCHAR*> names;
    names.reserve(fieldNames.size() + 1);
    for (const HxString& name : fieldNames) {
        names.push_back(name.c_str());
    }
    // The core gets a bare pointer without a count, so null marks the end; an empty list passes
    // just that null.
    names.push_back(nullptr);
    priv->core->setSort(names.data());
}

void HxSort::setSort(const HxString& field, bool reverse) {
    priv->core->setSort(field.c_str(), reverse);
}

void HxSort::setSort(const HxStringList& fieldNames, const std::vector<bool>& reverse) {
    std::vector<SortField*> fields;
    // With the room reserved, push_back cannot throw between the creation of a SortField and its
    // storage, which would leak the field.
    fields.reserve(fieldNames.size() + 1);
    try {
        for (size_t i = 0; i < fieldNames.size(); ++i) {
            // For three fields and `reverse` = {true}, field 0 is descending and fields 1 and 2
            // ascending; surplus flags are ignored.
            const bool descending = i < reverse.size() && reverse[i];
            fields.push_back(
                new SortField(fieldNames[i].c_str(), SortField::Automatic, descending));
        }
        fields.push_back(nullptr);
        // The core sort takes over the references.
        priv->core->setSort(fields.data());
    } catch (...) {
        for (SortField*& field : fields) {
            vornix::releaseRef(field);
        }
        throw;
    }
}

HxString HxSort::toString() const {
    return fromTcharArray(priv->core->toString(), true);
}
