// Sort criteria: a field and how to compare it, and the list of criteria of one search.
#ifndef VORNIX_SEARCH_SORT_H
#define VORNIX_SEARCH_SORT_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

class SortComparatorSource;

// One criterion: an interned field name (null for the score and document criteria), a
// type, a direction and, for custom criteria, the comparator source (one reference held).
// Immutable; shared by reference.
class VORNIX_API SortField : public debug::VornixBase {
  public:
    // Sort types.
    enum : int32_t {
        ByScore = 0,
        ByDocument = 1,
        Automatic = 2,
        ByString = 3,
        ByInt = 4,
        ByFloat = 5,
        ByCustom = 9,
    };

    // Automatic, not reversed.
    explicit SortField(const TCHAR* field_);
    SortField(const TCHAR* field_, int32_t type_, bool reverse_);
    // ByCustom with factory_ (a reference is taken).
    SortField(const TCHAR* field_, SortComparatorSource* factory_, bool reverse_);
    SortField(const SortField& other);
    SortField& operator=(const SortField&) = delete;
    ~SortField() override;

    // The interned field name, or null.
    const TCHAR* getField() const { return field; }
    int32_t getType() const { return type; }
    bool getReverse() const { return reverse; }
    // Borrowed; null unless custom.
    SortComparatorSource* getFactory() const { return factory; }

    // "<score>", "<doc>", "<custom:\"f\": name>" or "\"f\"", then "!" when reversed.
    // Caller frees with delete[].
    TCHAR* toString() const;

    // (null, ByScore, false) and (null, ByDocument, false), made at start and never freed.
    static SortField* scoreField();
    static SortField* documentField();

  private:
    const TCHAR* field;
    int32_t type;
    bool reverse;
    SortComparatorSource* factory;
};

// The criteria of a sorted search, in order. Owns its list: replacing it or destroying the
// sort releases every element except the shared score and document fields.
class VORNIX_API Sort : public debug::VornixBase {
  public:
    // By score, then by document number.
    Sort();
    // By field (automatic type), then by document number.
    Sort(const TCHAR* field, bool reverse);
    // One automatic criterion per name of the null-terminated list, nothing more.
    explicit Sort(const TCHAR** fields);
    // That one criterion (a reference is taken).
    explicit Sort(SortField* sortField);
    // Takes over the references in the null-terminated array (the array is copied).
    explicit Sort(SortField** sortFields);
    ~Sort() override;
    Sort(const Sort&) = delete;
    Sort& operator=(const Sort&) = delete;

    void setSort(const TCHAR* field, bool reverse);
    void setSort(const TCHAR** fields);
    void setSort(SortField* sortField);
    void setSort(SortField** sortFields);

    // The null-terminated criteria (borrowed).
    SortField** getSort() const { return fieldList; }
    // The criteria's texts joined by ",". Caller frees with delete[].
    TCHAR* toString() const;

    // Sort() and Sort(documentField), made at start and never freed.
    static Sort* relevanceSort();
    static Sort* indexOrderSort();

  private:
    void clear();
    void setList(SortField** list, int32_t count);

    SortField** fieldList;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SORT_H
