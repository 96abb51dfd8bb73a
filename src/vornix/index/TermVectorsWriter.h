// Writes a segment's term vectors (".tvx", ".tvd", ".tvf").
#ifndef VORNIX_INDEX_TERMVECTORSWRITER_H
#define VORNIX_INDEX_TERMVECTORSWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/index/TermFreqVector.h"
#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
class IndexOutput;
}  // namespace store

namespace index {

class FieldInfos;

// Writes the term vectors of a segment, document by document and field by field (layouts
// in TermVectorsReader.h). States: no document open, a document open, a document and a
// field open. openDocument .. closeDocument yields exactly one document entry; a field's
// entry is written when the field is closed. Used by the one thread that writes the
// segment; the field table is borrowed and must outlive the writer.
class VORNIX_API TermVectorsWriter : public vornix::debug::VornixBase {
  public:
    // The format number written at the head of each of the three files.
    static constexpr int32_t FormatVersion = 2;

    // Creates segment + ".tvx", ".tvd" and ".tvf" and writes their format numbers.
    // Errors of the directory pass through; outputs already made are closed by the
    // destructor.
    TermVectorsWriter(store::Directory* directory, const std::u16string& segment,
                      FieldInfos* fieldInfos_);
    TermVectorsWriter(const TermVectorsWriter&) = delete;
    TermVectorsWriter& operator=(const TermVectorsWriter&) = delete;
    // Closes and releases any output still held (without raising).
    ~TermVectorsWriter() override;

    // Closes the open document, if any, and starts a new one.
    void openDocument();
    // Closes the open field and writes the document entry; nothing when no document is open.
    void closeDocument();
    bool isDocumentOpen() const { return currentDocPointer != -1; }

    // openField with the number and flags of the named field. Requires: the name is in the
    // field table (ErrorIllegalArgument otherwise).
    void openField(const TCHAR* fieldName);
    // Closes the open field, if any, and opens a new one. Throws ErrorInvalidState
    // "Cannot open field when no document is open." without an open document.
    void openField(int32_t number, bool storePositions, bool storeOffsets);
    // Writes the open field's ".tvf" entry; nothing when no field is open. Throws
    // ErrorIllegalState when a term lacks the positions or offsets the field stores, and
    // ErrorIllegalArgument "vector subscript out of range" when an array is shorter than
    // the term's frequency.
    void closeField();
    bool isFieldOpen() const { return currentField != nullptr; }

    // Adds a term to the open field. Terms come in ascending code-unit order (not sorted
    // here). The arrays are borrowed and must live until the field is closed. Throws
    // ErrorInvalidState "Cannot add terms when document is not open" or "... field is not
    // open".
    void addTerm(const TCHAR* termText, int32_t freq, const Array<int32_t>* positions = nullptr,
                 const Array<TermVectorOffsetInfo>* offsets = nullptr);

    // Writes one complete document entry from vectors read elsewhere; each field's flags
    // come from the vector itself. An empty array writes a document with no fields.
    void addDocumentVectors(const Array<TermFreqVector*>& vectors);

    // Closes the open document and the three files. All three are closed even when one
    // fails; the first recorded failure is raised afterwards.
    void close();

  private:
    struct TVField {
        int32_t number;
        int64_t tvfPointer;
        bool storePositions;
        bool storeOffsets;
    };
    struct TVTerm {
        std::u16string termText;
        int32_t freq;
        const Array<int32_t>* positions;
        const Array<TermVectorOffsetInfo>* offsets;
    };

    void writeField();
    void writeDocument();

    store::IndexOutput* tvx;
    store::IndexOutput* tvd;
    store::IndexOutput* tvf;
    std::vector<TVField> fields;
    std::vector<TVTerm> terms;
    FieldInfos* fieldInfos;
    TVField* currentField;
    TVField currentFieldStore;
    int64_t currentDocPointer;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_TERMVECTORSWRITER_H
