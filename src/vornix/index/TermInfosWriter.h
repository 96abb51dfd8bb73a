// Writes a segment's term dictionary (".tis") and its sparse index (".tii").
#ifndef VORNIX_INDEX_TERMINFOSWRITER_H
#define VORNIX_INDEX_TERMINFOSWRITER_H

#include <cstdint>
#include <string>

#include "vornix/index/TermInfo.h"
#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
class IndexOutput;
}  // namespace store
namespace index {

class FieldInfos;
class Term;

// Appends terms in increasing order to segment + ".tis", and every indexInterval-th one to
// segment + ".tii". Used by one thread; the field table is not owned.
//
// ".tis" and ".tii" layout:
//   format          Int32     -2
//   termCount       Int64     written at close
//   indexInterval   Int32
//   skipInterval    Int32     16
//   termCount entries:
//     prefixLength  VarInt32  code units shared with the previous entry's text (any field)
//     suffixLength  VarInt32
//     suffix        Chars
//     fieldNumber   VarInt32  -1 (5 bytes) for the empty field name
//     docFreq       VarInt32
//     freqDelta     VarInt64  freqPointer minus the previous entry's
//     proxDelta     VarInt64  proxPointer minus the previous entry's
//     skipOffset    VarInt32  only when docFreq >= skipInterval
//     indexDelta    VarInt64  ".tii" only: ".tis" position of the next entry, minus the
//                             previous ".tii" entry's
// ".tii" entry 0 is the empty term pointing at ".tis" position 20; entry k stands for ".tis"
// entry k*indexInterval - 1 and points at the start of entry k*indexInterval.
class VORNIX_API TermInfosWriter : public debug::VornixBase {
  public:
    // The index interval the index writer uses unless configured otherwise.
    static constexpr int32_t DefaultIndexInterval = 128;
    static constexpr int32_t DefaultSkipInterval = 16;

    // Creates segment + ".tis" and segment + ".tii". Throws KavrelError 4 for an index
    // interval below 1.
    TermInfosWriter(store::Directory* directory, const std::u16string& segment,
                    FieldInfos* fieldInfos_, int32_t indexInterval_ = DefaultIndexInterval);
    ~TermInfosWriter() override;
    TermInfosWriter(const TermInfosWriter&) = delete;
    TermInfosWriter& operator=(const TermInfosWriter&) = delete;

    // Appends an entry. Terms must come in strictly increasing order (not checked).
    void add(Term* term, const TermInfo* termInfo);
    // Appends the entries another writer wrote for `segment` in `directory` (closed, with
    // the same field table, its terms all after those written here), their postings
    // pointers moved by frqStart and prxStart: the first entry is written anew against the
    // last one here, the others are copied as bytes, and the entries of the index that fall
    // among them are read from the other writer's files, whose own index (a short interval
    // makes that quick) leads to them. Requires: the main writer. Throws the directories'
    // errors.
    void appendWritten(store::Directory* directory, const std::u16string& segment, int64_t frqStart,
                       int64_t prxStart);
    // Fills in the term counts and closes both files.
    void close();

    int32_t getIndexInterval() const { return indexInterval; }
    int32_t getSkipInterval() const { return skipInterval; }

  private:
    TermInfosWriter(store::Directory* directory, const std::u16string& segment,
                    FieldInfos* fieldInfos_, int32_t indexInterval_, bool isIndex_,
                    TermInfosWriter* mainWriter);
    void initialize(store::Directory* directory, const std::u16string& name);

    FieldInfos* fieldInfos;
    store::IndexOutput* output;
    Term* lastTerm;
    TermInfo lastInfo;
    int64_t termCount;
    int64_t lastIndexPointer;
    bool isIndex;
    TermInfosWriter* other;
    int32_t indexInterval;
    int32_t skipInterval;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMINFOSWRITER_H
