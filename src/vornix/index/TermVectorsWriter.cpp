// Writing term vectors.
//
// ".tvx": Int32 format, then per document Int64 (the document's entry position in ".tvd").
// ".tvd": Int32 format, then per document:
//   fieldCount      VarInt32
//   field numbers   fieldCount x VarInt32, in the order the fields were written
//   field pointers  fieldCount x VarInt64, each ".tvf" position minus the previous one
// ".tvf": Int32 format, then per field of each document:
//   termCount       VarInt32
//   bits            Byte: 0x01 positions follow each term, 0x02 offsets follow each term
//   termCount times:
//     prefix        VarInt32  code units shared with the previous term of the entry
//     suffixLength  VarInt32
//     suffix        Chars
//     freq          VarInt32
//     positions     freq x VarInt32, deltas (with 0x01)
//     offsets       freq x (VarInt32 start - previous end, VarInt32 end - start) (with 0x02)
#include "vornix/index/TermVectorsWriter.h"

#include <algorithm>
#include <string>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Buffers the terms of one field and the field records of one document in memory, then turns them
// into three linked files. openDocument notes where the entry will start in tvd, openField and
// addTerm collect, closeField writes the collected terms to tvf, and closeDocument writes the tvd
// entry and its tvx pointer. Opening a document or a field first closes the one still open.
// currentDocPointer and currentField hold the state: -1 and null mean that nothing is open.
// addDocumentVectors drives the same path from vectors that already exist.
constexpr uint8_t StorePositionsBit = 0x01;
constexpr uint8_t StoreOffsetsBit = 0x02;

// Returns an output standing just behind its format number, so the first entry of each file starts
// at position 4.
store::IndexOutput* createWithFormat(store::Directory* directory, const std::u16string& name) {
    store::IndexOutput* output = directory->createOutput(name);
    try {
        output->writeInt32(TermVectorsWriter::FormatVersion);
    } catch (...) {
        // The caller has not received the output yet, so it could not release it when the write
        // fails.
        discardStream(output);
        throw;
    }
    return output;
}

}  // namespace

TermVectorsWriter::TermVectorsWriter(store::Directory* directory, const std::u16string& segment,
                                     FieldInfos* fieldInfos_)
    : tvx(nullptr),
      tvd(nullptr),
      tvf(nullptr),
      fieldInfos(fieldInfos_),
      currentField(nullptr),
      currentFieldStore{0, 0, false, false},
      currentDocPointer(-1) {
    try {
        tvx = createWithFormat(directory, segment + u".tvx");
        tvd = createWithFormat(directory, segment + u".tvd");
        tvf = createWithFormat(directory, segment + u".tvf");
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the outputs made
        // so far are discarded here.
        discardStream(tvx);
        discardStream(tvd);
        discardStream(tvf);
        throw;
    }
}

TermVectorsWriter::~TermVectorsWriter() {
    discardStream(tvx);
    discardStream(tvd);
    discardStream(tvf);
}

void TermVectorsWriter::openDocument() {
    // Must precede the position() call: closing the previous document appends its entry to tvd,
    // and the new entry starts behind it.
    closeDocument();
    currentDocPointer = tvd->position();
}

void TermVectorsWriter::closeDocument() {
    if (!isDocumentOpen()) {
        return;
    }
    // The open field goes first, because writeDocument takes its number and tvf pointer from
    // fields.
    closeField();
    writeDocument();
    fields.clear();
    currentDocPointer = -1;
}

void TermVectorsWriter::writeDocument() {
    // One pointer is written per document, even when it has no fields. Readers compute the place
    // in tvx from the document number, so a left-out pointer would shift all later documents.
    tvx->writeInt64(currentDocPointer);
    tvd->writeVarInt32(static_cast<int32_t>(fields.size()));
    for (const TVField& field : fields) {
        tvd->writeVarInt32(field.number);
    }
    // The first pointer is stored whole, as its difference to 0. Pointers 4, 30 and 75 are written
    // as 4, 26 and 45.
    int64_t last = 0;
    for (const TVField& field : fields) {
        tvd->writeVarInt64(field.tvfPointer - last);
        last = field.tvfPointer;
    }
}

void TermVectorsWriter::openField(const TCHAR* fieldName) {
    FieldInfo* info = fieldInfos->infoFor(fieldName);
    if (info == nullptr) {
        throw KavrelError(ErrorIllegalArgument, "field is not in the field table");
    }
    openField(info->number, info->storePositionWithTermVector, info->storeOffsetWithTermVector);
}

void TermVectorsWriter::openField(int32_t number, bool storePositions, bool storeOffsets) {
    if (!isDocumentOpen()) {
        throw KavrelError(ErrorInvalidState, "Cannot open field when no document is open.");
    }
    // Has to happen before the assignment below: currentFieldStore is reused, and the field still
    // open would lose its number and flags before being written. The 0 is a placeholder that
    // writeField replaces with the tvf position.
    closeField();
    currentFieldStore = TVField{number, 0, storePositions, storeOffsets};
    currentField = &currentFieldStore;
}

void TermVectorsWriter::closeField() {
    if (!isFieldOpen()) {
        return;
    }
    writeField();
    // Stores a copy, taken after writeField has set tvfPointer; the other order would record the
    // placeholder 0.
    fields.push_back(*currentField);
    terms.clear();
    currentField = nullptr;
}

void TermVectorsWriter::writeField() {
    TVField& field = *currentField;
    field.tvfPointer = tvf->position();
    // The count stands ahead of the terms in the file, which is why they are buffered until the
    // field is closed.
    tvf->writeVarInt32(static_cast<int32_t>(terms.size()));
    uint8_t bits = 0;
    if (field.storePositions) {
        bits |= StorePositionsBit;
    }
    if (field.storeOffsets) {
        bits |= StoreOffsetsBit;
    }
    tvf->writeByte(bits);

    // Points into terms, which must not change during this loop. It is null for the first term,
    // whose prefix is therefore 0.
    const std::u16string* lastText = nullptr;
    for (const TVTerm& term : terms) {
        int32_t length = static_cast<int32_t>(term.termText.size());
        int32_t prefix = 0;
        if (lastText != nullptr) {
            int32_t shorter = std::min(length, static_cast<int32_t>(lastText->size()));
            // After "apple", the term "apply" gets prefix 4 and the one-unit suffix "y". A
            // repeated term gets its full length as prefix and an empty suffix.
            while (prefix < shorter && (*lastText)[prefix] == term.termText[prefix]) {
                ++prefix;
            }
        }
        tvf->writeVarInt32(prefix);
        tvf->writeVarInt32(length - prefix);
        tvf->writeChars(term.termText.data(), prefix, length - prefix);
        tvf->writeVarInt32(term.freq);
        lastText = &term.termText;

        if (field.storePositions) {
            if (term.positions == nullptr) {
                throw KavrelError(ErrorIllegalState, "Trying to write positions that are NULL!");
            }
            // Restarts at 0 for each term, so a term's positions can be decoded without the
            // previous term. Positions 3, 7 and 12 are written as 3, 4 and 5.
            int32_t last = 0;
            for (int32_t j = 0; j < term.freq; ++j) {
                int32_t position = (*term.positions)[j];
                tvf->writeVarInt32(position - last);
                last = position;
            }
        }
        if (field.storeOffsets) {
            if (term.offsets == nullptr) {
                throw KavrelError(ErrorIllegalState, "Trying to write offsets that are NULL!");
            }
            // Each start is stored relative to the previous end, each end relative to its own
            // start. The offsets (0, 5) and (10, 14) become 0, 5, 5, 4.
            int32_t lastEnd = 0;
            for (int32_t j = 0; j < term.freq; ++j) {
                const TermVectorOffsetInfo& offset = (*term.offsets)[j];
                tvf->writeVarInt32(offset.startOffset - lastEnd);
                tvf->writeVarInt32(offset.endOffset - offset.startOffset);
                lastEnd = offset.endOffset;
            }
        }
    }
}

void TermVectorsWriter::addTerm(const TCHAR* termText, int32_t freq,
                                const Array<int32_t>* positions,
                                const Array<TermVectorOffsetInfo>* offsets) {
    if (!isDocumentOpen()) {
        throw KavrelError(ErrorInvalidState, "Cannot add terms when document is not open");
    }
    if (!isFieldOpen()) {
        throw KavrelError(ErrorInvalidState, "Cannot add terms when field is not open");
    }
    // The text is copied, but the arrays are first read when the field is closed. A missing array
    // is therefore reported by closeField and not here.
    terms.push_back(TVTerm{std::u16string(termText), freq, positions, offsets});
}

void TermVectorsWriter::addDocumentVectors(const Array<TermFreqVector*>& vectors) {
    openDocument();
    for (int32_t i = 0; i < vectors.length; ++i) {
        TermFreqVector* vector = vectors[i];
        FieldInfo* info = fieldInfos->infoFor(vector->fieldName());
        if (info == nullptr) {
            throw KavrelError(ErrorIllegalArgument, "field is not in the field table");
        }
        const TCHAR* const* texts = vector->terms();
        const Array<int32_t>* freqs = vector->termFrequencies();
        int32_t size = vector->size();
        TermPositionVector* positionVector = vector->asPositionVector();
        if (positionVector != nullptr) {
            // The first term decides for the whole field; the size test keeps an empty vector from
            // being asked for term 0. If a later term lacks an array that the first one has,
            // writeField raises ErrorIllegalState.
            bool storePositions = size >= 1 && positionVector->positionsAt(0) != nullptr;
            bool storeOffsets = size >= 1 && positionVector->offsetsAt(0) != nullptr;
            openField(info->number, storePositions, storeOffsets);
            for (int32_t j = 0; j < size; ++j) {
                addTerm(texts[j], (*freqs)[j], positionVector->positionsAt(j),
                        positionVector->offsetsAt(j));
            }
        } else {
            openField(info->number, false, false);
            for (int32_t j = 0; j < size; ++j) {
                addTerm(texts[j], (*freqs)[j], nullptr, nullptr);
            }
        }
        // Writes the field while its vector is still at hand, since addTerm only kept pointers to
        // the vector's arrays.
        closeField();
    }
    closeDocument();
}

void TermVectorsWriter::close() {
    // A KavrelError from writing the last document is held back so that the outputs are still
    // closed. It is raised at the end, and only if closing recorded no failure of its own.
    bool documentFailed = false;
    KavrelError documentFailure(ErrorNone, "");
    try {
        closeDocument();
    } catch (const KavrelError& e) {
        documentFailed = true;
        documentFailure = e;
    }

    int32_t recordedNumber = ErrorNone;
    std::u16string recordedMessage;
    bool hasMessage = false;
    struct Slot {
        store::IndexOutput** output;
        const char16_t* unknownMessage;
    } slots[] = {
        {&tvx, u"Unknown error while closing tvx"},
        {&tvd, u"Unknown error while closing tvd"},
        {&tvf, u"Unknown error while closing tvf"},
    };
    for (Slot& slot : slots) {
        // A reference to the member itself, so releaseRef works on tvx, tvd or tvf and not on a
        // local copy.
        store::IndexOutput*& output = *slot.output;
        if (output == nullptr) {
            continue;
        }
        try {
            output->close();
        } catch (const KavrelError& e) {
            // A KavrelError of another kind than ErrorIo leaves the loop at once, after its own
            // output is released. Outputs later in the list are then left to the destructor.
            if (e.number() != ErrorIo) {
                releaseRef(output);
                throw;
            }
            if (recordedNumber == ErrorNone) {
                recordedNumber = e.number();
            }
            // Only the first message is kept: if tvx and tvf both fail with ErrorIo, the one from
            // tvx is raised.
            if (!hasMessage) {
                recordedMessage = e.wideMessage();
                hasMessage = true;
            }
        } catch (...) {
            if (!hasMessage) {
                recordedMessage = slot.unknownMessage;
                hasMessage = true;
            }
        }
        releaseRef(output);
    }
    if (hasMessage) {
        throw KavrelError(recordedNumber, recordedMessage.c_str());
    }
    if (documentFailed) {
        throw documentFailure;
    }
}

}  // namespace index
}  // namespace vornix
