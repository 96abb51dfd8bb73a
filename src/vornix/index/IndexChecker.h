// Reads every file of an index and reports each fault with where it lies.
#ifndef VORNIX_INDEX_INDEXCHECKER_H
#define VORNIX_INDEX_INDEXCHECKER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
}  // namespace store
namespace index {

// One finding of the checker. A fault is damage: some read of the index would fail or
// give a wrong answer. A warning is not: a file the catalogue does not use (left by a
// killed writer, or a writer that is running), which wastes space and nothing else.
struct VORNIX_API IndexFault {
    bool isWarning = false;
    // The segment's name; empty for the index-wide files ("segments", "deletable").
    std::u16string segment;
    // The file the fault lies in, e.g. "_3.frq"; a packed file keeps its own name.
    std::u16string file;
    // For a packed file: the compound file holding it, e.g. "_3.cfs"; else empty.
    std::u16string compoundFile;
    // Byte offset in `file` of the entry found wrong; -1 when the fault concerns the whole
    // file (missing, wrong length).
    int64_t offset = -1;
    // For a packed file with an offset: the same place as an offset in `compoundFile`.
    int64_t compoundOffset = -1;
    // The field and the term text concerned, when there are.
    std::u16string field;
    std::u16string term;
    // The document number within the segment, or -1.
    int32_t document = -1;
    // What is wrong, in plain English (UTF-8).
    std::string message;
};

// What one check found and how much it read. Faults and warnings are listed in the order
// they were found: the catalogue first, then each segment file by file.
struct VORNIX_API IndexCheckReport {
    bool quick = false;
    // The version of the catalogue checked (0 when it could not be read).
    int64_t version = 0;
    int32_t segmentCount = 0;
    // Documents of all segments (deleted ones included) and the deleted ones.
    int64_t documents = 0;
    int64_t deletedDocuments = 0;
    // Stored fields read (full check only).
    int64_t storedFields = 0;
    // Dictionary entries read.
    int64_t terms = 0;
    // (term, document) entries and positions of the postings (full check only).
    int64_t postings = 0;
    int64_t positions = 0;
    // Terms of the term vectors (full check only).
    int64_t vectorTerms = 0;
    // Total length of the index files the check read.
    int64_t bytes = 0;
    double seconds = 0;
    std::vector<IndexFault> faults;
    // Faults found beyond the listing limit of their file, counted but not listed.
    int64_t unlistedFaults = 0;
    // Whether the check stopped at its first fault, as asked.
    bool stoppedEarly = false;

    int64_t faultCount() const;
    int64_t warningCount() const;
    // No faults (warnings allowed).
    bool isSound() const { return faultCount() == 0; }
};

// Checks an index as a reader does: under "commit.lock" it reads the catalogue, lists the
// directory and opens every file the catalogue names; then, without the lock, it reads
// those files through to the end and checks each against its layout and against the
// others. It never writes, renames or deletes anything, so it may run beside a writer,
// and it checks the commit that was current when it opened the files. A damaged file
// never stops the check: each fault is recorded with its place and the check carries on
// with the next entry it can trust, or the next file.
//
// What the full check covers, per segment: the compound file's table; the field table;
// the stored fields (index length, every document read, every field number known); the
// term dictionary (terms strictly ascending, field numbers, document frequencies, the
// pointers into the postings, the sparse index against the dictionary); the postings
// (documents ascending and below the segment's size, frequencies of at least 1, positions
// ascending and as many as the frequencies say, skip data landing where it says); the
// norms (one byte per document and field with norms); the deletions (size and count);
// the term vectors (layout, and each vector's terms and frequencies against the
// postings). The quick check reads the catalogue, the sizes of every file and the term
// dictionary's order, and leaves the stored fields, postings and vectors unread.
//
// The directory is not owned; it must stay open while check() runs. One thread at a time.
class VORNIX_API IndexChecker : public vornix::debug::VornixBase {
  public:
    // Faults listed per file by default; further ones are only counted.
    static constexpr int32_t DefaultFaultsPerFile = 100;

    explicit IndexChecker(vornix::store::Directory* directory_);
    IndexChecker(const IndexChecker&) = delete;
    IndexChecker& operator=(const IndexChecker&) = delete;
    ~IndexChecker() override;

    // Only the catalogue, the file sizes and the dictionary order. Default false.
    void setQuick(bool value) { quick = value; }
    // End the check at the first fault (warnings do not stop it). Default false.
    void setStopAtFirstFault(bool value) { stopAtFirstFault = value; }
    // Faults listed per file, at least 1.
    void setFaultsPerFile(int32_t value) { faultsPerFile = value < 1 ? 1 : value; }

    // Runs the check. Damage is reported in the result, never thrown.
    // Throws: ErrorIo (1) "Lock obtain timed out" when "commit.lock" is not obtained within
    // the reader's timeout; ErrorIo when the directory cannot be listed.
    IndexCheckReport check();

  private:
    vornix::store::Directory* directory;
    bool quick = false;
    bool stopAtFirstFault = false;
    int32_t faultsPerFile = DefaultFaultsPerFile;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_INDEXCHECKER_H
