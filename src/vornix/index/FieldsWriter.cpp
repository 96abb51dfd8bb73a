// Writes the stored fields of a segment's documents.
#include "vornix/index/FieldsWriter.h"

#include <vector>

#include "vornix/document/Document.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/StreamCloser.h"
#include "vornix/store/Directory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace index {

namespace {

// Bytes asked of a binary value's stream at a time.
constexpr int32_t StreamChunk = 65536;

}  // namespace

std::vector<uint8_t> FieldsWriter::readStream(jstreams::StreamBase<char>* stream) {
    std::vector<uint8_t> bytes;
    const char* start = nullptr;
    for (;;) {
        int32_t got = stream->read(start, 1, StreamChunk);
        if (got < -1) {
            throw KavrelError(ErrorIo, stream->getError());
        }
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(start),
                     reinterpret_cast<const uint8_t*>(start) + got);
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
        discardStream(fieldsStream);
        throw;
    }
}

FieldsWriter::~FieldsWriter() {
    discardStream(fieldsStream);
    discardStream(indexStream);
}

void FieldsWriter::addDocument(document::Document* document) {
    indexStream->writeInt64(fieldsStream->position());

    int32_t storedCount = 0;
    for (auto* node = document->fieldList(); node != nullptr; node = node->next) {
        if (node->field->isStored()) {
            ++storedCount;
        }
    }
    fieldsStream->writeVarInt32(storedCount);

    for (auto* node = document->fieldList(); node != nullptr; node = node->next) {
        document::Field* field = node->field;
        if (!field->isStored()) {
            continue;
        }
        fieldsStream->writeVarInt32(fieldInfos->numberOf(field->name()));
        uint8_t bits = 0;
        bits |= field->isTokenized() ? FieldIsTokenized : 0;
        bits |= field->isBinary() ? FieldIsBinary : 0;
        bits |= field->isCompressed() ? FieldIsCompressed : 0;
        fieldsStream->writeByte(bits);

        if (field->isCompressed()) {
            throw KavrelError(ErrorRuntime,
                              "Kavrel does not directly support compressed fields. Write a "
                              "compressed byte array instead");
        }
        if (field->isBinary()) {
            std::vector<uint8_t> bytes = readStream(field->streamValue());
            fieldsStream->writeVarInt32(static_cast<int32_t>(bytes.size()));
            if (!bytes.empty()) {
                fieldsStream->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            }
        } else if (field->stringValue() != nullptr) {
            const TCHAR* value = field->stringValue();
            fieldsStream->writeString(value, static_cast<int32_t>(util::textLength(value)));
        } else if (field->readerValue() != nullptr) {
            // The field keeps the text, so the inverter reads the same text afterwards.
            const TCHAR* text = field->readReaderText();
            fieldsStream->writeString(text, field->readerTextLength());
        } else {
            throw KavrelError(ErrorRuntime, "No values are set for the field");
        }
    }
}

void FieldsWriter::close() {
    StreamCloser closer;
    closer.close(fieldsStream);
    closer.close(indexStream);
    closer.finish();
}

}  // namespace index
}  // namespace vornix
