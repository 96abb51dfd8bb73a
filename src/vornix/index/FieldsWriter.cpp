// Writes the stored fields of a segment's documents.
#include "vornix/index/FieldsWriter.h"

#include <vector>

#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/store/Directory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamBase.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Bytes asked of a binary value's stream at a time.
constexpr int32_t StreamChunk = 65536;

}  // namespace

// Copies each chunk into `bytes` before asking for the next one, because `start` points at memory
// the stream provides, not at a buffer of this function.
std::vector<uint8_t> FieldsWriter::readStream(jstreams::StreamBase<char>* stream) {
    std::vector<uint8_t> bytes;
    const char* start = nullptr;
    for (;;) {
        int32_t got = stream->read(start, 1, StreamChunk);
        // A result below -1 is a failure, while 0 and -1 both end the value. This test has to come
        // first: the next one alone would take a failure for the end and return a shortened value.
        if (got < -1) {
            throw KavrelError(ErrorIo, stream->getError());
        }
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(start),
                     reinterpret_cast<const uint8_t*>(start) + got);
        // Tested after each chunk, so an endless stream is stopped soon after it passes the limit.
        // The limit is the largest int32_t, which lets addDocument pass the size on as an int32_t
        // count.
        if (bytes.size() > 2147483647u) {
            throw KavrelError(ErrorIllegalArgument, "binary field value is too long");
        }
    }
    return bytes;
}

FieldsWriter::FieldsWriter(store::Directory* directory, const std::u16string& segment,
                           FieldInfos* fieldInfos_)
    : fieldInfos(fieldInfos_), fieldsStream(nullptr), indexStream(nullptr) {
    fieldsStream = directory->createOutput(segment + u".fdt");
    try {
        indexStream = directory->createOutput(segment + u".fdx");
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the first output must be
        // released here.
        discardStream(fieldsStream);
        throw;
    }
}

// A destructor cannot report a failure to its caller, so whoever must know that both files were
// completed has to call close() first.
FieldsWriter::~FieldsWriter() {
    discardStream(fieldsStream);
    discardStream(indexStream);
}

// Each property sets its own bit: a field both tokenized and binary gives 0x01 | 0x02 = 0x03.
uint8_t FieldsWriter::recordBits(const document::Field* field) {
    uint8_t bits = 0;
    bits |= field->isTokenized() ? FieldIsTokenized : 0;
    bits |= field->isBinary() ? FieldIsBinary : 0;
    bits |= field->isCompressed() ? FieldIsCompressed : 0;
    return bits;
}

// Resets all of `value` first, because addDocument passes the same object for each field and a
// text or byte value of the previous one must not remain.
void FieldsWriter::takeValue(document::Field* field, StoredValue& value) {
    value.bits = recordBits(field);
    value.binary = false;
    value.text = nullptr;
    value.textLength = 0;
    value.bytes.clear();
    if (field->isCompressed()) {
        throw KavrelError(ErrorRuntime,
                          "Kavrel does not directly support compressed fields. Write a "
                          "compressed byte array instead");
    }
    // The first kind that applies wins: binary, then string, then reader. A field with both a
    // string and a reader is stored from its string.
    if (field->isBinary()) {
        value.binary = true;
        value.bytes = readStream(field->streamValue());
    } else if (field->stringValue() != nullptr) {
        value.text = field->stringValue();
        value.textLength = static_cast<int32_t>(util::textLength(value.text));
    } else if (field->readerValue() != nullptr) {
        // The field keeps the text, so the inverter reads the same text afterwards.
        value.text = field->readReaderText();
        value.textLength = field->readerTextLength();
    } else {
        throw KavrelError(ErrorRuntime, "No values are set for the field");
    }
}

// Walks the list twice, since the count stands before the fields in the entry. Both passes must
// select fields by the same isStored test: with three fields of which two are stored, the entry
// starts with 2 and exactly two records must follow.
void FieldsWriter::addDocument(document::Document* document) {
    int32_t storedCount = 0;
    for (auto* node = document->fieldList(); node != nullptr; node = node->next) {
        if (node->field->isStored()) {
            ++storedCount;
        }
    }
    startDocument(storedCount);

    StoredValue value;
    for (auto* node = document->fieldList(); node != nullptr; node = node->next) {
        document::Field* field = node->field;
        if (!field->isStored()) {
            continue;
        }
        // The number and bits go first: a refused value leaves them in the entry.
        writeHead(fieldInfos->numberOf(field->name()), recordBits(field));
        takeValue(field, value);
        if (value.binary) {
            writeBinaryValue(value.bytes.data(), static_cast<int32_t>(value.bytes.size()));
        } else {
            fieldsStream->writeString(value.text, value.textLength);
        }
    }
}

// The position is taken before anything of the entry is written, so it points at the count. Index
// entries are 8 bytes each, so document 3 is found through byte 24 of ".fdx".
void FieldsWriter::startDocument(int32_t storedCount) {
    indexStream->writeInt64(fieldsStream->position());
    fieldsStream->writeVarInt32(storedCount);
}

void FieldsWriter::writeHead(int32_t number, uint8_t bits) {
    fieldsStream->writeVarInt32(number);
    fieldsStream->writeByte(bits);
}

// An empty value is just the length 0; `bytes` is not touched then and may be null.
void FieldsWriter::writeBinaryValue(const uint8_t* bytes, int32_t count) {
    fieldsStream->writeVarInt32(count);
    if (count > 0) {
        fieldsStream->writeBytes(bytes, count);
    }
}

// The bits are written as given. They must not include FieldIsBinary, which announces a length and
// bytes where this method writes a string.
void FieldsWriter::addField(int32_t number, uint8_t bits, const TCHAR* text, int32_t length) {
    writeHead(number, bits);
    fieldsStream->writeString(text, length);
}

// FieldIsBinary must already be set in `bits`; it is not added here.
void FieldsWriter::addBinaryField(int32_t number, uint8_t bits, const uint8_t* bytes,
                                  int32_t count) {
    writeHead(number, bits);
    writeBinaryValue(bytes, count);
}

void FieldsWriter::close() {
    StreamCloser closer;
    closer.close(fieldsStream);
    closer.close(indexStream);
    // Throws what the two close calls held back, so leaving it out would hide a failed close.
    closer.finish();
}

}  // namespace index
}  // namespace vornix
