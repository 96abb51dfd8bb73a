// The index checker: the catalogue, the deletable list, leftovers, then each segment.
//
// "segments":
//   format       Int32   -1 (an older catalogue starts with the counter, >= 0)
//   version      Int64
//   counter      Int32   segment names are "_" + base 36 of a number below it
//   segmentCount Int32
//   segmentCount times: name String, docCount Int32
//   (older format: then, optionally, the version Int64)
// "deletable":
//   count        Int32
//   count times: name String
#include "vornix/index/IndexChecker.h"

#include <chrono>
#include <memory>
#include <set>

#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentChecker.h"
#include "vornix/index/SegmentFileChecks.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/Lock.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

using store::Directory;
using store::IndexInput;
using store::toUtf8;

// Includes the faults beyond the per-file limit, so isSound() does not depend on how many are
// listed. With 100 listed faults, 2 warnings and 5 unlisted faults the result is 105.
int64_t IndexCheckReport::faultCount() const {
    int64_t count = unlistedFaults;
    for (const IndexFault& fault : faults) {
        count += fault.isWarning ? 0 : 1;
    }
    return count;
}

// Counts listed entries alone, as unlistedFaults holds no warnings.
int64_t IndexCheckReport::warningCount() const {
    int64_t count = 0;
    for (const IndexFault& fault : faults) {
        count += fault.isWarning ? 1 : 0;
    }
    return count;
}

namespace {

const char* const Damaged = "damaged";
const char16_t* const CatalogueName = u"segments";
const char16_t* const DeletableName = u"deletable";

// The name must be longer than the prefix, so a name equal to it does not match. Callers that look
// for a segment's files pass the dot as well, which keeps "_1." from matching "_10.frq".
bool startsWith(const std::u16string& name, const std::u16string& prefix) {
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

// The number a segment name stands for ("_" + base 36), or -1 for a name of another form.
int64_t segmentNumber(const std::u16string& name) {
    if (name.size() < 2 || name.size() > 14 || name[0] != u'_') {
        return -1;
    }
    int64_t value = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        const char16_t c = name[i];
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'z' ? c - u'a' + 10 : -1;
        // Refuses a leading zero unless it is the only digit, so that a number has one spelling:
        // "_0" is accepted, "_01" is not. Capital letters are refused too, having got -1 as their
        // digit.
        if (digit < 0 || (i == 1 && digit == 0 && name.size() > 2)) {
            return -1;
        }
        // For "_1a" the value goes from 1 to 1 * 36 + 10 = 46.
        value = value * 36 + digit;
    }
    return value;
}

// The extensions a loose segment file may have, besides the norms ".f" + number.
bool isSegmentExtension(const std::u16string& extension) {
    static const char16_t* const extensions[] = {u".fnm", u".fdx", u".fdt", u".tii", u".tis",
                                                 u".frq", u".prx", u".tvx", u".tvd", u".tvf"};
    for (const char16_t* known : extensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

// Needs the dot, the letter and at least one digit, with nothing but digits after the letter. For
// the letter f, ".f12" matches, while ".f" is too short and ".fnm" fails at the n.
bool isNumberedExtension(const std::u16string& extension, char16_t letter) {
    if (extension.size() < 3 || extension[0] != u'.' || extension[1] != letter) {
        return false;
    }
    for (size_t i = 2; i < extension.size(); ++i) {
        if (extension[i] < u'0' || extension[i] > u'9') {
            return false;
        }
    }
    return true;
}

// Closes and releases an input at the end of a block.
struct InputGuard {
    // A reference to the owner's pointer, so the guard releases whatever the pointer holds when
    // the block ends, by return or by exception. The owner must be declared before the guard, so
    // that it is destroyed after it.
    IndexInput*& input;
    ~InputGuard() { discardStream(input); }
};

// What the checker keeps from the catalogue and the directory listing.
struct Commit {
    std::vector<std::u16string> listing;
    // The same names as `listing`, kept as a set for lookups by name.
    std::set<std::u16string> listed;
    std::vector<std::u16string> deletable;
    // The entries readCatalogue accepted, in catalogue order. Their inputs stay open after the
    // lock is released, and check() reads the segments through them.
    std::vector<std::unique_ptr<SegmentFiles>> segments;
};

// Reads the catalogue and opens every file of the commit while "commit.lock" is held.
class CommitOpener : public store::VornixLockWith<void> {
  public:
    CommitOpener(store::VornixLock* lock, Directory* directory_, Commit& commit_, CheckLog& log_,
                 IndexCheckReport& report_)
        : store::VornixLockWith<void>(lock, IndexReader::CommitLockTimeoutMs),
          directory(directory_),
          commit(commit_),
          log(log_),
          report(report_) {}

  protected:
    // The order matters. The listing decides which files are looked for, and the catalogue must be
    // read before the deletable list and the segment files, because both later steps work from
    // commit.segments. All of it happens under the lock, so that the listing, the catalogue and
    // the opened files belong to one commit.
    void body() override {
        commit.listing = directory->fileNames();
        commit.listed.insert(commit.listing.begin(), commit.listing.end());
        if (commit.listed.count(CatalogueName) == 0) {
            log.addForName(false, u"", CatalogueName, -1,
                           "missing: the index has no catalogue, so none of its files is used");
            return;
        }
        readCatalogue();
        if (commit.listed.count(DeletableName) != 0) {
            readDeletable();
        }
        for (auto& segment : commit.segments) {
            openSegment(*segment);
        }
    }

  private:
    // Opens `name`, or records why it cannot be opened.
    IndexInput* openFile(const std::u16string& segment, const std::u16string& name) {
        try {
            return directory->open(name);
        } catch (const KavrelError& e) {
            log.addForName(false, segment, name, -1,
                           std::string("cannot be opened: ") + e.narrowMessage());
            return nullptr;
        }
    }

    // Opens one of the index-wide files into `file`; false when it cannot be opened.
    bool openIndexWide(CheckedFile& file, const char16_t* name) {
        file.name = name;
        file.input = openFile(u"", name);
        if (file.input == nullptr) {
            return false;
        }
        report.bytes += file.input->length();
        return true;
    }

    void readCatalogue() {
        CheckedFile file;
        if (!openIndexWide(file, CatalogueName)) {
            return;
        }
        InputGuard guard{file.input};
        IndexInput* in = file.input;
        // Start of the item being read, kept up to date so that the handler below can say where an
        // unreadable file went wrong.
        int64_t at = 0;
        try {
            const int32_t format = in->readInt32();
            // The first number serves two purposes. In the older layout it is the name counter
            // itself, so it is taken as such until a format of -1 shows that the version and the
            // real counter follow. With -1 the segment count then lies at byte 4 + 8 + 4 = 16, in
            // the older layout at byte 4.
            int32_t counter = format;
            if (format < -1) {
                log.add(false, u"", file, 0, "unknown catalogue format " + std::to_string(format));
                return;
            }
            if (format == -1) {
                report.version = in->readInt64();
                counter = in->readInt32();
            }
            at = in->position();
            // The count is held against the bytes left before the loop relies on it. With 12 bytes
            // left, 12 / 5 allows two entries, so a count of 3 is reported once and no entry is
            // read.
            const int32_t count = in->readInt32();
            // An entry takes five bytes at least: an empty name and its count.
            if (count < 0 || count > (in->length() - in->position()) / 5) {
                log.add(false, u"", file, at,
                        "segment count " + std::to_string(count) + " does not fit");
                return;
            }
            std::set<std::u16string> names;
            for (int32_t i = 0; i < count; ++i) {
                at = in->position();
                int32_t length = 0;
                TCHAR* text = readCheckedString(in, length, Damaged);
                std::u16string name(text, static_cast<size_t>(length));
                delete[] text;
                // Read before the name is judged, so that each `continue` below leaves the input
                // at the start of the next entry.
                const int32_t docCount = in->readInt32();
                const int64_t number = segmentNumber(name);
                if (number < 0) {
                    log.add(false, name, file, at,
                            "segment name " + toUtf8(name) + " is not a segment name");
                    continue;
                }
                // The second entry of a name is reported and dropped, so a segment is opened and
                // checked once.
                if (!names.insert(name).second) {
                    log.add(false, name, file, at, "segment " + toUtf8(name) + " is listed twice");
                    continue;
                }
                // With a counter of 5, "_4" passes and "_5" is reported. There is no `continue`
                // here: the segment's files can still be read, so it is checked like the others.
                if (number >= counter) {
                    // The writer would give the name to a new segment and overwrite it.
                    log.add(false, name, file, at,
                            "segment name " + toUtf8(name) + " is not below the name counter " +
                                std::to_string(counter));
                }
                if (docCount < 0) {
                    // Points at the count, past the name's length byte and characters. One byte
                    // for each holds because segmentNumber accepted the name, which makes it short
                    // and plain ASCII. For "_3" in an entry at byte 20 that gives 20 + 1 + 2 = 23.
                    log.add(false, name, file, at + 1 + length,
                            "negative document count " + std::to_string(docCount));
                    continue;
                }
                auto segment = std::make_unique<SegmentFiles>();
                segment->name = name;
                segment->docCount = docCount;
                commit.segments.push_back(std::move(segment));
            }
            // In the older layout the version comes last and may be absent; report.version then
            // stays 0.
            if (format >= 0 && in->position() < in->length()) {
                report.version = in->readInt64();
            }
            if (in->position() != in->length()) {
                log.add(false, u"", file, in->position(),
                        std::to_string(in->length() - in->position()) +
                            " bytes after the last segment");
            }
        } catch (const KavrelError& e) {
            // Segments accepted before the failure stay in the commit and are still checked.
            log.add(false, u"", file, at, std::string("unreadable: ") + e.narrowMessage());
        }
    }

    void readDeletable() {
        CheckedFile file;
        if (!openIndexWide(file, DeletableName)) {
            return;
        }
        InputGuard guard{file.input};
        IndexInput* in = file.input;
        int64_t at = 0;
        try {
            const int32_t count = in->readInt32();
            // A name takes at least one byte, its length, so a valid count cannot exceed the bytes
            // left.
            if (count < 0 || count > in->length() - in->position()) {
                log.add(false, u"", file, 0,
                        "name count " + std::to_string(count) + " does not fit");
                return;
            }
            for (int32_t i = 0; i < count; ++i) {
                at = in->position();
                int32_t length = 0;
                TCHAR* text = readCheckedString(in, length, Damaged);
                std::u16string name(text, static_cast<size_t>(length));
                delete[] text;
                // A name is live when it is the catalogue or begins with a segment's name and a
                // dot. This relies on readCatalogue having filled commit.segments.
                bool live = name == CatalogueName;
                for (const auto& segment : commit.segments) {
                    live = live || startsWith(name, segment->name + u".");
                }
                if (live) {
                    // The next writer deletes what the list names.
                    log.add(false, u"", file, at,
                            "names " + toUtf8(name) + ", a file of the committed index");
                }
                // Added even when live, so the list holds each name read. check() leaves these
                // names out of its search for leftovers.
                commit.deletable.push_back(std::move(name));
            }
            if (in->position() != in->length()) {
                log.add(
                    false, u"", file, in->position(),
                    std::to_string(in->length() - in->position()) + " bytes after the last name");
            }
        } catch (const KavrelError& e) {
            log.add(false, u"", file, at, std::string("unreadable: ") + e.narrowMessage());
        }
    }

    void openSegment(SegmentFiles& segment) {
        const std::u16string prefix = segment.name + u".";
        for (const std::u16string& name : commit.listing) {
            if (startsWith(name, prefix)) {
                segment.listed.push_back(name);
            }
        }
        const std::u16string cfs = segment.name + u".cfs";
        const bool compound = commit.listed.count(cfs) != 0;
        if (compound) {
            // The name is set even if opening fails. check() recognizes a compound file that could
            // not be opened by a name without an input, and skips that segment.
            segment.compound.name = cfs;
            segment.compound.input = openFile(segment.name, cfs);
        }
        for (const std::u16string& name : segment.listed) {
            // Keeps the dot, which the extension tests expect: "_3.frq" gives ".frq".
            const std::u16string extension = name.substr(segment.name.size());
            // Deletions and ".s" + number files are opened as loose files whether or not there is
            // a compound file. The other kinds are opened only without one; beside a ".cfs" such a
            // loose file stays in segment.listed but is not opened.
            const bool wanted = extension == u".del" || isNumberedExtension(extension, u's') ||
                                (!compound && (isSegmentExtension(extension) ||
                                               isNumberedExtension(extension, u'f')));
            if (!wanted) {
                continue;
            }
            IndexInput* input = openFile(segment.name, name);
            // A file that failed to open has been logged by openFile and gets no entry, so each
            // entry made here has an input.
            if (input != nullptr) {
                CheckedFile& file = segment.files[name];
                file.name = name;
                file.input = input;
            }
        }
    }

    Directory* directory;
    // Belongs to check() and outlives this object, so what body() collects remains usable once the
    // lock is gone.
    Commit& commit;
    CheckLog& log;
    IndexCheckReport& report;
};

}  // namespace

IndexChecker::IndexChecker(Directory* directory_) : directory(directory_) {}

IndexChecker::~IndexChecker() = default;

// Works in three steps: collect and open the commit under the lock, check each segment without it,
// then look for files that belong to no segment. The log writes into `report` as it goes, so
// findings made before an early stop are kept.
IndexCheckReport IndexChecker::check() {
    const auto start = std::chrono::steady_clock::now();
    IndexCheckReport report;
    report.quick = quick;
    CheckLog log(report, stopAtFirstFault, faultsPerFile);
    Commit commit;
    try {
        store::VornixLock* lock = directory->makeLock(u"commit.lock");
        try {
            CommitOpener opener(lock, directory, commit, log, report);
            opener.runLocked();
        } catch (...) {
            // The reference to the lock is given back on this path too, which is taken on a lock
            // timeout as well as on an early stop. The outer handler catches CheckStopped alone,
            // so other errors leave check().
            releaseRef(lock);
            throw;
        }
        releaseRef(lock);
        for (auto& segment : commit.segments) {
            report.segmentCount++;
            report.documents += segment->docCount;
            // Skips a segment whose ".cfs" exists but could not be opened: that fault is already
            // logged, and its packed files cannot be reached. The segment and its documents have
            // been counted all the same.
            if (segment->compound.name.empty() || segment->compound.input != nullptr) {
                SegmentChecker checker(*segment, log, report, quick);
                checker.run();
            }
        }
        // Files of no committed segment: left by a writer that was killed (or is running).
        std::set<std::u16string> deletable(commit.deletable.begin(), commit.deletable.end());
        for (const std::u16string& name : commit.listing) {
            if (name == CatalogueName || name == DeletableName || deletable.count(name) != 0) {
                continue;
            }
            bool live = false;
            for (const auto& segment : commit.segments) {
                live = live || startsWith(name, segment->name + u".");
            }
            const size_t dot = name.find(u'.');
            // Files that have nothing to do with an index are passed over. The last test goes by
            // the part before the first dot, so "_4.tmp" counts as an index file through "_4",
            // whatever its extension.
            const bool indexFile =
                store::FSDirectory::isErasableIndexFile(name) || name == u"segments.new" ||
                name == u"deleteable.new" ||
                (dot != std::u16string::npos && segmentNumber(name.substr(0, dot)) >= 0);
            if (!live && indexFile) {
                // Logged as a warning, so it neither makes the index unsound nor ends a check that
                // stops at the first fault.
                log.addForName(true, u"", name, -1,
                               "left over: no segment of the catalogue uses it");
            }
        }
    } catch (const CheckStopped&) {
        // An early stop is a normal result: the report is returned with what was found so far, and
        // the time below is filled in as after a complete check.
        report.stoppedEarly = true;
    }
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace index
}  // namespace vornix
