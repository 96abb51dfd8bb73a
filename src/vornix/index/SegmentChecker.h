// The index checker's work on one segment, and the log its findings go to.
#ifndef VORNIX_INDEX_SEGMENTCHECKER_H
#define VORNIX_INDEX_SEGMENTCHECKER_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "vornix/index/IndexChecker.h"
#include "vornix/index/TermInfo.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace store {
class IndexInput;
}  // namespace store
namespace index {

class FieldInfo;
class FieldInfos;
class SegmentTermEnum;

// The hashes the postings and the vectors are compared by: of a term's text, and of a
// value mixed into a running hash.
uint64_t checkTextHash(const TCHAR* text, int32_t length);
uint64_t checkMix(uint64_t h, uint64_t value);

// Thrown through the checker when it was asked to stop at the first fault.
struct CheckStopped {};

// One file the checker reads: its name, the input it holds (owned), and for a packed file
// the compound file and the offset of its data there.
struct CheckedFile {
    std::u16string name;
    vornix::store::IndexInput* input = nullptr;
    std::u16string compoundFile;
    int64_t compoundBase = -1;

    int64_t length() const;
};

// Collects findings into a report: lists up to a limit per file and counts the rest, and
// ends the check (CheckStopped) at the first fault when asked. Silenced while the checker
// reads a second time what it already reported on.
class CheckLog {
  public:
    CheckLog(IndexCheckReport& report_, bool stopAtFirstFault_, int32_t faultsPerFile_)
        : report(report_), stopAtFirstFault(stopAtFirstFault_), faultsPerFile(faultsPerFile_) {}

    // Records a fault (or a warning) at `offset` of `file` (-1: the whole file).
    void add(bool isWarning, const std::u16string& segment, const CheckedFile& file, int64_t offset,
             std::string message, int32_t document = -1,
             const std::u16string& field = std::u16string(),
             const std::u16string& term = std::u16string());
    // The same for a file that is not open (missing, or not read).
    void addForName(bool isWarning, const std::u16string& segment, const std::u16string& file,
                    int64_t offset, std::string message);

    bool silenced = false;

  private:
    IndexCheckReport& report;
    bool stopAtFirstFault;
    int32_t faultsPerFile;
    std::map<std::u16string, int32_t> listedPerFile;
};

// What the checker opened for one segment while it held "commit.lock".
struct SegmentFiles {
    SegmentFiles() = default;
    SegmentFiles(const SegmentFiles&) = delete;
    SegmentFiles& operator=(const SegmentFiles&) = delete;
    ~SegmentFiles();

    std::u16string name;
    int32_t docCount = 0;
    // The ".cfs" file, when the segment has one: its table is read by the checker, which
    // reads the packed files as slices of it.
    CheckedFile compound;
    // The segment's own files in the index directory: loose files, ".del", ".s" norms.
    std::map<std::u16string, CheckedFile> files;
    // Files of the index directory named after the segment.
    std::vector<std::u16string> listed;
};

// Checks one segment's files against their layouts and against each other. Made and run
// by IndexChecker; one thread.
class SegmentChecker {
  public:
    SegmentChecker(SegmentFiles& files_, CheckLog& log_, IndexCheckReport& report_, bool quick_);
    SegmentChecker(const SegmentChecker&) = delete;
    SegmentChecker& operator=(const SegmentChecker&) = delete;
    ~SegmentChecker();

    void run();

  private:
    // One vector slot (document, field with vectors) whose vector and postings differ.
    struct VectorMismatch {
        int32_t document;
        int32_t fieldNumber;
    };
    // Where a term's postings go once read, for the vector comparison: the documents
    // asked about (ascending) and, per document, each term's frequency.
    struct PostingsSink {
        int32_t fieldNumber;
        const std::vector<int32_t>* documents;
        std::map<int32_t, std::map<std::u16string, int32_t>>* found;
    };

    // The file `segment + extension`, packed or loose, or null when the segment lacks it.
    CheckedFile* find(const std::u16string& extension);
    void fault(const CheckedFile& file, int64_t offset, std::string message, int32_t doc = -1,
               const std::u16string& field = std::u16string(),
               const std::u16string& term = std::u16string());
    void warn(const CheckedFile& file, std::string message);
    // Adds the file's length to the bytes read, once per file of the index directory.
    void countBytes(const CheckedFile& file);
    void missing(const std::u16string& extension, const std::string& what);

    // Reads the compound table and opens the packed files; false when it is unreadable.
    bool checkCompoundTable();
    bool readFieldTable();
    void checkStoredFields();
    void checkNorms();
    void checkDeletions();
    void checkUnusedFiles();

    void checkDictionary();
    void checkSparseIndex();
    // Reads the postings of one term from the current positions of the postings files;
    // false when they are damaged (the files are then to be moved to the next term's
    // pointers). With `sink` set, records what it holds for the sink's documents.
    bool readPostings(const TermInfo& info, const FieldInfo* fi, const std::u16string& field,
                      uint64_t termHash, const std::u16string& text, PostingsSink* sink);
    void checkPostingsEnds();

    void checkVectors();
    // Reads the ".tvf" entry at the current position, the vector of field `fieldNumber` of
    // document `doc`; false when it is damaged. With `collected` set, collects its terms
    // and their offsets instead of taking them from the digests.
    bool readVectorEntry(int32_t doc, int32_t fieldNumber,
                         std::vector<std::pair<std::u16string, int32_t>>* collected,
                         std::vector<int64_t>* termOffsets);
    void compareVectorsWithPostings();
    void explainMismatches(const std::vector<VectorMismatch>& mismatches);

    SegmentFiles& files;
    CheckLog& log;
    IndexCheckReport& report;
    bool quick;
    int32_t docCount;
    FieldInfos* fieldInfos = nullptr;
    std::vector<CheckedFile> packed;

    // Dictionary state shared by the dictionary walk and the postings reads.
    CheckedFile* tis = nullptr;
    CheckedFile* frq = nullptr;
    CheckedFile* prx = nullptr;
    int32_t tisFormat = 0;
    int32_t skipInterval = 0;
    int32_t indexInterval = 0;
    int64_t dictionaryTerms = 0;
    // ".tis" offset of the entry being checked.
    int64_t currentEntryAt = 0;
    bool postingsInSync = true;
    // Whether every term's postings were read without a fault (the digests are whole).
    bool postingsComplete = false;
    int32_t tvdFormat = 0;
    int32_t tvfFormat = 0;
    // Sparse-index entries the dictionary implies, in order.
    struct IndexEntry {
        const TCHAR* field;
        std::u16string text;
        TermInfo info;
        int64_t pointer;
    };
    std::vector<IndexEntry> expectedIndex;
    // Skip entries a term's postings imply: last document, ".frq" and ".prx" positions.
    struct SkipPoint {
        int32_t doc;
        int64_t frqPointer;
        int64_t prxPointer;
    };
    std::vector<SkipPoint> skipPoints;

    // Vector comparison: per (document, field with vectors) slot, the sum of the hashes of
    // (term, frequency) over the postings minus the same over the vector, and the same
    // with the positions; flags say whether a vector entry was read and held positions.
    std::vector<int32_t> vectorSlotOfField;
    int32_t vectorFieldCount = 0;
    std::vector<uint64_t> termDigest;
    std::vector<uint64_t> positionDigest;
    std::vector<uint8_t> slotFlags;
    std::vector<TCHAR> vectorText;
    std::vector<int32_t> positionBuffer;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTCHECKER_H
