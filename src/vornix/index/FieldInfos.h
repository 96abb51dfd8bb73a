// The field table of a segment (".fnm"): field names, numbers and per-field flags.
#ifndef VORNIX_INDEX_FIELDINFOS_H
#define VORNIX_INDEX_FIELDINFOS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vornix/util/Equators.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace document {
class Document;
}
namespace store {
class Directory;
}
namespace index {

// One field of a segment. The name is interned and given back when the entry is destroyed.
// Owned by its FieldInfos.
class VORNIX_API FieldInfo : public debug::VornixBase {
  public:
    FieldInfo(const TCHAR* name_, bool isIndexed_, int32_t number_, bool storeTermVector_,
              bool storePositionWithTermVector_, bool storeOffsetWithTermVector_, bool omitNorms_);
    ~FieldInfo() override;
    FieldInfo(const FieldInfo&) = delete;
    FieldInfo& operator=(const FieldInfo&) = delete;

    const TCHAR* name;
    bool isIndexed;
    int32_t number;
    bool storeTermVector;
    bool storeOffsetWithTermVector;
    bool storePositionWithTermVector;
    bool omitNorms;
};

// The numbered field table of one segment. Numbers are given in order of first appearance
// and never change; the table only grows. Built by one thread, then read by many without a
// lock.
//
// ".fnm" layout:
//   count   VarInt32
//   count times:
//     name  String
//     bits  Byte    0x01 indexed, 0x02 term vector, 0x04 positions in the term vector,
//                   0x08 offsets in the term vector, 0x10 norms omitted
class VORNIX_API FieldInfos : public debug::VornixBase {
  public:
    FieldInfos();
    // Reads the table from `name` in `directory`. Throws KavrelError 1 when the file is
    // missing, truncated or holds a name that is not a field name.
    FieldInfos(store::Directory* directory, const std::u16string& name);
    ~FieldInfos() override;
    FieldInfos(const FieldInfos&) = delete;
    FieldInfos& operator=(const FieldInfos&) = delete;

    // Adds every field of the document, in the document's list order.
    void add(const document::Document* document);
    // Merges into the entry of `name` (flags are only raised; omitNorms stays only while every
    // addition asks for it) or appends a new entry.
    void add(const TCHAR* name, bool isIndexed, bool storeTermVector = false,
             bool storePositionWithTermVector = false, bool storeOffsetWithTermVector = false,
             bool omitNorms = false);
    // add() for each name of a null-terminated array.
    void addAll(const TCHAR** names, bool isIndexed, bool storeTermVector = false,
                bool storePositionWithTermVector = false, bool storeOffsetWithTermVector = false,
                bool omitNorms = false);

    // The field's number, or -1.
    int32_t numberOf(const TCHAR* name) const;
    // The entry or null; the table keeps it.
    FieldInfo* infoFor(const TCHAR* name) const;
    FieldInfo* infoAt(int32_t number) const;
    // The interned name, or the shared empty text for a number outside the table.
    const TCHAR* nameAt(int32_t number) const;
    int32_t count() const { return static_cast<int32_t>(byNumber.size()); }
    bool hasTermVectors() const;
    // Appends the names of the fields of the kinds `options` asks for (a sum of IndexReader's
    // field-name options), in number order.
    void fieldNames(int32_t options, std::vector<std::u16string>& result) const;

    // Writes the table to a new file `name`. Stream errors (KavrelError 1) pass through.
    void write(store::Directory* directory, const std::u16string& name) const;

  private:
    struct TextHash {
        size_t operator()(const TCHAR* text) const;
    };

    FieldInfo* addInternal(const TCHAR* name, bool isIndexed, bool storeTermVector,
                           bool storePositionWithTermVector, bool storeOffsetWithTermVector,
                           bool omitNorms);

    // Keys are the entries' interned names; neither keys nor values are owned here.
    std::unordered_map<const TCHAR*, FieldInfo*, TextHash, util::Equals::TChar> byName;
    // Owns the entries; entry i has number i.
    std::vector<FieldInfo*> byNumber;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_FIELDINFOS_H
