// Checking one segment: the compound table, the field table, stored fields, norms and
// deletions. The dictionary and postings, and the term vectors, are in their own files.
//
// Compound file (segment + ".cfs"):
//   entryCount   VarInt32
//   entryCount times:
//     dataOffset Int64    where the packed file begins
//     fileName   String
//   data         Bytes    the packed files back to back, in table order
// Field table (".fnm"):
//   count        VarInt32
//   count times: name String, bits Byte (0x01 indexed, 0x02 vector, 0x04 vector positions,
//                0x08 vector offsets, 0x10 no norms)
// Stored fields index (".fdx"): per document an Int64, where its entry begins in ".fdt".
// Stored fields (".fdt"), per document:
//   count        VarInt32
//   count times: field number VarInt32, bits Byte (0x01 tokenized, 0x02 binary,
//                0x04 compressed), value: String, or VarInt32 length + Bytes when binary
//                or compressed
// Norms (".f" + field number, or ".s" + field number beside a compound file): one Byte
// per document.
// Deletions (".del"): size Int32 (bits), count Int32 (set bits), (size >> 3) + 1 bytes.
#include "vornix/index/SegmentChecker.h"

#include <algorithm>
#include <set>

#include "vornix/index/CompoundFileReader.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

using store::IndexInput;

namespace {

const char* const Damaged = "damaged";

// Flag bits of a ".fnm" entry. The numeric values overlap with those of the stored field bits
// below, so a mask may only be applied to the byte it belongs to: 0x02 is a vector in the field
// table but a binary value in ".fdt".
constexpr uint8_t IndexedBit = 0x01;
constexpr uint8_t VectorBit = 0x02;
constexpr uint8_t VectorPositionsBit = 0x04;
constexpr uint8_t VectorOffsetsBit = 0x08;
constexpr uint8_t NoNormsBit = 0x10;
// The five field bits together (0x01 + 0x02 + 0x04 + 0x08 + 0x10); a new flag has to be added here
// too, or readFieldTable reports each field that carries it.
constexpr uint8_t KnownFieldBits = 0x1F;
constexpr uint8_t KnownStoredBits = 0x07;
constexpr uint8_t BinaryBit = 0x02;
constexpr uint8_t CompressedBit = 0x04;

// The files a segment has in any case (packed or loose).
const char16_t* const RequiredExtensions[] = {u".fnm", u".fdx", u".fdt", u".tis",
                                              u".tii", u".frq", u".prx"};
// Unlike the required files, these may be absent without a fault from run(); the list only keeps
// checkUnusedFiles from warning about them.
const char16_t* const VectorExtensions[] = {u".tvx", u".tvd", u".tvf"};

std::string describe(const KavrelError& e) {
    return std::string(e.narrowMessage());
}

// Whether `name` is `segment` + `letter` + a field number in decimal; the number goes to
// `number`.
bool isNormsName(const std::u16string& name, const std::u16string& segment, char16_t letter,
                 int32_t& number) {
    // The shortest match is the segment name, a dot, the letter and one digit, hence the 3. The
    // size is tested first, so the two indexed reads after it stay inside the name.
    if (name.size() < segment.size() + 3 || name.compare(0, segment.size(), segment) != 0 ||
        name[segment.size()] != u'.' || name[segment.size() + 1] != letter) {
        return false;
    }
    int64_t value = 0;
    for (size_t i = segment.size() + 2; i < name.size(); ++i) {
        // The bound is tested before the next digit is added: a value of at most 100000000 grows
        // to at most 1000000009, which still fits the int32_t it is cast to. A longer number makes
        // the name no norms name.
        if (name[i] < u'0' || name[i] > u'9' || value > 100000000) {
            return false;
        }
        value = value * 10 + (name[i] - u'0');
    }
    number = static_cast<int32_t>(value);
    return true;
}

}  // namespace

int64_t CheckedFile::length() const {
    // A CheckedFile made only to name a file in a fault has no input; its length counts as 0.
    return input != nullptr ? input->length() : 0;
}

SegmentFiles::~SegmentFiles() {
    for (auto& entry : files) {
        discardStream(entry.second.input);
    }
    discardStream(compound.input);
}

void CheckLog::add(bool isWarning, const std::u16string& segment, const CheckedFile& file,
                   int64_t offset, std::string message, int32_t document,
                   const std::u16string& field, const std::u16string& term) {
    // While silenced, nothing is recorded, counted against a file's limit or thrown.
    if (silenced) {
        return;
    }
    // The limit is kept per file name and concerns faults only; the test on isWarning comes first,
    // so a warning neither uses up the limit nor is dropped by it. With faultsPerFile at 3, a
    // file's fourth fault and those after it only raise unlistedFaults.
    if (!isWarning && ++listedPerFile[file.name] > faultsPerFile) {
        report.unlistedFaults++;
        if (stopAtFirstFault) {
            throw CheckStopped();
        }
        return;
    }
    IndexFault fault;
    fault.isWarning = isWarning;
    fault.segment = segment;
    fault.file = file.name;
    fault.compoundFile = file.compoundFile;
    fault.offset = offset;
    // A place in a packed file is also given as a place in the compound file: offset 20 in a file
    // that begins at 4096 becomes 4116. An offset of -1 means the fault has no single place, and
    // then no compound offset is set.
    if (offset >= 0 && file.compoundBase >= 0) {
        fault.compoundOffset = file.compoundBase + offset;
    }
    fault.field = field;
    fault.term = term;
    fault.document = document;
    fault.message = std::move(message);
    report.faults.push_back(std::move(fault));
    // The fault is stored before the throw, so the report holds the one that ended the check.
    // Warnings do not stop it.
    if (!isWarning && stopAtFirstFault) {
        report.stoppedEarly = true;
        throw CheckStopped();
    }
}

void CheckLog::addForName(bool isWarning, const std::u16string& segment, const std::u16string& file,
                          int64_t offset, std::string message) {
    // For files known by name alone, such as those of a directory listing: the entry has no input
    // and no compound file.
    CheckedFile named;
    named.name = file;
    add(isWarning, segment, named, offset, std::move(message));
}

SegmentChecker::SegmentChecker(SegmentFiles& files_, CheckLog& log_, IndexCheckReport& report_,
                               bool quick_)
    : files(files_), log(log_), report(report_), quick(quick_), docCount(files_.docCount) {}

SegmentChecker::~SegmentChecker() {
    // The packed inputs were made by checkCompoundTable and belong to the checker; the loose files
    // and the compound file itself are closed by SegmentFiles.
    for (CheckedFile& file : packed) {
        discardStream(file.input);
    }
    releaseRef(fieldInfos);
}

CheckedFile* SegmentChecker::find(const std::u16string& extension) {
    const std::u16string name = files.name + extension;
    // Beside a compound file, only the deletions and the norms whose extension begins with ".s"
    // are looked up loose; the rest must be packed. A loose ".fnm" next to the compound file is
    // therefore not found here, and checkUnusedFiles warns about it. The returned pointer leads
    // into packed or files and stays valid only while that container keeps the entry in place, so
    // packed must be complete before the first call.
    if (files.compound.input != nullptr && extension != u".del" &&
        (extension.size() < 2 || extension[1] != u's')) {
        for (CheckedFile& file : packed) {
            if (file.name == name) {
                return &file;
            }
        }
        return nullptr;
    }
    auto found = files.files.find(name);
    return found != files.files.end() ? &found->second : nullptr;
}

void SegmentChecker::fault(const CheckedFile& file, int64_t offset, std::string message,
                           int32_t doc, const std::u16string& field, const std::u16string& term) {
    log.add(false, files.name, file, offset, std::move(message), doc, field, term);
}

void SegmentChecker::countBytes(const CheckedFile& file) {
    // A packed file's bytes are counted with its compound file.
    if (file.compoundFile.empty()) {
        report.bytes += file.length();
    }
}

void SegmentChecker::warn(const CheckedFile& file, std::string message) {
    log.add(true, files.name, file, -1, std::move(message));
}

void SegmentChecker::missing(const std::u16string& extension, const std::string& what) {
    CheckedFile named;
    named.name = files.name + extension;
    // The fault names the compound file as the place where the file was expected; deletions are
    // kept outside it.
    if (files.compound.input != nullptr && extension != u".del") {
        named.compoundFile = files.compound.name;
    }
    log.add(false, files.name, named, -1, "missing: " + what);
}

void SegmentChecker::run() {
    // This comes first because it fills packed, which find() searches for the files of a compound
    // segment.
    if (files.compound.input != nullptr && !checkCompoundTable()) {
        // Without a sound table no packed file can be found; its faults say it all.
        return;
    }
    for (const char16_t* extension : RequiredExtensions) {
        if (find(extension) == nullptr) {
            missing(extension, "every segment has this file");
        }
    }
    // Adds the sizes of the files that need no field number to be found; norms and deletions are
    // added by their own checks. Files reported missing above come back as null and are skipped.
    for (const CheckedFile* file : {find(u".fdx"), find(u".fdt"), find(u".tis"), find(u".tii"),
                                    find(u".frq"), find(u".prx"), find(u".fnm")}) {
        if (file != nullptr) {
            countBytes(*file);
        }
    }
    // Deletions depend only on docCount, so they are checked even when the field table turns out
    // unreadable.
    checkDeletions();
    if (!readFieldTable()) {
        // Without field numbers nothing else of the segment can be told right from wrong;
        // the sizes that need none are still checked.
        CheckedFile* fdx = find(u".fdx");
        // The product is taken in 64 bits, as 8 * docCount can exceed an int32_t.
        if (fdx != nullptr && fdx->length() != 8 * static_cast<int64_t>(docCount)) {
            fault(*fdx, -1,
                  "length " + std::to_string(fdx->length()) + ", expected 8 per document: " +
                      std::to_string(8 * static_cast<int64_t>(docCount)));
        }
        return;
    }
    checkStoredFields();
    checkNorms();
    checkDictionary();
    checkVectors();
    checkUnusedFiles();
}

bool SegmentChecker::checkCompoundTable() {
    CheckedFile& cfs = files.compound;
    IndexInput* in = cfs.input;
    // The whole compound file is counted once here; countBytes then skips the files packed in it.
    report.bytes += cfs.length();
    const int64_t length = in->length();
    struct Entry {
        std::u16string name;
        int64_t offset;
        int64_t tableOffset;
    };
    std::vector<Entry> entries;
    int64_t at = 0;
    try {
        in->seek(0);
        const int32_t count = in->readVarInt32();
        // An entry takes 9 bytes at least: its offset and an empty name.
        if (count < 0 || count > (length - in->position()) / 9) {
            fault(cfs, 0, "entry count " + std::to_string(count) + " does not fit in the file");
            return false;
        }
        std::set<std::u16string> seen;
        for (int32_t i = 0; i < count; ++i) {
            // Remembers where the entry begins, so that a fault, also one from the catch below,
            // points at that entry and not at the byte where reading broke off.
            at = in->position();
            const int64_t offset = in->readInt64();
            int32_t nameLength = 0;
            TCHAR* text = readCheckedString(in, nameLength, Damaged);
            std::u16string name(text, static_cast<size_t>(nameLength));
            delete[] text;
            // find() looks files up by name and returns the first match, so a second entry of the
            // same name could never be reached.
            if (!seen.insert(name).second) {
                fault(cfs, at, "packed file " + store::toUtf8(name) + " is listed twice");
                return false;
            }
            entries.push_back({std::move(name), offset, at});
        }
    } catch (const KavrelError& e) {
        fault(cfs, at, "table entry unreadable: " + describe(e));
        return false;
    }
    // The data may begin only after the table, and reading the last entry has left the input at
    // exactly that place.
    const int64_t tableEnd = in->position();
    bool sound = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        // The table holds no lengths: a file ends where the next one begins, the last at the end
        // of the compound file. With offsets 100 and 400 in a file of 900 bytes, the two packed
        // files have 300 and 500 bytes. The offsets may not decrease, but two equal ones are
        // allowed and give an empty file.
        const int64_t end = i + 1 < entries.size() ? entries[i + 1].offset : length;
        if (entry.offset < tableEnd || entry.offset > length || end < entry.offset) {
            fault(cfs, entry.tableOffset,
                  "packed file " + store::toUtf8(entry.name) + " has data offset " +
                      std::to_string(entry.offset) + ", outside " + std::to_string(tableEnd) +
                      ".." + std::to_string(end),
                  -1);
            // Only bounds that cannot be used make the table unsound. A gap after the table or a
            // foreign file name is a fault too, but every packed file can still be opened, so the
            // checks go on. The loop also runs to its end, to report each bad entry.
            sound = false;
        } else if (i == 0 && entry.offset != tableEnd) {
            fault(cfs, entry.tableOffset,
                  "the first packed file begins at " + std::to_string(entry.offset) +
                      ", the table ends at " + std::to_string(tableEnd));
        }
        if (entry.name.compare(0, files.name.size() + 1, files.name + u".") != 0) {
            fault(cfs, entry.tableOffset,
                  "packed file " + store::toUtf8(entry.name) + " is not a file of segment " +
                      store::toUtf8(files.name));
        }
    }
    if (!sound) {
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t end = i + 1 < entries.size() ? entries[i + 1].offset : length;
        CheckedFile file;
        file.name = entries[i].name;
        file.compoundFile = cfs.name;
        file.compoundBase = entries[i].offset;
        // Each input covers just its own slice, so the later checks can use positions and lengths
        // as if the file were loose.
        file.input =
            new CompoundFileReader::CSIndexInput(in, entries[i].offset, end - entries[i].offset);
        packed.push_back(file);
    }
    return true;
}

bool SegmentChecker::readFieldTable() {
    CheckedFile* fnm = find(u".fnm");
    if (fnm == nullptr) {
        return false;
    }
    IndexInput* in = fnm->input;
    // Kept in the member from the start: on an early return the destructor releases the partly
    // filled table.
    fieldInfos = new FieldInfos();
    int64_t at = 0;
    try {
        in->seek(0);
        const int32_t count = in->readVarInt32();
        // An entry takes two bytes at least: an empty name and its bits.
        if (count < 0 || count > (in->length() - in->position()) / 2) {
            fault(*fnm, 0, "field count " + std::to_string(count) + " does not fit in the file");
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            at = in->position();
            int32_t nameLength = 0;
            TCHAR* name = readCheckedString(in, nameLength, Damaged);
            std::u16string nameText(name, static_cast<size_t>(nameLength));
            uint8_t bits = 0;
            // The name is a raw array owned by this function until the delete below; it is freed
            // before the error goes on to the outer catch, which turns it into a fault.
            try {
                bits = in->readByte();
            } catch (...) {
                delete[] name;
                throw;
            }
            bool known = fieldInfos->infoFor(name) != nullptr;
            // The table takes names that end at a zero unit, so a name with such a unit inside
            // would be cut short. It is not added, and the count test below then reports it.
            if (!known && std::char_traits<char16_t>::length(name) == nameText.size()) {
                fieldInfos->add(name, (bits & IndexedBit) != 0, (bits & VectorBit) != 0,
                                (bits & VectorPositionsBit) != 0, (bits & VectorOffsetsBit) != 0,
                                (bits & NoNormsBit) != 0);
            }
            delete[] name;
            if (known) {
                // Readers would merge the two entries and number every later field wrong.
                fault(*fnm, at, "field " + store::toUtf8(nameText) + " is listed twice", -1,
                      nameText);
                return false;
            }
            // Field numbers are places in the table: after entry i it must hold i + 1 fields, or
            // the later numbers would be off.
            if (fieldInfos->count() != i + 1) {
                fault(*fnm, at, "field name holds a zero code unit", -1, nameText);
                return false;
            }
            // An unknown bit does not change the layout of the entry, so the fault is noted and
            // reading goes on.
            if ((bits & ~KnownFieldBits) != 0) {
                fault(*fnm, at + 1 + nameLength,
                      "unknown flag bits " + std::to_string(bits & ~KnownFieldBits) + " of field " +
                          store::toUtf8(nameText),
                      -1, nameText);
            }
        }
        if (in->position() != in->length()) {
            fault(*fnm, in->position(),
                  std::to_string(in->length() - in->position()) + " bytes after the last field");
        }
    } catch (const KavrelError& e) {
        fault(*fnm, at, "field entry unreadable: " + describe(e));
        return false;
    }
    return true;
}

void SegmentChecker::checkStoredFields() {
    CheckedFile* fdx = find(u".fdx");
    CheckedFile* fdt = find(u".fdt");
    if (fdx == nullptr || fdt == nullptr) {
        return;
    }
    const int64_t expected = 8 * static_cast<int64_t>(docCount);
    if (fdx->length() != expected) {
        fault(*fdx, -1,
              "length " + std::to_string(fdx->length()) + " for " + std::to_string(docCount) +
                  " documents, expected " + std::to_string(expected));
    }
    // Only whole index entries of documents that exist are followed: 10 documents with 60 bytes of
    // index give 7 entries to check, while an index that is too long is read only up to docCount.
    const int32_t documents = static_cast<int32_t>(std::min<int64_t>(docCount, fdx->length() / 8));
    IndexInput* index = fdx->input;
    IndexInput* data = fdt->input;
    const int64_t dataLength = data->length();
    // The quick check reads just the first and the last pointer and leaves the entries in ".fdt"
    // unread, so its cost does not grow with the number of documents and storedFields is not
    // counted.
    if (quick) {
        try {
            if (documents > 0) {
                index->seek(0);
                const int64_t first = index->readInt64();
                index->seek(8 * static_cast<int64_t>(documents - 1));
                const int64_t last = index->readInt64();
                if (first != 0) {
                    fault(*fdx, 0, "document 0 begins at " + std::to_string(first) + ", not at 0",
                          0);
                }
                // Even a document without stored fields has its count byte, so a pointer equal to
                // the length of the data is already wrong.
                if (last < 0 || last >= dataLength) {
                    fault(*fdx, 8 * static_cast<int64_t>(documents - 1),
                          "document " + std::to_string(documents - 1) + " begins at " +
                              std::to_string(last) + ", past the end of " +
                              store::toUtf8(fdt->name),
                          documents - 1);
                }
            } else if (dataLength != 0) {
                fault(*fdt, 0, "no documents, but " + std::to_string(dataLength) + " bytes");
            }
        } catch (const KavrelError& e) {
            fault(*fdx, 0, "unreadable: " + describe(e));
        }
        return;
    }
    const int32_t fieldCount = fieldInfos->count();
    // A value of -1 means that the end is unknown, because the entry before could not be read
    // through.
    int64_t end = 0;  // where the previous document's entry ended
    try {
        index->seek(0);
        data->seek(0);
    } catch (const KavrelError& e) {
        fault(*fdx, 0, "unreadable: " + describe(e));
        return;
    }
    // Each document has its own try block: a damaged entry costs only that document, and the next
    // pointer gives a new place to start from.
    for (int32_t doc = 0; doc < documents; ++doc) {
        const int64_t indexAt = 8 * static_cast<int64_t>(doc);
        int64_t at = indexAt;
        try {
            const int64_t pointer = index->readInt64();
            // Entries must follow each other without gaps: when document 0 takes 40 bytes,
            // document 1 must begin at 40, where the data input already stands, so no seek is
            // needed. If the pointer says 50 instead, that is a fault, and reading continues at
            // 50, trusting the index.
            if (pointer != end) {
                // After a damaged entry its end is unknown: only a pointer out of the file
                // is wrong then.
                if (end >= 0 || pointer < 0 || pointer >= dataLength) {
                    fault(*fdx, indexAt,
                          "document " + std::to_string(doc) + " begins at " +
                              std::to_string(pointer) +
                              (doc == 0 ? ", not at 0"
                                        : ", the entry before it ends at " + std::to_string(end)),
                          doc);
                }
                if (pointer < 0 || pointer >= dataLength) {
                    continue;
                }
                data->seek(pointer);
            }
            at = pointer;
            const int32_t count = data->readVarInt32();
            // A stored field takes 3 bytes at least: number, bits, an empty value.
            if (count < 0 || count > (dataLength - data->position()) / 3) {
                fault(*fdt, at, "stored field count " + std::to_string(count) + " does not fit",
                      doc);
                end = -1;
                continue;
            }
            bool readable = true;
            for (int32_t i = 0; i < count && readable; ++i) {
                at = data->position();
                const int32_t number = data->readVarInt32();
                // The number is checked before infoAt uses it below. Later values are not tried
                // either: the document is given up here and the next one is found through its
                // pointer.
                if (number < 0 || number >= fieldCount) {
                    // The rest of this document cannot be read.
                    fault(*fdt, at,
                          "stored field number " + std::to_string(number) +
                              " is not in the field table",
                          doc);
                    readable = false;
                    break;
                }
                const uint8_t bits = data->readByte();
                if ((bits & ~KnownStoredBits) != 0) {
                    fault(*fdt, at, "unknown stored field bits " + std::to_string(bits), doc,
                          fieldInfos->infoAt(number)->name);
                }
                const int32_t length = data->readVarInt32();
                // The bits decide how the length is meant: bytes for a binary or compressed value,
                // which can be jumped over, characters for text, which has to be walked by
                // skipChars. The length is checked before the seek uses it.
                if ((bits & (BinaryBit | CompressedBit)) != 0) {
                    checkCountFits(data, length, 1, "binary value longer than the file");
                    data->seek(data->position() + length);
                } else {
                    data->skipChars(length);
                }
                report.storedFields++;
            }
            // After a complete entry the input stands on the byte where the next document has to
            // begin.
            end = readable ? data->position() : -1;
        } catch (const KavrelError& e) {
            fault(*fdt, at, "document entry unreadable: " + describe(e), doc);
            end = -1;
        }
    }
    // Left-over bytes can be told only when the end of the last entry is known and the index
    // covered all documents; with a short index they may belong to documents it lacks. In a
    // segment of 0 documents end is still 0, so any data at all is reported.
    if (end >= 0 && end != dataLength && documents == docCount) {
        fault(*fdt, end, std::to_string(dataLength - end) + " bytes after the last document");
    }
}

void SegmentChecker::checkNorms() {
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        const FieldInfo* fi = fieldInfos->infoAt(i);
        // Only an indexed field that does not omit its norms must have a norms file; the others
        // are passed over without a fault.
        if (!fi->isIndexed || fi->omitNorms) {
            continue;
        }
        // The separate ".s" file is preferred and the ".f" file is used only when there is none,
        // so with both present just the first is measured and counted.
        CheckedFile* norms = find(util::segmentFileName(u"", u".s", i));
        if (norms == nullptr) {
            norms = find(util::segmentFileName(u"", u".f", i));
        }
        if (norms == nullptr) {
            missing(util::segmentFileName(u"", u".f", i),
                    "the norms of field " + store::toUtf8(fi->name));
            continue;
        }
        countBytes(*norms);
        // One byte per document, deleted ones included: the length is held against docCount, not
        // against the documents left.
        if (norms->length() != docCount) {
            fault(*norms, -1,
                  "norms of field " + store::toUtf8(fi->name) + ": " +
                      std::to_string(norms->length()) + " bytes for " + std::to_string(docCount) +
                      " documents",
                  -1, fi->name);
        }
    }
}

void SegmentChecker::checkDeletions() {
    CheckedFile* del = find(u".del");
    // A segment without this file simply has no deletions, so its absence is no fault.
    if (del == nullptr) {
        return;
    }
    IndexInput* in = del->input;
    countBytes(*del);
    try {
        in->seek(0);
        const int32_t size = in->readInt32();
        const int32_t count = in->readInt32();
        // The size is settled before it is used to compute the expected length and to allocate the
        // buffer; a mismatch ends the check, since the bits could not be matched to documents.
        if (size != docCount) {
            fault(*del, 0,
                  "holds " + std::to_string(size) + " bits for " + std::to_string(docCount) +
                      " documents");
            return;
        }
        // One byte more than size / 8: 10 bits take 2 bytes, and 8 bits take 2 as well, the second
        // then holding no document. There is thus at least one byte, which the call of back()
        // below needs.
        const int64_t bytes = (static_cast<int64_t>(size) >> 3) + 1;
        if (in->length() != 8 + bytes) {
            fault(*del, -1,
                  "length " + std::to_string(in->length()) + ", expected " +
                      std::to_string(8 + bytes) + " for " + std::to_string(size) + " bits");
            return;
        }
        std::vector<uint8_t> bits(static_cast<size_t>(bytes));
        in->readBytes(bits.data(), static_cast<int32_t>(bytes));
        int64_t set = 0;
        for (uint8_t b : bits) {
            set += __builtin_popcount(b);
        }
        // Masks the bits of the last byte that stand for no document. For 10 documents the shift
        // is 2 and the mask 0xFC, which covers bits 10 to 15; for 8 documents the shift is 0 and
        // the whole last byte must be clear.
        const uint8_t spare = static_cast<uint8_t>(0xFF << (size & 7));
        if ((bits.back() & spare) != 0) {
            fault(*del, 8 + bytes - 1, "bits set past the last document");
        }
        if (set != count) {
            fault(*del, 4,
                  "count " + std::to_string(count) + ", but " + std::to_string(set) +
                      " bits are set");
        }
        // The counted bits are used, not the stored count, and capped because bits past the last
        // document may be among them.
        report.deletedDocuments += std::min<int64_t>(set, docCount);
    } catch (const KavrelError& e) {
        fault(*del, 0, "unreadable: " + describe(e));
    }
}

void SegmentChecker::checkUnusedFiles() {
    // Collects the loose names the segment may use; a listed file outside this set gives a
    // warning, not a fault. This needs the field table, since the norms names depend on the field
    // numbers.
    std::set<std::u16string> used;
    const bool compound = files.compound.input != nullptr;
    if (compound) {
        used.insert(files.compound.name);
    } else {
        for (const char16_t* extension : RequiredExtensions) {
            used.insert(files.name + extension);
        }
        for (const char16_t* extension : VectorExtensions) {
            used.insert(files.name + extension);
        }
    }
    used.insert(files.name + u".del");
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        const FieldInfo* fi = fieldInfos->infoAt(i);
        if (fi->isIndexed && !fi->omitNorms) {
            used.insert(util::segmentFileName(files.name, u".s", i));
            // Beside a compound file the ".f" norms are packed, so a loose one counts as unused
            // there.
            if (!compound) {
                used.insert(util::segmentFileName(files.name, u".f", i));
            }
        }
    }
    for (const std::u16string& name : files.listed) {
        if (used.count(name) == 0) {
            log.addForName(true, files.name, name, -1,
                           compound ? "not used: the segment reads its files from " +
                                          store::toUtf8(files.compound.name)
                                    : "not used by the segment");
        }
    }
    // The same question for the files inside the compound file; for a loose segment packed is
    // empty and the loop does nothing.
    for (const CheckedFile& file : packed) {
        int32_t number = 0;
        bool expected = false;
        for (const char16_t* extension : RequiredExtensions) {
            expected = expected || file.name == files.name + extension;
        }
        for (const char16_t* extension : VectorExtensions) {
            expected = expected || file.name == files.name + extension;
        }
        // number holds a field number only when isNormsName returned true. A packed ".s" norms
        // file is not accepted, because find() looks for those outside the compound file.
        if (!expected && isNormsName(file.name, files.name, u'f', number)) {
            const FieldInfo* fi = fieldInfos->infoAt(number);
            // Norms of a field that is not in the table, is not indexed or omits its norms are
            // never read by the checks above, so the file earns a warning.
            expected = fi != nullptr && fi->isIndexed && !fi->omitNorms;
        }
        if (!expected) {
            warn(file, "packed file not used by the segment");
        }
    }
}

}  // namespace index
}  // namespace vornix
