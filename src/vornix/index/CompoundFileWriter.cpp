// Packing files into a compound file.
//
// Compound file layout:
//   entryCount   VarInt32
//   entryCount times:
//     dataOffset Int64   written as 0 first, filled in once the data is copied
//     fileName   String
//   data         Bytes   the files back to back, in table order
#include "vornix/index/CompoundFileWriter.h"

#include <algorithm>

#include "vornix/index/FileHelpers.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

constexpr int32_t CopyBufferSize = 65536;
// Copy buffers (4 MiB) between the times the output is asked to start its sync.
constexpr int64_t ChunksPerSyncStart = 64;

}  // namespace

CompoundFileWriter::CompoundFileWriter(store::Directory* directory_, const std::u16string& name)
    : merged(false), fileName(name), directory(directory_) {
    if (directory == nullptr) {
        throw KavrelError(ErrorNullArgument, "directory cannot be null");
    }
    if (name.empty()) {
        throw KavrelError(ErrorNullArgument, "name cannot be null");
    }
}

CompoundFileWriter::~CompoundFileWriter() = default;

void CompoundFileWriter::addFile(const std::u16string& file) {
    if (merged) {
        throw KavrelError(ErrorIo, "Can't add extensions after merge has been called");
    }
    if (file.empty()) {
        throw KavrelError(ErrorNullArgument, "file cannot be null");
    }
    if (!ids.insert(file).second) {
        throwWithName(ErrorIo, u"File ", file, u" already added");
    }
    entries.push_back(WriterFileEntry{file, 0, 0});
}

void CompoundFileWriter::close() {
    if (merged) {
        throw KavrelError(ErrorIo, "Merge already performed");
    }
    if (entries.empty()) {
        throw KavrelError(ErrorIo, "No entries to merge have been defined");
    }
    merged = true;

    store::IndexOutput* output = directory->createOutput(fileName);
    try {
        output->writeVarInt32(static_cast<int32_t>(entries.size()));
        for (WriterFileEntry& entry : entries) {
            entry.directoryOffset = output->position();
            output->writeInt64(0);
            output->writeString(entry.file.c_str(), static_cast<int32_t>(entry.file.size()));
        }
        uint8_t buffer[CopyBufferSize];
        for (WriterFileEntry& entry : entries) {
            entry.dataOffset = output->position();
            copyFile(entry, output, buffer);
        }
        for (const WriterFileEntry& entry : entries) {
            output->seek(entry.directoryOffset);
            output->writeInt64(entry.dataOffset);
        }
        output->close();
    } catch (...) {
        discardStream(output);
        throw;
    }
    releaseRef(output);
}

void CompoundFileWriter::copyFile(WriterFileEntry& entry, store::IndexOutput* output,
                                  uint8_t* buffer) {
    int64_t start = output->position();
    // Read through a buffer rather than mapped: each file is read once, in order, and a
    // mapping of every packed file would count in the process's memory until it closes.
    store::IndexInput* input = directory->open(entry.file, CopyBufferSize);
    try {
        int64_t fileLength = input->length();
        int64_t remaining = fileLength;
        for (int64_t chunks = 1; remaining > 0; ++chunks) {
            int32_t n = static_cast<int32_t>(std::min<int64_t>(CopyBufferSize, remaining));
            input->readBytes(buffer, n);
            output->writeBytes(buffer, n);
            remaining -= n;
            if (chunks % ChunksPerSyncStart == 0) {
                // The compound file is forced to stable storage once written: the writing
                // starts as it is made.
                output->startSync();
            }
        }
        int64_t copied = output->position() - start;
        if (copied != fileLength) {
            std::string message =
                "Difference in the output file offsets " + std::to_string(copied) +
                " does not match the original file length " + std::to_string(fileLength);
            throw KavrelError(ErrorIo, message.c_str());
        }
        input->close();
    } catch (...) {
        discardStream(input);
        throw;
    }
    releaseRef(input);
}

}  // namespace index
}  // namespace vornix
