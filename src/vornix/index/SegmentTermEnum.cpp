// The enumerator over one segment's term dictionary file.
#include "vornix/index/SegmentTermEnum.h"

#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vornix/index/FieldInfos.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace index {

namespace {

const char* const DamagedMessage = "term dictionary is damaged";

// Moves a file pointer by a delta read from the dictionary; a sum past the 64-bit range
// can only come from damage (and would be undefined arithmetic).
inline __attribute__((always_inline)) void addPointerDelta(int64_t& pointer, int64_t delta) {
    if (__builtin_add_overflow(pointer, delta, &pointer)) {
        throw KavrelError(ErrorIo, DamagedMessage);
    }
}

// The length of the longest common prefix of a[from..lengthA) and b[from..lengthB), plus
// from. Requires: from <= both lengths.
int32_t commonPrefix(const TCHAR* a, int32_t lengthA, const TCHAR* b, int32_t lengthB,
                     int32_t from) {
    const int32_t n = lengthA < lengthB ? lengthA : lengthB;
    int32_t i = from;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// The sign of Term::compareTexts(a, ..., b, ...) when the texts share exactly `common` code units.
int32_t compareAfter(const TCHAR* a, int32_t lengthA, const TCHAR* b, int32_t lengthB,
                     int32_t common) {
    if (common == lengthA || common == lengthB) {
        return lengthA - lengthB;
    }
    return static_cast<uint16_t>(a[common]) < static_cast<uint16_t>(b[common]) ? -1 : 1;
}

// Bytes readEntryInPlace may read of an entry: the two one-byte lengths, a text of at most
// InPlaceTextUnits units read as 16 bytes, and up to nine bytes for each of the six
// numbers after it.
constexpr int32_t InPlaceTextUnits = 16;
constexpr int32_t InPlaceEntryBytes = 2 + 16 + 6 * 9;

// The varint at p when it takes at most nine bytes, with p moved past it; false (p
// unchanged) for a longer one. One-byte values, the most common by far, take one predicted
// branch: a branch-free decoding would make each number's position wait on the length of
// the one before.
inline __attribute__((always_inline)) bool readVarIntInPlace(const uint8_t*& p, uint64_t* value) {
    const uint8_t first = *p;
    if (first < 0x80) {
        *value = first;
        ++p;
        return true;
    }
    uint64_t v = first & 0x7F;
    for (int32_t i = 1; i < 9; ++i) {
        const uint8_t b = p[i];
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) {
            *value = v;
            p += i + 1;
            return true;
        }
    }
    return false;
}

// Copies the `count` code units of an ASCII text at `from` to `to` as 16 bytes widened to
// 16 units; false when count is above 16 or one of them is not ASCII. Requires: 16 bytes
// readable at `from`, 16 units writable at `to`.
bool copyShortAscii(const uint8_t* from, int32_t count, TCHAR* to) {
    if (count > InPlaceTextUnits) {
        return false;
    }
#ifdef __SSE2__
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
    if ((high & ((uint32_t(1) << count) - 1)) != 0) {
        return false;
    }
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
#else
    for (int32_t i = 0; i < count; ++i) {
        if (from[i] >= 0x80) {
            return false;
        }
        to[i] = from[i];
    }
#endif
    return true;
}

// Bytes of ".tis" fetched ahead when a lookup stands on an index entry: about half a block
// of 128 entries.
constexpr int32_t ScanAheadBytes = 768;

constexpr int32_t CurrentFormat = -2;
constexpr int32_t LegacyFormat = -1;
constexpr int32_t NoSkipInterval = 2147483647;

}  // namespace

SegmentTermEnum::SegmentTermEnum()
    : input(nullptr),
      fieldInfos(nullptr),
      format(0),
      termCount(0),
      position(-1),
      term_(nullptr),
      prevTerm(nullptr),
      textBuffer(nullptr),
      textBufferCapacity(0),
      textBufferLength(0),
      isIndex(false),
      indexPointer(0),
      indexInterval(128),
      skipInterval(NoSkipInterval),
      legacySkipInterval(0),
      isClone(false) {}

// Header, by format:
//   -2:  format Int32, termCount Int64, indexInterval Int32, skipInterval Int32
//   -1:  format Int32, termCount Int64, then in ".tis" only indexInterval Int32 and
//        legacySkipInterval Int32
//   0:   termCount Int32 (>= 0); index interval 128, no skip data
SegmentTermEnum::SegmentTermEnum(store::IndexInput* input_, FieldInfos* fieldInfos_, bool isIndex_)
    : SegmentTermEnum() {
    input = input_;
    bufferedInput = dynamic_cast<store::BufferedIndexInput*>(input_);
    fieldInfos = fieldInfos_;
    isIndex = isIndex_;
    term_ = new Term();
    try {
        int32_t first = input->readInt32();
        if (first < 0) {
            format = first;
            if (format < CurrentFormat) {
                char message[64];
                std::snprintf(message, sizeof(message), "Unknown format version: %d", format);
                throw KavrelError(ErrorRuntime, message);
            }
            termCount = input->readInt64();
            if (format == LegacyFormat) {
                if (!isIndex) {
                    indexInterval = input->readInt32();
                    legacySkipInterval = input->readInt32();
                }
                skipInterval = NoSkipInterval;
            } else {
                indexInterval = input->readInt32();
                skipInterval = input->readInt32();
            }
        } else {
            format = 0;
            termCount = first;
            indexInterval = 128;
            skipInterval = NoSkipInterval;
        }
        // The intervals divide positions and counts later on; a damaged header must not
        // make them zero or negative.
        if (termCount < 0 || indexInterval <= 0 || skipInterval <= 0) {
            throw KavrelError(ErrorIo, DamagedMessage);
        }
    } catch (...) {
        releaseRef(term_);
        throw;
    }
}

SegmentTermEnum::~SegmentTermEnum() {
    if (isClone && input != nullptr) {
        try {
            input->close();
        } catch (const KavrelError&) {
            // Nothing to report to from a destructor; the clone's file is released below.
        }
        releaseRef(input);
    }
    releaseRef(term_);
    releaseRef(prevTerm);
    delete[] textBuffer;
}

void SegmentTermEnum::growBuffer(int32_t needed, bool copy) {
    if (textBuffer != nullptr && needed < textBufferCapacity) {
        return;
    }
    int32_t k = textBufferCapacity;
    int32_t capacity = needed - k > 7 ? needed + 1 : needed + 8;
    // One more unit for the terminator.
    TCHAR* grown = new TCHAR[static_cast<size_t>(capacity) + 1];
    if (copy && textBuffer != nullptr) {
        std::memcpy(grown, textBuffer, static_cast<size_t>(textBufferLength) * sizeof(TCHAR));
    }
    delete[] textBuffer;
    textBuffer = grown;
    textBufferCapacity = capacity;
}

bool SegmentTermEnum::next() {
    if (position >= termCount - 1) {
        ++position;
        releaseRef(term_);
        return false;
    }

    // Reuse the term before the previous one unless a caller still holds it. A new one is
    // made before anything moves: out of memory, the enumerator holds each term once still.
    Term* next = prevTerm != nullptr && prevTerm->getRefCount() == 1 ? prevTerm : new Term();
    if (next != prevTerm) {
        releaseRef(prevTerm);
    }
    ++position;
    prevTerm = term_;
    term_ = next;

    const int32_t fieldNumber = readEntry();
    term_->set(fieldInfos->nameAt(fieldNumber), textBuffer, textBufferLength, false);
    return true;
}

inline __attribute__((always_inline)) bool SegmentTermEnum::readEntryInPlace(int32_t* fieldNumber) {
    int32_t available = 0;
    const uint8_t* const start = bufferedInput->bufferedBytes(&available);
    if (available < InPlaceEntryBytes) {
        return false;
    }
    // Lengths of one byte each, the text short and ASCII.
    const int32_t prefix = start[0];
    const int32_t suffix = start[1];
    if (((prefix | suffix) & 0x80) != 0 || prefix > textBufferLength) {
        return false;
    }
    if (textBuffer == nullptr || prefix + InPlaceTextUnits >= textBufferCapacity) {
        growBuffer(prefix + InPlaceTextUnits, true);
    }
    if (!copyShortAscii(start + 2, suffix, textBuffer + prefix)) {
        return false;
    }
    const uint8_t* p = start + 2 + suffix;
    uint64_t field = 0;
    uint64_t docFreq = 0;
    uint64_t freqDelta = 0;
    uint64_t proxDelta = 0;
    uint64_t skipOffset = 0;
    uint64_t indexDelta = 0;
    // Values past 32 bits are damage, which the general decoding reports.
    if (!readVarIntInPlace(p, &field) || !readVarIntInPlace(p, &docFreq) ||
        !readVarIntInPlace(p, &freqDelta) || !readVarIntInPlace(p, &proxDelta) ||
        field > 0x7FFFFFFF || docFreq > 0x7FFFFFFF) {
        return false;
    }
    const int32_t df = static_cast<int32_t>(docFreq);
    const bool hasSkip =
        format == LegacyFormat ? !isIndex && df > legacySkipInterval : df >= skipInterval;
    if ((hasSkip && (!readVarIntInPlace(p, &skipOffset) || skipOffset > 0x7FFFFFFF)) ||
        (isIndex && !readVarIntInPlace(p, &indexDelta))) {
        return false;
    }
    // Whole: only now does the entry change the state.
    const int32_t total = prefix + suffix;
    textBuffer[total] = 0;
    textBufferLength = total;
    prefixLength = prefix;
    termInfo_.docFreq = df;
    addPointerDelta(termInfo_.freqPointer, static_cast<int64_t>(freqDelta));
    addPointerDelta(termInfo_.proxPointer, static_cast<int64_t>(proxDelta));
    if (hasSkip) {
        termInfo_.skipOffset = static_cast<int32_t>(skipOffset);
    }
    if (isIndex) {
        addPointerDelta(indexPointer, static_cast<int64_t>(indexDelta));
    }
    bufferedInput->consumeBuffered(static_cast<int32_t>(p - start));
    *fieldNumber = static_cast<int32_t>(field);
    return true;
}

inline __attribute__((always_inline)) int32_t SegmentTermEnum::readEntry() {
    int32_t fieldNumber;
    if (bufferedInput != nullptr && readEntryInPlace(&fieldNumber)) {
        return fieldNumber;
    }
    return readEntrySlowly();
}

int32_t SegmentTermEnum::readEntrySlowly() {
    return bufferedInput != nullptr ? readEntryFrom(*bufferedInput) : readEntryFrom(*input);
}

template <typename Input>
int32_t SegmentTermEnum::readEntryFrom(Input& in) {
    const int32_t prefixLength_ = in.readVarInt32();
    const int32_t suffixLength = in.readVarInt32();
    // The prefix comes from the previous text, still in the buffer.
    if (prefixLength_ < 0 || prefixLength_ > textBufferLength || suffixLength < 0) {
        throw KavrelError(ErrorIo, DamagedMessage);
    }
    int32_t total = prefixLength_ + suffixLength;
    if (textBuffer == nullptr || total >= textBufferCapacity) {
        // Each suffix code unit takes a byte at least, so a damaged length cannot size the
        // buffer beyond the file.
        checkCountFits(input, suffixLength, 1, DamagedMessage);
        growBuffer(total, true);
    }
    in.readChars(textBuffer, prefixLength_, suffixLength);
    textBuffer[total] = 0;
    textBufferLength = total;
    prefixLength = prefixLength_;
    int32_t fieldNumber = in.readVarInt32();

    termInfo_.docFreq = in.readVarInt32();
    addPointerDelta(termInfo_.freqPointer, in.readVarInt64());
    addPointerDelta(termInfo_.proxPointer, in.readVarInt64());
    if (format == LegacyFormat) {
        if (!isIndex && termInfo_.docFreq > legacySkipInterval) {
            termInfo_.skipOffset = in.readVarInt32();
        }
    } else if (termInfo_.docFreq >= skipInterval) {
        termInfo_.skipOffset = in.readVarInt32();
    }
    if (isIndex) {
        addPointerDelta(indexPointer, in.readVarInt64());
    }
    return fieldNumber;
}

Term* SegmentTermEnum::term() {
    if (term_ != nullptr) {
        term_->addRef();
    }
    return term_;
}

Term* SegmentTermEnum::term(bool own) {
    return own ? term() : term_;
}

void SegmentTermEnum::rememberTerm() {
    if (owner != nullptr && term_ != nullptr && position >= 0) {
        owner->remember(term_, &termInfo_);
    }
}

int64_t SegmentTermEnum::getFilePointer() const {
    return input->position();
}

int64_t SegmentTermEnum::getFileLength() const {
    return input->length();
}

void SegmentTermEnum::close() {
    if (input != nullptr) {
        input->close();
    }
}

void SegmentTermEnum::scanTo(const Term* target) {
    if (term_ == nullptr || target->compareTo(term_) <= 0) {
        return;
    }
    const TCHAR* targetField = target->field();
    const TCHAR* targetText = target->text();
    const int32_t targetLength = target->textLength();
    int32_t lastField = -1;
    const TCHAR* entryField = nullptr;
    int32_t byField = 0;  // target's field against the entry's
    // Code units the entry's text shares with the target's, whatever its field. An entry
    // sharing more than that with the one before has the same first difference from the
    // target, so only the others compare text.
    int32_t common = commonPrefix(targetText, targetLength, textBuffer, textBufferLength, 0);
    while (true) {
        if (position >= termCount - 1) {
            // Past the last entry: next() ends the walk as it always does.
            next();
            return;
        }
        ++position;
        const int32_t fieldNumber = readEntry();
        if (prefixLength <= common) {
            common =
                commonPrefix(targetText, targetLength, textBuffer, textBufferLength, prefixLength);
        }
        if (fieldNumber != lastField) {
            lastField = fieldNumber;
            entryField = fieldInfos->nameAt(fieldNumber);
            byField = entryField == targetField
                          ? 0
                          : Term::compareTexts(
                                targetField, static_cast<int32_t>(util::textLength(targetField)),
                                entryField, static_cast<int32_t>(util::textLength(entryField)));
        }
        if (byField < 0 || (byField == 0 && compareAfter(targetText, targetLength, textBuffer,
                                                         textBufferLength, common) <= 0)) {
            break;
        }
    }
    // Stands on the first entry >= target: only it becomes a term object.
    if (term_ == nullptr || term_->getRefCount() > 1) {
        releaseRef(term_);
        term_ = new Term();
    }
    term_->set(entryField, textBuffer, textBufferLength, false);
    // Every entry passed over sorts before the target: it stands for them as the previous
    // term, so that the next lookup of a later term scans on.
    if (prevTerm == nullptr || prevTerm->getRefCount() > 1) {
        releaseRef(prevTerm);
        prevTerm = new Term();
    }
    // The target's field name is kept only through the intern table when this segment has
    // no such field (the entry's own name is the same text otherwise, and lives as long).
    prevTerm->set(byField == 0 ? entryField : targetField, targetText, targetLength, byField != 0);
}

void SegmentTermEnum::seekEntry(int64_t pointer, int64_t position_, const TCHAR* field,
                                const TCHAR* text, int32_t length, const TermInfo* ti) {
    input->seek(pointer);
    if (bufferedInput != nullptr) {
        // A lookup scans on from here through half a block of entries on average: ask for
        // their bytes at once rather than one cache line after another.
        int32_t available = 0;
        const uint8_t* bytes = bufferedInput->bufferedBytes(&available);
        for (int32_t at = 0; at < available && at < ScanAheadBytes; at += 64) {
            __builtin_prefetch(bytes + at);
        }
    }
    position = position_;
    if (term_ == nullptr || term_->getRefCount() > 1) {
        releaseRef(term_);
        term_ = new Term();
    }
    term_->set(field, text, length, false);
    releaseRef(prevTerm);
    termInfo_.set(ti);
    if (textBuffer == nullptr || length >= textBufferCapacity) {
        growBuffer(length, false);
    }
    std::memcpy(textBuffer, text, static_cast<size_t>(length) * sizeof(TCHAR));
    textBuffer[length] = 0;
    textBufferLength = length;
}

SegmentTermEnum* SegmentTermEnum::clone() const {
    SegmentTermEnum* copy = new SegmentTermEnum();
    try {
        copy->input = input->clone();
        copy->bufferedInput = dynamic_cast<store::BufferedIndexInput*>(copy->input);
        copy->isClone = true;
    } catch (...) {
        delete copy;
        throw;
    }
    copy->fieldInfos = fieldInfos;
    copy->owner = owner;
    copy->format = format;
    copy->termCount = termCount;
    copy->position = position;
    if (term_ != nullptr) {
        copy->term_ = new Term();
        copy->term_->set(term_->field(), term_->text(), term_->textLength(), false);
    }
    if (prevTerm != nullptr) {
        copy->prevTerm = new Term();
        copy->prevTerm->set(prevTerm->field(), prevTerm->text(), prevTerm->textLength(), false);
    }
    copy->termInfo_.set(&termInfo_);
    if (textBuffer != nullptr) {
        copy->textBuffer = new TCHAR[static_cast<size_t>(textBufferCapacity) + 1];
        std::memcpy(copy->textBuffer, textBuffer,
                    static_cast<size_t>(textBufferLength + 1) * sizeof(TCHAR));
        copy->textBufferCapacity = textBufferCapacity;
        copy->textBufferLength = textBufferLength;
    }
    copy->isIndex = isIndex;
    copy->indexPointer = indexPointer;
    copy->indexInterval = indexInterval;
    copy->skipInterval = skipInterval;
    copy->legacySkipInterval = legacySkipInterval;
    return copy;
}

}  // namespace index
}  // namespace vornix
