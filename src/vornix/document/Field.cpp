// One named field of a document.
#include "vornix/document/Field.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/Reader.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace document {

namespace {

// Code units asked of a reader at a time: a bounded read keeps the reader's buffer small.
constexpr int32_t ReaderChunk = 4096;

// Copies by length and adds the terminator separately. The length is in code units, so the byte
// count for memcpy is scaled by the size of TCHAR.
TCHAR* newText(const std::u16string& text) {
    TCHAR* result = new TCHAR[text.size() + 1];
    std::memcpy(result, text.data(), text.size() * sizeof(TCHAR));
    result[text.size()] = 0;
    return result;
}

}  // namespace

// The text is copied before the private constructor takes it over. A null value is passed on as
// null, which leaves a field that textRoom refuses.
Field::Field(const TCHAR* fieldName, const TCHAR* value, int32_t config_)
    : Field(fieldName, value != nullptr ? util::duplicateText(value) : nullptr, nullptr, nullptr,
            config_) {}

Field::Field(const TCHAR* fieldName, util::Reader* reader, int32_t config_)
    : Field(fieldName, nullptr, reader, nullptr, config_) {}

Field::Field(const TCHAR* fieldName, jstreams::StreamBase<char>* stream, int32_t config_)
    : Field(fieldName, nullptr, nullptr, stream, config_) {}

Field* Field::adoptingText(const TCHAR* fieldName, TCHAR* ownedText, int32_t config_) {
    return new Field(fieldName, ownedText, nullptr, nullptr, config_);
}

Field::Field(const TCHAR* fieldName, TCHAR* ownedText, util::Reader* reader,
             jstreams::StreamBase<char>* stream, int32_t config_)
    : name_(util::internText(fieldName)),
      stringValue_(ownedText),
      textCapacity_(-1),
      readerValue_(reader),
      streamValue_(stream),
      config(0),
      boost(1.0),
      omitNorms(false),
      readerText_(nullptr),
      readerTextLength_(0) {
    // A destructor does not run for an object whose constructor body throws, so a refused flag
    // word must release here what the destructor would have released. The members are already
    // initialised at this point, and deleting the values that are null does nothing.
    try {
        setConfig(config_);
    } catch (...) {
        // No field is made: the name and the value handed over are given back here.
        util::uninternText(name_);
        delete[] stringValue_;
        releaseRef(readerValue_);
        delete streamValue_;
        throw;
    }
}

Field::~Field() {
    util::uninternText(name_);
    delete[] stringValue_;
    releaseRef(readerValue_);
    delete streamValue_;
    delete[] readerText_;
}

TCHAR* Field::textRoom(int32_t units) {
    if (stringValue_ == nullptr) {
        throw KavrelError(ErrorIllegalState, "the field has no text value");
    }
    if (units < 0) {
        throw KavrelError(ErrorIllegalArgument, "a text cannot have a negative length");
    }
    // The capacity is measured on the first call, while the text from construction is still in
    // place: "abc" gives 3, the terminator not counted. Later calls must rely on the stored
    // number, since a shorter text may since have been written into the same room.
    if (textCapacity_ < 0) {
        textCapacity_ = 0;
        while (stringValue_[textCapacity_] != 0) {
            ++textCapacity_;
        }
    }
    if (units > textCapacity_) {
        // Grown by half at least, so that slowly growing texts do not reallocate each time.
        const int64_t grown = std::max<int64_t>(units, int64_t(textCapacity_) * 3 / 2);
        // The growth is computed in 64 bits and capped here, so a large capacity cannot overflow.
        // The cap cannot fall below the request, which is itself an int32_t. With a capacity of 10
        // and a request for 11 units, the new capacity is 15 and 16 units are allocated.
        const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
        // Allocated before the old text is deleted, so a failed allocation leaves the field with
        // its old text and capacity.
        TCHAR* room = new TCHAR[static_cast<size_t>(capacity) + 1];
        delete[] stringValue_;
        stringValue_ = room;
        textCapacity_ = capacity;
    }
    return stringValue_;
}

// Builds the new word in a local, in the order store, index, term vector, because the later checks
// look at bits settled earlier. For example, StoreYes, IndexTokenized and TermVectorWithOffsets (1
// + 32 + 2048) become 2593, as TermVectorYes (512) is added.
void Field::setConfig(int32_t requested) {
    int32_t f;
    // Storing is decided by the store bits alone; compression implies storing.
    if ((requested & (StoreYes | StoreCompress)) != 0) {
        f = StoreYes;
        if ((requested & StoreCompress) != 0) {
            f |= StoreCompress;
        }
    } else {
        f = StoreNo;
    }

    // IndexNo wins over the other index bits, so the tokenized and untokenized check applies just
    // when it is absent.
    if ((requested & IndexNo) != 0) {
        f |= IndexNo;
    } else {
        if ((requested & IndexTokenized) != 0 && (requested & IndexUntokenized) != 0) {
            throw KavrelError(ErrorIllegalArgument,
                              "it doesn't make sense to have an untokenised and tokenised field");
        }
        int32_t indexBits = requested & (IndexNoNorms | IndexTokenized | IndexUntokenized);
        f |= indexBits;
        // Asking for no index bit counts as IndexNo. StoreYes alone therefore ends as 1 + 16 + 256
        // = 273, with TermVectorNo filled in the same way below.
        if (indexBits == 0) {
            f |= IndexNo;
        }
    }
    // Tests the computed word rather than the request, so defaults count too: a request of 0 has
    // become StoreNo and IndexNo by now and is refused.
    if ((f & IndexNo) != 0 && (f & StoreNo) != 0) {
        throw KavrelError(ErrorIllegalArgument,
                          "it doesn't make sense to have a field that is neither indexed nor "
                          "stored");
    }

    // TermVectorNo overrides the other term vector bits, and so also avoids the check for an
    // unindexed field.
    if ((requested & TermVectorNo) != 0) {
        f |= TermVectorNo;
    } else if ((requested & (TermVectorYes | TermVectorWithPositions | TermVectorWithOffsets)) !=
               0) {
        // Positions or offsets imply a term vector: the detail bits are copied here and
        // TermVectorYes is added once the field is known to be indexed.
        f |= requested & (TermVectorWithPositions | TermVectorWithOffsets);
        if ((f & IndexNo) != 0) {
            throw KavrelError(ErrorIllegalArgument,
                              "cannot store a term vector for fields that are not indexed.");
        }
        f |= TermVectorYes;
    } else {
        f |= TermVectorNo;
    }
    config = f;
}

const TCHAR* Field::readReaderText() {
    if (readerValue_ == nullptr) {
        return nullptr;
    }
    // A reader with no text still leaves a non-null buffer holding just the terminator, so an
    // empty result also counts as read and is not asked for again.
    if (readerText_ != nullptr) {
        return readerText_;
    }
    std::u16string text;
    const TCHAR* start = nullptr;
    for (;;) {
        // Asks for at least one unit and at most a chunk, and `start` is set to where the units
        // lie. A result below -1 is a failure, while -1 or 0 ends the text.
        int32_t got = readerValue_->read(start, 1, ReaderChunk);
        if (got < -1) {
            throw KavrelError(ErrorIo, readerValue_->getStream()->getError());
        }
        if (got <= 0) {
            break;
        }
        text.append(start, static_cast<size_t>(got));
    }
    readerText_ = newText(text);
    readerTextLength_ = static_cast<int32_t>(text.size());
    return readerText_;
}

TCHAR* Field::toString() const {
    std::u16string text;
    // Puts a comma before each word except the first, so the flags need no trailing separator
    // removed.
    auto word = [&text](const char16_t* w) {
        if (!text.empty()) {
            text += u',';
        }
        text += w;
    };
    if (isStored()) {
        word(u"stored");
    }
    if (isIndexed()) {
        word(u"indexed");
    }
    if (isTokenized()) {
        word(u"tokenized");
    }
    if (isTermVectorStored()) {
        word(u"termVector");
    }
    if (isStoreOffsetWithTermVector()) {
        word(u"termVectorOffsets");
    }
    if (isStorePositionWithTermVector()) {
        word(u"termVectorPosition");
    }
    if (isBinary()) {
        word(u"binary");
    }
    if (omitNorms) {
        text += u",omitNorms";
    }
    text += u'<';
    text += name_;
    text += u':';
    // A reader or stream is shown by a fixed word instead of its content, so printing a field does
    // not consume its value.
    if (stringValue_ != nullptr) {
        text += stringValue_;
    } else if (readerValue_ != nullptr) {
        text += u"Reader";
    } else if (streamValue_ != nullptr) {
        text += u"Stream";
    } else {
        text += u"NULL";
    }
    text += u'>';
    return newText(text);
}

}  // namespace document
}  // namespace vornix
