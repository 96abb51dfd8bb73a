// The index checker handle: reads a whole index and reports what is damaged, and where.
#ifndef VORNIX_HANDLES_HXINDEXCHECKER_H
#define VORNIX_HANDLES_HXINDEXCHECKER_H

#include <cstdint>
#include <vector>

#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// One finding of a check: damage, or (isWarning) a file the index does not use.
struct VORNIX_API HxIndexFault {
    bool isWarning = false;
    // The segment's name; empty for "segments" and "deletable".
    HxString segment;
    // The file, e.g. "_3.frq"; for a packed file also the compound file holding it.
    HxString file;
    HxString compoundFile;
    // Byte offset in `file` (-1: the whole file), and for a packed file in `compoundFile`.
    int64_t offset = -1;
    int64_t compoundOffset = -1;
    HxString field;
    HxString term;
    // Document number within the segment, or -1.
    int32_t document = -1;
    HxString message;
};

// What a check found and how much it read.
struct VORNIX_API HxIndexCheckReport {
    bool quick = false;
    int64_t version = 0;
    int32_t segmentCount = 0;
    int64_t documents = 0;
    int64_t deletedDocuments = 0;
    int64_t storedFields = 0;
    int64_t terms = 0;
    int64_t postings = 0;
    int64_t positions = 0;
    int64_t vectorTerms = 0;
    // Total length of the files read.
    int64_t bytes = 0;
    double seconds = 0;
    std::vector<HxIndexFault> faults;
    // Faults counted but not listed (past the listing limit of their file).
    int64_t unlistedFaults = 0;
    bool stoppedEarly = false;

    int64_t faultCount() const;
    int64_t warningCount() const;
    // No faults; warnings allowed.
    bool isSound() const { return faultCount() == 0; }
};

// The shared record of HxIndexChecker: the index folder and the options.
class VORNIX_API HxIndexCheckerPrivate : public HxSharedData {
  public:
    HxString path;
    bool quick = false;
    bool stopAtFirstFault = false;
    int32_t faultsPerFile = 100;
};

// Checks the index in a folder, reading it as a reader does: it changes nothing and may
// run beside a writer, checking the commit current when it starts. Copies share their
// options until one is changed. Used from one thread at a time.
class VORNIX_API HxIndexChecker {
  public:
    explicit HxIndexChecker(const HxString& path);
    HxIndexChecker(const HxIndexChecker& other);
    HxIndexChecker& operator=(const HxIndexChecker& other);
    virtual ~HxIndexChecker();

    // Only the catalogue, the file sizes and the dictionary order.
    void setQuick(bool value);
    // End at the first fault.
    void setStopAtFirstFault(bool value);
    // Faults listed per file; more are only counted.
    void setFaultsPerFile(int32_t value);

    // Runs the check; damage is reported, not thrown. Throws ErrorIo when the folder
    // cannot be opened or listed, or "Lock obtain timed out" when "commit.lock" stays
    // held past the reader's timeout.
    HxIndexCheckReport check() const;

  private:
    HxSharedDataPointer<HxIndexCheckerPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXINDEXCHECKER_H
