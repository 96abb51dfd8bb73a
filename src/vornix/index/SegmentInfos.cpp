// The segment catalogue and the list of files left to delete.
#include "vornix/index/SegmentInfos.h"

#include <cstdint>
#include <cstdio>

#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/Directory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

constexpr int32_t CurrentFormat = -1;
// Names in both files are read into buffers of this many code units, terminator included.
constexpr int32_t NameBufferCapacity = 260;

const char16_t* const SegmentsName = u"segments";
const char16_t* const SegmentsNewName = u"segments.new";
const char16_t* const DeletableName = u"deletable";
const char16_t* const DeletableNewName = u"deleteable.new";

[[noreturn]] void throwUnknownFormat(int32_t format) {
    char message[64];
    std::snprintf(message, sizeof(message), "Unknown format version: %d", format);
    throw KavrelError(ErrorRuntime, message);
}

// A name read from a catalogue file must be a plain file name of the index directory, so a
// damaged or forged file cannot make the index open or delete files elsewhere.
void checkReadName(const std::u16string& name) {
    try {
        store::Directory::checkFileName(name);
    } catch (const KavrelError& e) {
        throw KavrelError(ErrorIo, e.wideMessage());
    }
}

}  // namespace

SegmentInfos::SegmentInfos(bool ownsInfos_)
    : counter(0), version_(util::nowMillis()), ownsInfos(ownsInfos_) {}

SegmentInfos::~SegmentInfos() {
    if (ownsInfos) {
        for (SegmentInfo* info : infos) {
            releaseRef(info);
        }
    }
}

SegmentInfo* SegmentInfos::info(int32_t i) const {
    if (i < 0 || i >= size()) {
        return nullptr;
    }
    return infos[static_cast<size_t>(i)];
}

void SegmentInfos::add(SegmentInfo* info) {
    try {
        infos.push_back(info);
    } catch (...) {
        // The reference was handed over, also when the list cannot grow.
        if (ownsInfos) {
            releaseRef(info);
        }
        throw;
    }
}

void SegmentInfos::removeFrom(int32_t i) {
    if (i < 0) {
        i = 0;
    }
    while (size() > i) {
        SegmentInfo* last = infos.back();
        infos.pop_back();
        releaseRef(last);
    }
}

// "segments": format Int32 (-1), version Int64, counter Int32, count Int32, then count times
// name String and docCount Int32. The older layout starts with the counter (>= 0) and may
// end with the version.
void SegmentInfos::read(store::Directory* directory) {
    store::IndexInput* input = directory->open(SegmentsName);
    const int32_t sizeBefore = size();
    try {
        int32_t format = input->readInt32();
        if (format < 0) {
            if (format < CurrentFormat) {
                throwUnknownFormat(format);
            }
            version_ = input->readInt64();
            counter = input->readInt32();
        } else {
            counter = format;
        }
        int32_t count = input->readInt32();
        // An entry takes five bytes at least: an empty name and its document count.
        checkCountFits(input, count, 5, "segments file is damaged");
        TCHAR buffer[NameBufferCapacity];
        for (int32_t i = 0; i < count; ++i) {
            int32_t length = input->readString(buffer, NameBufferCapacity);
            std::u16string name;
            name.reserve(static_cast<size_t>(length));
            for (int32_t k = 0; k < length; ++k) {
                // Segment names are Latin-1 text.
                name.push_back(static_cast<char16_t>(buffer[k] & 0xFF));
            }
            checkReadName(name);
            int32_t docCount = input->readInt32();
            infos.push_back(new SegmentInfo(name, docCount, directory));
        }
        if (format >= 0) {
            version_ = input->position() < input->length() ? input->readInt64() : util::nowMillis();
        }
        input->close();
    } catch (...) {
        // A catalogue that could not be read whole gains no entries.
        removeFrom(sizeBefore);
        discardStream(input);
        throw;
    }
    releaseRef(input);
}

void SegmentInfos::write(store::Directory* directory) {
    store::IndexOutput* output = directory->createOutput(SegmentsNewName);
    try {
        output->writeInt32(CurrentFormat);
        output->writeInt64(++version_);
        output->writeInt32(counter);
        output->writeInt32(size());
        for (SegmentInfo* info : infos) {
            output->writeString(info->name.data(), static_cast<int32_t>(info->name.size()));
            output->writeInt32(info->docCount);
        }
        // The catalogue must be on stable storage before the rename makes it current.
        output->sync();
        output->close();
    } catch (...) {
        discardStream(output);
        throw;
    }
    releaseRef(output);
    directory->renameFile(SegmentsNewName, SegmentsName);
    directory->syncDirectory();
}

int64_t SegmentInfos::readCurrentVersion(store::Directory* directory) {
    store::IndexInput* input = directory->open(SegmentsName);
    int32_t format = 0;
    int64_t version = 0;
    try {
        format = input->readInt32();
        if (format < CurrentFormat) {
            throwUnknownFormat(format);
        }
        if (format < 0) {
            version = input->readInt64();
        }
        input->close();
    } catch (...) {
        discardStream(input);
        throw;
    }
    releaseRef(input);
    if (format < 0) {
        return version;
    }
    SegmentInfos older;
    older.read(directory);
    return older.version();
}

// "deletable": count Int32, then count times name String.
std::vector<std::u16string> SegmentInfos::readDeletable(store::Directory* directory) {
    std::vector<std::u16string> names;
    if (!directory->fileExists(DeletableName)) {
        return names;
    }
    store::IndexInput* input = directory->open(DeletableName);
    try {
        int32_t count = input->readInt32();
        // A name takes one byte at least.
        checkCountFits(input, count, 1, "deletable file is damaged");
        TCHAR buffer[NameBufferCapacity];
        for (int32_t i = 0; i < count; ++i) {
            int32_t length = input->readString(buffer, NameBufferCapacity);
            std::u16string name(buffer, static_cast<size_t>(length));
            checkReadName(name);
            names.push_back(std::move(name));
        }
        input->close();
    } catch (...) {
        discardStream(input);
        throw;
    }
    releaseRef(input);
    return names;
}

void SegmentInfos::writeDeletable(store::Directory* directory,
                                  const std::vector<std::u16string>& names) {
    store::IndexOutput* output = directory->createOutput(DeletableNewName);
    try {
        output->writeInt32(static_cast<int32_t>(names.size()));
        for (const std::u16string& name : names) {
            output->writeString(name.data(), static_cast<int32_t>(name.size()));
        }
        output->close();
    } catch (...) {
        discardStream(output);
        throw;
    }
    releaseRef(output);
    directory->renameFile(DeletableNewName, DeletableName);
}

std::u16string SegmentInfos::segmentName(int32_t counter) {
    TCHAR digits[72];
    util::integerToText(counter, digits, 36);
    return u"_" + std::u16string(digits);
}

int32_t SegmentInfos::segmentNumber(const std::u16string& name) {
    if (name.size() < 2 || name.size() > 8 || name[0] != u'_') {
        return -1;
    }
    int64_t number = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        const char16_t c = name[i];
        int32_t digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'z') {
            digit = c - u'a' + 10;
        }
        if (digit < 0) {
            return -1;
        }
        number = number * 36 + digit;
    }
    return number < INT32_MAX ? static_cast<int32_t>(number) : -1;
}

void SegmentInfos::raiseCounterPastListedSegments() {
    for (int32_t i = 0; i < size(); ++i) {
        const int32_t number = segmentNumber(info(i)->name);
        if (number >= counter) {
            counter = number + 1;
        }
    }
}

}  // namespace index
}  // namespace vornix
