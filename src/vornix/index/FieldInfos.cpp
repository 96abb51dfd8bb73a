// The field table of a segment.
#include "vornix/index/FieldInfos.h"

#include <cstring>

#include "vornix/document/Document.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/Directory.h"
#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Builds, merges, saves and reloads the numbered field table of a segment. The entries sit in a
// vector indexed by field number, and a hash map keyed by each entry's own interned name points at
// the same objects; addInternal fills both together for every new entry. Additions look the name
// up first, then either merge flags into the entry found or append one. Saving writes the entries
// in number order with their flags packed into a byte, and the reading constructor appends them in
// that order, so numbers survive the round trip without being stored.
constexpr uint8_t IsIndexedBit = 0x01;
constexpr uint8_t StoreTermVectorBit = 0x02;
constexpr uint8_t StorePositionBit = 0x04;
constexpr uint8_t StoreOffsetBit = 0x08;
constexpr uint8_t OmitNormsBit = 0x10;

const char* const DamagedMessage = "field table is damaged";

}  // namespace

// Interning gives the entry its own hold on the name, so callers may free their buffer afterwards,
// as the reading constructor does.
FieldInfo::FieldInfo(const TCHAR* name_, bool isIndexed_, int32_t number_, bool storeTermVector_,
                     bool storePositionWithTermVector_, bool storeOffsetWithTermVector_,
                     bool omitNorms_)
    : name(util::internText(name_)),
      isIndexed(isIndexed_),
      number(number_),
      storeTermVector(storeTermVector_),
      storeOffsetWithTermVector(storeOffsetWithTermVector_),
      storePositionWithTermVector(storePositionWithTermVector_),
      omitNorms(omitNorms_) {}

FieldInfo::~FieldInfo() {
    // Pairs with the internText in the constructor; the name pointer must not be used once the
    // entry is gone.
    util::uninternText(name);
}

size_t FieldInfos::TextHash::operator()(const TCHAR* text) const {
    // The hash is taken from the characters, so a name in a temporary buffer can find the entry
    // keyed by the interned text.
    return static_cast<uint32_t>(util::hashText(text));
}

FieldInfos::FieldInfos() = default;

// ".fnm": count VarInt32, then count times name String and bits Byte.
FieldInfos::FieldInfos(store::Directory* directory, const std::u16string& name) {
    store::IndexInput* input = directory->open(name);
    try {
        int32_t count = input->readVarInt32();
        // An entry takes two bytes at least: an empty name and its bits.
        checkCountFits(input, count, 2, DamagedMessage);
        for (int32_t i = 0; i < count; ++i) {
            int32_t length = 0;
            TCHAR* fieldName = readCheckedString(input, length, DamagedMessage);
            uint8_t bits;
            try {
                bits = input->readByte();
                // Writers merge equal names into one entry; a second one would leave the
                // first without a name lookup (and its norms without an owner).
                if (infoFor(fieldName) != nullptr) {
                    throw KavrelError(ErrorIo, DamagedMessage);
                }
                // The number comes from the table's size, so the i-th entry read gets number i.
                // Bits 0x13, for example, give an indexed field with a term vector and omitted
                // norms, without positions or offsets; bits above 0x10 are ignored.
                addInternal(fieldName, (bits & IsIndexedBit) != 0, (bits & StoreTermVectorBit) != 0,
                            (bits & StorePositionBit) != 0, (bits & StoreOffsetBit) != 0,
                            (bits & OmitNormsBit) != 0);
            } catch (...) {
                // The name buffer belongs to this loop and is freed on both paths, because the
                // entry holds the interned text instead.
                delete[] fieldName;
                throw;
            }
            delete[] fieldName;
        }
        input->close();
    } catch (...) {
        discardStream(input);
        // A constructor that throws never gets its destructor run, so the entries made so far have
        // to be deleted here.
        for (FieldInfo* info : byNumber) {
            delete info;
        }
        throw;
    }
    releaseRef(input);
}

FieldInfos::~FieldInfos() {
    // The map's keys are the names held by the entries, so it is emptied before those names are
    // given back.
    byName.clear();
    for (FieldInfo* info : byNumber) {
        delete info;
    }
}

void FieldInfos::add(const document::Document* document) {
    // Repeated names merge into one entry: fields title, body, title give title number 0 and body
    // number 1, with the flags of both title fields combined.
    for (auto* node = document->fieldList(); node != nullptr; node = node->next) {
        const document::Field* field = node->field;
        add(field->name(), field->isIndexed(), field->isTermVectorStored(),
            field->isStorePositionWithTermVector(), field->isStoreOffsetWithTermVector(),
            field->getOmitNorms());
    }
}

void FieldInfos::add(const TCHAR* name, bool isIndexed, bool storeTermVector,
                     bool storePositionWithTermVector, bool storeOffsetWithTermVector,
                     bool omitNorms) {
    FieldInfo* info = infoFor(name);
    if (info == nullptr) {
        addInternal(name, isIndexed, storeTermVector, storePositionWithTermVector,
                    storeOffsetWithTermVector, omitNorms);
        return;
    }
    // Flags are only raised; norms stay omitted only while every addition asks for it.
    if (isIndexed) {
        info->isIndexed = true;
    }
    if (storeTermVector) {
        info->storeTermVector = true;
    }
    if (storePositionWithTermVector) {
        info->storePositionWithTermVector = true;
    }
    if (storeOffsetWithTermVector) {
        info->storeOffsetWithTermVector = true;
    }
    // Once false, the flag stays false: true then false clears it, and false then true differs as
    // well and leaves it false. The order of additions therefore does not matter.
    if (info->omitNorms != omitNorms) {
        info->omitNorms = false;
    }
}

void FieldInfos::addAll(const TCHAR** names, bool isIndexed, bool storeTermVector,
                        bool storePositionWithTermVector, bool storeOffsetWithTermVector,
                        bool omitNorms) {
    for (; *names != nullptr; ++names) {
        add(*names, isIndexed, storeTermVector, storePositionWithTermVector,
            storeOffsetWithTermVector, omitNorms);
    }
}

FieldInfo* FieldInfos::addInternal(const TCHAR* name, bool isIndexed, bool storeTermVector,
                                   bool storePositionWithTermVector, bool storeOffsetWithTermVector,
                                   bool omitNorms) {
    // count() is read before the push_back below, so the number equals the index the entry is
    // about to take. infoAt relies on this match.
    FieldInfo* info =
        new FieldInfo(name, isIndexed, count(), storeTermVector, storePositionWithTermVector,
                      storeOffsetWithTermVector, omitNorms);
    byNumber.push_back(info);
    // The key has to be the entry's interned pointer, not the argument, whose buffer may be freed
    // as soon as the caller returns.
    byName[info->name] = info;
    return info;
}

int32_t FieldInfos::numberOf(const TCHAR* name) const {
    FieldInfo* info = infoFor(name);
    return info != nullptr ? info->number : -1;
}

FieldInfo* FieldInfos::infoFor(const TCHAR* name) const {
    auto found = byName.find(name);
    return found != byName.end() ? found->second : nullptr;
}

FieldInfo* FieldInfos::infoAt(int32_t number) const {
    // Numbers can come straight from a file, as in FieldsReader::doc, so one outside the table
    // yields null for the caller to check rather than an out-of-range access.
    if (number < 0 || number >= count()) {
        return nullptr;
    }
    return byNumber[static_cast<size_t>(number)];
}

const TCHAR* FieldInfos::nameAt(int32_t number) const {
    FieldInfo* info = infoAt(number);
    return info != nullptr ? info->name : util::blankString;
}

bool FieldInfos::hasTermVectors() const {
    for (FieldInfo* info : byNumber) {
        if (info->storeTermVector) {
            return true;
        }
    }
    return false;
}

void FieldInfos::fieldNames(int32_t options, std::vector<std::u16string>& result) const {
    for (const FieldInfo* fi : byNumber) {
        const bool tv = fi->storeTermVector;
        const bool pos = fi->storePositionWithTermVector;
        const bool off = fi->storeOffsetWithTermVector;
        bool match = (options & IndexReader::AllFieldNames) != 0;
        if (!match) {
            // The kinds are alternatives, and a field matching several is still appended once. The
            // four vector kinds exclude each other: a field with positions and offsets matches
            // only PositionOffsetVectorFieldNames, not the position or the offset kind.
            match =
                ((options & IndexReader::IndexedFieldNames) != 0 && fi->isIndexed) ||
                ((options & IndexReader::UnindexedFieldNames) != 0 && !fi->isIndexed) ||
                ((options & IndexReader::IndexedWithVectorFieldNames) != 0 && fi->isIndexed &&
                 tv) ||
                ((options & IndexReader::IndexedNoVectorFieldNames) != 0 && fi->isIndexed && !tv) ||
                ((options & IndexReader::PlainVectorFieldNames) != 0 && tv && !pos && !off) ||
                ((options & IndexReader::PositionVectorFieldNames) != 0 && tv && pos && !off) ||
                ((options & IndexReader::OffsetVectorFieldNames) != 0 && tv && off && !pos) ||
                ((options & IndexReader::PositionOffsetVectorFieldNames) != 0 && tv && pos && off);
        }
        if (match) {
            result.emplace_back(fi->name);
        }
    }
}

void FieldInfos::write(store::Directory* directory, const std::u16string& name) const {
    store::IndexOutput* output = directory->createOutput(name);
    try {
        output->writeVarInt32(count());
        for (FieldInfo* info : byNumber) {
            uint8_t bits = 0;
            // Each flag adds its own bit, so an indexed field with a term vector and positions is
            // written as 0x01 + 0x02 + 0x04 = 0x07. The constants must stay as they are for
            // existing files to be read back.
            bits |= info->isIndexed ? IsIndexedBit : 0;
            bits |= info->storeTermVector ? StoreTermVectorBit : 0;
            bits |= info->storePositionWithTermVector ? StorePositionBit : 0;
            bits |= info->storeOffsetWithTermVector ? StoreOffsetBit : 0;
            bits |= info->omitNorms ? OmitNormsBit : 0;
            output->writeString(info->name, static_cast<int32_t>(util::textLength(info->name)));
            output->writeByte(bits);
        }
        // Closing inside the try makes a failure at close count as a failed write: the stream is
        // discarded and the error reaches the caller.
        output->close();
    } catch (...) {
        discardStream(output);
        throw;
    }
    releaseRef(output);
}

}  // namespace index
}  // namespace vornix
