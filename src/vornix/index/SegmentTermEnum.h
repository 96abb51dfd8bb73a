// The enumerator over one segment's term dictionary file (".tis" or ".tii").
#ifndef VORNIX_INDEX_SEGMENTTERMENUM_H
#define VORNIX_INDEX_SEGMENTTERMENUM_H

#include <cstdint>
#include <string>

#include "vornix/index/TermEnum.h"
#include "vornix/index/TermInfo.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace store {
class BufferedIndexInput;
class IndexInput;
}  // namespace store
namespace index {

class FieldInfos;
class TermInfosReader;

// Reads the entries of a ".tis" or ".tii" file in order (layout in TermInfosWriter.h). One
// made by the dictionary reader reads the reader's input without owning it; a clone owns its
// input and closes it. Not thread-safe: each thread uses its own clone.
class VORNIX_API SegmentTermEnum : public TermEnum {
  public:
    // Reads the header. Throws KavrelError 3 "Unknown format version: %d" for a format below
    // -2, 1 for a truncated or damaged header.
    SegmentTermEnum(store::IndexInput* input_, FieldInfos* fieldInfos_, bool isIndex_);
    ~SegmentTermEnum() override;
    SegmentTermEnum(const SegmentTermEnum&) = delete;
    SegmentTermEnum& operator=(const SegmentTermEnum&) = delete;

    // Throws KavrelError 1 for a truncated file or damaged prefix and suffix lengths.
    bool next() override;
    using TermEnum::term;
    Term* term() override;
    Term* term(bool own) override;
    int32_t docFreq() const override { return termInfo_.docFreq; }
    // Closes the input.
    void close() override;
    // Records the current entry with the dictionary reader that made this enumerator, if
    // any. Requires: that reader is still open.
    void rememberTerm() override;
    // The dictionary reader whose lookup cache rememberTerm() fills (not owned; its
    // clones take it too).
    void setOwner(TermInfosReader* owner_) { owner = owner_; }
    const char* className() const override { return "SegmentTermEnum"; }

    // next() while `target` sorts after the current term. The entries passed over are
    // decoded and compared in place, without a term object each.
    void scanTo(const Term* target);
    // Stands on a known entry: the input at `pointer`, `position_` as the entry's ordinal,
    // its term of `field` (an interned name kept by the field table) with the `length`
    // units of `text`, and its info `ti`; the next next() reads the following entry.
    void seekEntry(int64_t pointer, int64_t position_, const TCHAR* field, const TCHAR* text,
                   int32_t length, const TermInfo* ti);
    // A copy of the current term info. Caller deletes it.
    TermInfo* termInfo() const { return new TermInfo(termInfo_); }
    void termInfoInto(TermInfo* target) const { target->set(&termInfo_); }
    int64_t freqPointer() const { return termInfo_.freqPointer; }
    int64_t proxPointer() const { return termInfo_.proxPointer; }
    // An independent copy at the same entry with a clone of the input. Caller owns it.
    SegmentTermEnum* clone() const;

    // The borrowed current term (null before the first and after the last entry).
    const Term* currentTerm() const { return term_; }
    // A borrowed term after every entry before the current one and not after the current
    // one, or null: the entry before after next(), the target after scanTo() passed entries.
    const Term* previousTerm() const { return prevTerm; }
    int64_t getPosition() const { return position; }
    // The file position of the entry after the current one.
    int64_t getFilePointer() const;
    // The length of the file read.
    int64_t getFileLength() const;
    int64_t getTermCount() const { return termCount; }
    int64_t getIndexPointer() const { return indexPointer; }
    int32_t getFormat() const { return format; }
    int32_t getIndexInterval() const { return indexInterval; }
    int32_t getSkipInterval() const { return skipInterval; }

  private:
    SegmentTermEnum();
    void growBuffer(int32_t needed, bool copy);
    // Decodes the next entry's text into textBuffer and its info into termInfo_ and sets
    // prefixLength; returns its field number. Requires: an entry is left.
    int32_t readEntry();
    // readEntry() through the input's reads, for any entry.
    int32_t readEntrySlowly();
    template <typename Input>
    int32_t readEntryFrom(Input& in);
    // readEntry() straight from the bytes the buffered input holds, for an entry lying
    // whole in them with ASCII text and short numbers (nearly every entry); false, with
    // nothing read or changed but text past the shared prefix, for any other.
    bool readEntryInPlace(int32_t* fieldNumber);

    store::IndexInput* input;
    // input, when it is a buffered one: its reads are then direct calls, mostly inline.
    store::BufferedIndexInput* bufferedInput = nullptr;
    FieldInfos* fieldInfos;
    int32_t format;
    int64_t termCount;
    int64_t position;
    Term* term_;
    Term* prevTerm;
    TermInfo termInfo_;
    TCHAR* textBuffer;
    int32_t textBufferCapacity;
    // Code units of the current text in textBuffer.
    int32_t textBufferLength;
    // Code units the current text shares with the one before (as the entry gives it).
    int32_t prefixLength = 0;
    bool isIndex;
    int64_t indexPointer;
    int32_t indexInterval;
    int32_t skipInterval;
    int32_t legacySkipInterval;
    bool isClone;
    TermInfosReader* owner = nullptr;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTTERMENUM_H
