// Reading term vectors, including the files of the older formats.
//
// ".tvx": Int32 format; per document Int64 ".tvd" position.
// ".tvd": Int32 format; per document fieldCount VarInt32, field numbers VarInt32 (absolute
//         from format 2, differences before), field pointers VarInt64 differences.
// ".tvf": Int32 format; per field entry termCount VarInt32, bits Byte (a VarInt32 before
//         format 2), then per term prefix VarInt32, suffixLength VarInt32, suffix Chars,
//         freq VarInt32, positions and offsets as the bits say.
#include "vornix/index/TermVectorsReader.h"

#include <algorithm>
#include <memory>
#include <string>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentTermVector.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Flags of the bits byte in a ".tvf" field entry; a value of 3 means that both positions and
// offsets follow each term's frequency.
constexpr uint8_t StorePositionsBit = 0x01;
constexpr uint8_t StoreOffsetsBit = 0x02;
constexpr size_t InitialTextBuffer = 10;

[[noreturn]] void throwDamaged(const char* what) {
    std::string message = std::string("Term vector file is damaged: ") + what;
    throw KavrelError(ErrorIo, message.c_str());
}

// Counts read from the files are compared with this before memory is allocated for them, so a
// damaged count fails early instead of asking for a huge array.
int64_t bytesLeft(const store::IndexInput* input) {
    return input->length() - input->position();
}

store::IndexInput* openChecked(store::Directory* directory, const std::u16string& name,
                               int32_t* format) {
    store::IndexInput* input = directory->open(name);
    try {
        int32_t number = input->readInt32();
        // Only newer formats are refused. Lower numbers pass, and the caller gets the number to
        // choose how to decode.
        if (number > TermVectorsReader::FormatVersion) {
            std::string message = "Incompatible format version: " + std::to_string(number) +
                                  " expected " + std::to_string(TermVectorsReader::FormatVersion) +
                                  " or less";
            throw KavrelError(ErrorRuntime, message.c_str());
        }
        *format = number;
    } catch (...) {
        discardStream(input);
        throw;
    }
    return input;
}

// The parts of a vector being read, freed unless handed over.
struct VectorParts {
    int32_t termCount = 0;
    TCHAR** texts = nullptr;
    Array<int32_t>* freqs = nullptr;
    Array<Array<int32_t>>* positions = nullptr;
    Array<Array<TermVectorOffsetInfo>>* offsets = nullptr;

    ~VectorParts() {
        // `texts` starts out filled with null, so after a failure halfway the terms not yet read
        // are harmless to delete.
        if (texts != nullptr) {
            for (int32_t i = 0; i < termCount; ++i) {
                delete[] texts[i];
            }
            delete[] texts;
        }
        if (freqs != nullptr) {
            freqs->deleteValues();
            delete freqs;
        }
        deleteNestedArray(positions);
        deleteNestedArray(offsets);
    }
};

}  // namespace

TermVectorsReader::TermVectorsReader(store::Directory* directory, const std::u16string& segment,
                                     FieldInfos* fieldInfos_)
    : fieldInfos(fieldInfos_),
      tvx(nullptr),
      tvd(nullptr),
      tvf(nullptr),
      tvdFormat(0),
      tvfFormat(0) {
    // Without a ".tvx" the three inputs stay null, which both get() methods take to mean that the
    // segment has no vectors.
    if (!directory->fileExists(segment + u".tvx")) {
        return;
    }
    try {
        // Checked but not kept, because the entries of ".tvx" are read the same way in every
        // accepted format.
        int32_t tvxFormat = 0;
        tvx = openChecked(directory, segment + u".tvx", &tvxFormat);
        tvd = openChecked(directory, segment + u".tvd", &tvdFormat);
        tvf = openChecked(directory, segment + u".tvf", &tvfFormat);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the inputs opened so far
        // are given up here.
        discardStream(tvx);
        discardStream(tvd);
        discardStream(tvf);
        throw;
    }
}

// Used by clone(): takes over the three inputs, which the destructor or close() will release,
// along with formats already read from the headers.
TermVectorsReader::TermVectorsReader(FieldInfos* fieldInfos_, store::IndexInput* tvx_,
                                     store::IndexInput* tvd_, store::IndexInput* tvf_,
                                     int32_t tvdFormat_, int32_t tvfFormat_)
    : fieldInfos(fieldInfos_),
      tvx(tvx_),
      tvd(tvd_),
      tvf(tvf_),
      tvdFormat(tvdFormat_),
      tvfFormat(tvfFormat_) {}

TermVectorsReader::~TermVectorsReader() {
    discardStream(tvx);
    discardStream(tvd);
    discardStream(tvf);
}

// Gives the copy its own three inputs but the same field table, without reading the headers again.
// Returns null when there are no vectors to read or the reader has been closed.
TermVectorsReader* TermVectorsReader::clone() const {
    if (tvx == nullptr || tvd == nullptr || tvf == nullptr) {
        return nullptr;
    }
    store::IndexInput* x = tvx->clone();
    store::IndexInput* d = nullptr;
    store::IndexInput* f = nullptr;
    try {
        d = tvd->clone();
        f = tvf->clone();
    } catch (...) {
        // If cloning ".tvf" is what failed, `f` is still null, so only the first two can need
        // releasing.
        discardStream(x);
        discardStream(d);
        throw;
    }
    return new TermVectorsReader(fieldInfos, x, d, f, tvdFormat, tvfFormat);
}

void TermVectorsReader::close() {
    bool recorded = false;
    KavrelError failure(ErrorNone, "");
    store::IndexInput** inputs[] = {&tvx, &tvd, &tvf};
    for (store::IndexInput** slot : inputs) {
        store::IndexInput*& input = *slot;
        if (input == nullptr) {
            continue;
        }
        try {
            input->close();
        } catch (const KavrelError& e) {
            // An I/O error is remembered while the remaining inputs are closed, and the last one
            // recorded is thrown at the end. Any other error leaves at once, with later inputs
            // left to the destructor.
            if (e.number() != ErrorIo) {
                releaseRef(input);
                throw;
            }
            failure = e;
            recorded = true;
        }
        releaseRef(input);
    }
    if (recorded) {
        throw failure;
    }
}

// Leaves ".tvd" just after the field count, where readFieldNumbers() must continue; the pointer
// deltas follow the numbers. Callers check first that `tvx` is not null.
int32_t TermVectorsReader::seekDocument(int32_t n) {
    if (n < 0) {
        tvx->throwReadPastEof(8 * static_cast<int64_t>(n) + 4);
    }
    // Skips the 4-byte format and eight bytes per document: document 3 has its pointer at 28. The
    // product is taken in 64 bits so that a large n cannot overflow.
    tvx->seek(8 * static_cast<int64_t>(n) + 4);
    int64_t position = tvx->readInt64();
    if (position < 0 || position > tvd->length()) {
        throwDamaged("document pointer outside .tvd");
    }
    tvd->seek(position);
    int32_t fieldCount = tvd->readVarInt32();
    // Each field takes at least a byte for its number and one for its pointer.
    if (fieldCount < 0 || 2 * static_cast<int64_t>(fieldCount) > bytesLeft(tvd)) {
        throwDamaged("field count in .tvd");
    }
    return fieldCount;
}

// Reads all the numbers even when one field is wanted, since the pointers start only after the
// last of them.
void TermVectorsReader::readFieldNumbers(int32_t fieldCount) {
    fieldNumbers.resize(static_cast<size_t>(fieldCount));
    uint32_t number = 0;
    for (int32_t i = 0; i < fieldCount; ++i) {
        uint32_t value = static_cast<uint32_t>(tvd->readVarInt32());
        // Older formats store differences: 2, 3, 1 stand for fields 2, 5, 6, while format 2 would
        // mean those very numbers. Unsigned sums make overflow from damaged data wrap instead of
        // being undefined.
        number = tvdFormat < FormatVersion ? number + value : value;
        fieldNumbers[static_cast<size_t>(i)] = static_cast<int32_t>(number);
    }
}

// Advances a running position, which callers start at 0: deltas 4, 30, 12 give 4, 34, 46. The sum
// is unsigned so that a bad delta wraps, and a result that is negative or beyond the end of the
// file is then rejected.
void TermVectorsReader::addPointerDelta(int64_t& position) {
    uint64_t sum = static_cast<uint64_t>(position) + static_cast<uint64_t>(tvd->readVarInt64());
    position = static_cast<int64_t>(sum);
    if (position < 0 || position > tvf->length()) {
        throwDamaged("field pointer outside .tvf");
    }
}

// Returns null when the segment has no vectors, the field is unknown, or the document has no
// vector for it. Otherwise the caller owns the result.
TermFreqVector* TermVectorsReader::get(int32_t n, const TCHAR* field) {
    int32_t number = fieldInfos->numberOf(field);
    if (tvx == nullptr || number < 0) {
        return nullptr;
    }
    int32_t fieldCount = seekDocument(n);
    readFieldNumbers(fieldCount);
    int32_t found = -1;
    for (int32_t i = 0; i < fieldCount; ++i) {
        if (fieldNumbers[static_cast<size_t>(i)] == number) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        return nullptr;
    }
    int64_t position = 0;
    // Pointers are differences, so those of all earlier fields must be added up too, including the
    // found one itself.
    for (int32_t i = 0; i <= found; ++i) {
        addPointerDelta(position);
    }
    return readVector(position, field);
}

// False means that the segment has no vectors at all. A document without vector fields gives true
// and leaves `result` untouched, so the caller must prepare it beforehand.
bool TermVectorsReader::get(int32_t n, Array<TermFreqVector*>& result) {
    if (tvx == nullptr) {
        return false;
    }
    int32_t fieldCount = seekDocument(n);
    if (fieldCount == 0) {
        return true;
    }
    readFieldNumbers(fieldCount);
    std::vector<int64_t> positions(static_cast<size_t>(fieldCount));
    int64_t position = 0;
    for (int32_t i = 0; i < fieldCount; ++i) {
        addPointerDelta(position);
        positions[static_cast<size_t>(i)] = position;
    }
    // Zero-filled, so the cleanup below can delete every slot, including those not reached.
    std::unique_ptr<TermFreqVector*[]> vectors(new TermFreqVector*[fieldCount]());
    try {
        for (int32_t i = 0; i < fieldCount; ++i) {
            const TCHAR* name = fieldInfos->nameAt(fieldNumbers[static_cast<size_t>(i)]);
            vectors[i] = readVector(positions[static_cast<size_t>(i)], name);
        }
    } catch (...) {
        for (int32_t i = 0; i < fieldCount; ++i) {
            delete vectors[i];
        }
        throw;
    }
    // Assigned only once every vector has been read: a failure leaves `result` as it was. The
    // array and its vectors now belong to the caller.
    result.values = vectors.release();
    result.length = fieldCount;
    return true;
}

// Positions ".tvf" itself, so calls may come in any order. The vector is built in `parts`, whose
// destructor frees the pieces if any read or check throws.
TermFreqVector* TermVectorsReader::readVector(int64_t position, const TCHAR* field) {
    tvf->seek(position);
    int32_t termCount = tvf->readVarInt32();
    // Each term takes at least a byte for its prefix, its suffix length and its freq.
    if (termCount < 0 || 3 * static_cast<int64_t>(termCount) > bytesLeft(tvf)) {
        throwDamaged("term count in .tvf");
    }
    // An empty field returns before the bits are read and gets no arrays, so users of the vector
    // can meet null ones.
    if (termCount == 0) {
        return new SegmentTermVector(field, nullptr, nullptr);
    }
    bool storePositions = false;
    bool storeOffsets = false;
    if (tvfFormat == FormatVersion) {
        uint8_t bits = tvf->readByte();
        storePositions = (bits & StorePositionsBit) != 0;
        storeOffsets = (bits & StoreOffsetsBit) != 0;
    } else {
        // Older formats have a number here that must be consumed to reach the first term. Its
        // value is ignored, and such vectors come back without positions or offsets.
        tvf->readVarInt32();
    }

    VectorParts parts;
    // The extra slot stays null, so the list of texts ends with a null pointer.
    parts.texts = new TCHAR*[static_cast<size_t>(termCount) + 1]();
    parts.termCount = termCount;
    parts.freqs = new Array<int32_t>(termCount);
    if (storePositions) {
        parts.positions = new Array<Array<int32_t>>(termCount);
    }
    if (storeOffsets) {
        parts.offsets = new Array<Array<TermVectorOffsetInfo>>(termCount);
    }
    if (textBuffer.size() < InitialTextBuffer) {
        textBuffer.resize(InitialTextBuffer);
    }
    // The text buffer is kept between calls and may hold characters of an earlier vector. Starting
    // at 0 forces the first term to have prefix 0, and later prefixes cannot reach past the
    // previous term.
    int32_t previousLength = 0;
    for (int32_t i = 0; i < termCount; ++i) {
        int32_t prefix = tvf->readVarInt32();
        int32_t suffixLength = tvf->readVarInt32();
        if (prefix < 0 || prefix > previousLength) {
            throwDamaged("term prefix in .tvf");
        }
        if (suffixLength < 0 || suffixLength > bytesLeft(tvf)) {
            throwDamaged("term length in .tvf");
        }
        size_t length = static_cast<size_t>(prefix) + static_cast<size_t>(suffixLength);
        if (textBuffer.size() < length) {
            textBuffer.resize(length);
        }
        // Writes only the suffix, over the previous term: after "reader", prefix 4 and suffix "s"
        // leave "readsr" in the buffer, of which the first 5 characters are the new term. The
        // resize above keeps the prefix intact.
        tvf->readChars(textBuffer.data(), prefix, suffixLength);
        TCHAR* text = new TCHAR[length + 1];
        std::copy(textBuffer.begin(), textBuffer.begin() + static_cast<ptrdiff_t>(length), text);
        text[length] = 0;
        parts.texts[i] = text;
        previousLength = static_cast<int32_t>(length);

        int32_t freq = tvf->readVarInt32();
        // A position takes at least a byte, an offset pair two.
        int64_t perOccurrence = (storePositions ? 1 : 0) + (storeOffsets ? 2 : 0);
        if (freq < 0 || perOccurrence * freq > bytesLeft(tvf)) {
            throwDamaged("term frequency in .tvf");
        }
        parts.freqs->values[i] = freq;
        if (storePositions) {
            Array<int32_t>& inner = parts.positions->values[i];
            inner.values = new int32_t[static_cast<size_t>(freq)];
            // Set before the values are read, so the inner array is already attached to `parts` if
            // a read fails.
            inner.length = freq;
            uint32_t last = 0;
            for (int32_t j = 0; j < freq; ++j) {
                // Positions are differences that start again from 0 for each term: 3, 4, 2 become
                // 3, 7, 9.
                last += static_cast<uint32_t>(tvf->readVarInt32());
                inner.values[j] = static_cast<int32_t>(last);
            }
        }
        if (storeOffsets) {
            Array<TermVectorOffsetInfo>& inner = parts.offsets->values[i];
            inner.values = new TermVectorOffsetInfo[static_cast<size_t>(freq)];
            inner.length = freq;
            uint32_t lastEnd = 0;
            for (int32_t j = 0; j < freq; ++j) {
                // Each start is relative to the previous end and each end to its own start: the
                // pairs (0, 5) and (1, 4) become 0-5 and 6-10.
                uint32_t start = lastEnd + static_cast<uint32_t>(tvf->readVarInt32());
                uint32_t end = start + static_cast<uint32_t>(tvf->readVarInt32());
                inner.values[j] =
                    TermVectorOffsetInfo(static_cast<int32_t>(start), static_cast<int32_t>(end));
                lastEnd = end;
            }
        }
    }

    TermFreqVector* vector;
    if (storePositions || storeOffsets) {
        vector = new SegmentTermPositionVector(field, parts.texts, parts.freqs, parts.positions,
                                               parts.offsets);
    } else {
        vector = new SegmentTermVector(field, parts.texts, parts.freqs);
    }
    // Cleared only after the vector has been constructed: if its creation throws, `parts` still
    // frees everything, and once it has succeeded the arrays must not be freed here as well.
    parts.texts = nullptr;
    parts.freqs = nullptr;
    parts.positions = nullptr;
    parts.offsets = nullptr;
    return vector;
}

}  // namespace index
}  // namespace vornix
