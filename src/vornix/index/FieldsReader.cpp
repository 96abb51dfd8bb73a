// Reads back the stored fields of a segment's documents.
#include "vornix/index/FieldsReader.h"

#include "vornix/document/Document.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsWriter.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/Directory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Rebuilds a document's stored fields from two files: a table of fixed-width offsets, indexed by
// document number, and the data those offsets point into. doc looks up the offset, then walks the
// field records there, using the segment's field table for names and flags. Text values are read
// at once, while binary and compressed ones become streams over a cloned input that are read later
// on demand. The reader's own inputs are moved by each call, but a stream tracks its place within
// its value by itself.
constexpr uint8_t TokenizedBit = FieldsWriter::FieldIsTokenized;
constexpr uint8_t BinaryBit = FieldsWriter::FieldIsBinary;
constexpr uint8_t CompressedBit = FieldsWriter::FieldIsCompressed;

const char* const InvalidMessage = "Field stream is invalid";

// The flag word of a stored (non-binary) field rebuilt from its table entry.
int32_t storedConfig(const FieldInfo* info, uint8_t bits) {
    using document::Field;
    int32_t config = Field::StoreYes;
    // Only the tokenized choice comes from the stored record; the other flags come from the table,
    // which merges them over every field of that name. A value may therefore come back with term
    // vector flags its own document did not ask for.
    if (info->isIndexed) {
        config |= (bits & TokenizedBit) != 0 ? Field::IndexTokenized : Field::IndexUntokenized;
    } else {
        config |= Field::IndexNo;
    }
    if (info->storeTermVector) {
        if (info->storeOffsetWithTermVector && info->storePositionWithTermVector) {
            config |= Field::TermVectorWithOffsets | Field::TermVectorWithPositions;
        } else if (info->storeOffsetWithTermVector) {
            config |= Field::TermVectorWithOffsets;
        } else if (info->storePositionWithTermVector) {
            config |= Field::TermVectorWithPositions;
        } else {
            config |= Field::TermVectorYes;
        }
    } else {
        config |= Field::TermVectorNo;
    }
    return config;
}

}  // namespace

// The input's current place is remembered as the origin, so later positions count from the value's
// first byte. An empty value starts at the end of the stream.
FieldsReader::FieldsStreamHolder::FieldsStreamHolder(store::IndexInput* input_, int32_t length)
    : input(input_), origin(input_->position()) {
    size = length;
    if (length == 0) {
        status = jstreams::Eof;
    }
}

FieldsReader::FieldsStreamHolder::~FieldsStreamHolder() {
    try {
        input->close();
    } catch (const KavrelError&) {
        // Nothing to report to from a destructor.
    }
    releaseRef(input);
}

// A value of known length hands out what it has, at most `max` bytes; asking for more than
// is left gives the rest, as a window over a stream of known length does.
int32_t FieldsReader::FieldsStreamHolder::read(const char*& start, int32_t, int32_t max) {
    if (status == jstreams::Error) {
        return -2;
    }
    int64_t left = size - position;
    if (left <= 0) {
        status = jstreams::Eof;
        return -1;
    }
    // A max of zero or less means no limit, and the minimum is not used. With size 10 and position
    // 4, max 0 or 8 gives 6 bytes and max 4 gives 4.
    int32_t count = (max <= 0 || max > left) ? static_cast<int32_t>(left) : max;
    if (buffer.size() < static_cast<size_t>(count)) {
        buffer.resize(static_cast<size_t>(count));
    }
    try {
        input->readBytes(reinterpret_cast<uint8_t*>(buffer.data()), count);
    } catch (const KavrelError& e) {
        status = jstreams::Error;
        error = e.narrowMessage();
        return -2;
    }
    position += count;
    if (position == size) {
        status = jstreams::Eof;
    }
    // The caller gets a pointer into the holder's buffer, which the next read overwrites or
    // reallocates.
    start = buffer.data();
    return count;
}

int64_t FieldsReader::FieldsStreamHolder::skip(int64_t n) {
    if (status == jstreams::Error) {
        return -2;
    }
    int64_t left = size - position;
    if (left <= 0) {
        status = jstreams::Eof;
        return -1;
    }
    // A negative request skips nothing and a too large one stops at the end: with 6 bytes left, -3
    // gives 0 and 20 gives 6.
    int64_t count = n < left ? (n < 0 ? 0 : n) : left;
    position += count;
    input->seek(origin + position);
    if (position == size) {
        status = jstreams::Eof;
    }
    return count;
}

int64_t FieldsReader::FieldsStreamHolder::reset(int64_t pos) {
    if (status == jstreams::Error) {
        return -2;
    }
    // The target is clamped to the value, so a seek cannot land in a neighbouring field's bytes.
    // Going back also clears the end state, but an earlier read error is permanent.
    position = pos < 0 ? 0 : (pos > size ? size : pos);
    input->seek(origin + position);
    status = position == size ? jstreams::Eof : jstreams::Ok;
    return position;
}

FieldsReader::FieldsReader(store::Directory* directory, const std::u16string& segment,
                           FieldInfos* fieldInfos_)
    : fieldInfos(fieldInfos_), fieldsStream(nullptr), indexStream(nullptr), size_(0) {
    fieldsStream = directory->open(segment + u".fdt");
    try {
        indexStream = directory->open(segment + u".fdx");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the input already opened is
        // let go here.
        discardStream(fieldsStream);
        throw;
    }
    // Each document has one 8-byte offset, so 24 bytes mean 3 documents; the division drops an
    // incomplete last entry.
    int64_t documents = indexStream->length() / 8;
    size_ = documents > 2147483647 ? 2147483647 : static_cast<int32_t>(documents);
}

FieldsReader::~FieldsReader() {
    discardStream(fieldsStream);
    discardStream(indexStream);
}

bool FieldsReader::doc(int32_t n, document::Document* document) {
    if (n < 0 || n >= size_) {
        return false;
    }
    // Widening before the multiplication matters, since n * 8 would overflow 32 bits from n =
    // 268435456 on.
    indexStream->seek(static_cast<int64_t>(n) * 8);
    int64_t position = indexStream->readInt64();
    if (position < 0) {
        throw KavrelError(ErrorIo, InvalidMessage);
    }
    fieldsStream->seek(position);

    int32_t count = fieldsStream->readVarInt32();
    // A stored field takes three bytes at least: number, bits and an empty value.
    checkCountFits(fieldsStream, count, 3, InvalidMessage);
    for (int32_t i = 0; i < count; ++i) {
        int32_t number = fieldsStream->readVarInt32();
        FieldInfo* info = fieldInfos->infoAt(number);
        if (info == nullptr) {
            throw KavrelError(ErrorIo, InvalidMessage);
        }
        uint8_t bits = fieldsStream->readByte();

        if ((bits & (BinaryBit | CompressedBit)) != 0) {
            // Binary values, and compressed ones read back raw, become byte streams over their
            // own clone of ".fdt".
            int32_t length = fieldsStream->readVarInt32();
            checkCountFits(fieldsStream, length, 1, InvalidMessage);
            // The end is worked out before the value is handed over, because the bytes are not
            // read here; the seek below uses it to reach the next field record.
            int64_t valueEnd = fieldsStream->position() + length;
            int32_t config = document::Field::StoreYes;
            // The binary bit wins: a record with both bits set is treated as plain binary and
            // takes no flags from the table.
            bool compressed = (bits & BinaryBit) == 0;
            if (compressed) {
                config = storedConfig(info, bits) | document::Field::StoreCompress;
            }
            FieldsStreamHolder* holder = new FieldsStreamHolder(fieldsStream->clone(), length);
            document::Field* field = new document::Field(info->name, holder, config);
            if (compressed) {
                field->setOmitNorms(info->omitNorms);
            }
            document->add(field);
            fieldsStream->seek(valueEnd);
        } else {
            int32_t length = 0;
            TCHAR* value = readCheckedString(fieldsStream, length, InvalidMessage);
            document::Field* field;
            try {
                field = new document::Field(info->name, value, storedConfig(info, bits));
            } catch (...) {
                delete[] value;
                throw;
            }
            delete[] value;
            field->setOmitNorms(info->omitNorms);
            document->add(field);
        }
    }
    return true;
}

// doc needs both inputs, so it must not be called after this; size() still answers, as the count
// was taken at construction.
void FieldsReader::close() {
    StreamCloser closer;
    closer.close(fieldsStream);
    closer.close(indexStream);
    closer.finish();
}

}  // namespace index
}  // namespace vornix
