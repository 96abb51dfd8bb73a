// The index checker handle over the core checker.
#include "vornix/handles/HxIndexChecker.h"

#include "vornix/index/IndexChecker.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/util/KavrelError.h"

// Runs a core index check on a folder and turns its result into a report that stands on its own.
// The setters store options in the shared record, and check() hands them to a fresh core checker,
// closes the directory and then copies the findings over. The report's counting methods work on
// the copied list, with faults past the listing limit added to the fault count only.
int64_t HxIndexCheckReport::faultCount() const {
    int64_t count = unlistedFaults;
    for (const HxIndexFault& fault : faults) {
        count += fault.isWarning ? 0 : 1;
    }
    return count;
}

// Counts listed entries only. With three entries, one of them a warning, and unlistedFaults at 5,
// this gives 1 and faultCount() gives 5 + 2 = 7.
int64_t HxIndexCheckReport::warningCount() const {
    int64_t count = 0;
    for (const HxIndexFault& fault : faults) {
        count += fault.isWarning ? 1 : 0;
    }
    return count;
}

HxIndexChecker::HxIndexChecker(const HxString& path) : priv(new HxIndexCheckerPrivate) {
    priv->path = path;
}

HxIndexChecker::HxIndexChecker(const HxIndexChecker& other) = default;
HxIndexChecker& HxIndexChecker::operator=(const HxIndexChecker& other) = default;
HxIndexChecker::~HxIndexChecker() = default;

void HxIndexChecker::setQuick(bool value) {
    priv->quick = value;
}

void HxIndexChecker::setStopAtFirstFault(bool value) {
    priv->stopAtFirstFault = value;
}

void HxIndexChecker::setFaultsPerFile(int32_t value) {
    priv->faultsPerFile = value;
}

HxIndexCheckReport HxIndexChecker::check() const {
    vornix::store::FSDirectory* directory =
        vornix::store::FSDirectory::getDirectory(priv->path, false);
    // Declared outside the try block because the findings are read after the checker and the
    // directory are gone.
    vornix::index::IndexCheckReport core;
    try {
        // Local to the try block, so the checker is destroyed before the directory it works on is
        // closed and released.
        vornix::index::IndexChecker checker(directory);
        checker.setQuick(priv->quick);
        checker.setStopAtFirstFault(priv->stopAtFirstFault);
        checker.setFaultsPerFile(priv->faultsPerFile);
        core = checker.check();
    } catch (...) {
        // A KavrelError from closing is dropped here so that the error that stopped the check is
        // the one rethrown.
        try {
            directory->close();
        } catch (const KavrelError&) {
        }
        vornix::releaseRef(directory);
        throw;
    }
    directory->close();
    vornix::releaseRef(directory);

    HxIndexCheckReport report;
    report.quick = core.quick;
    report.version = core.version;
    report.segmentCount = core.segmentCount;
    report.documents = core.documents;
    report.deletedDocuments = core.deletedDocuments;
    report.storedFields = core.storedFields;
    report.terms = core.terms;
    report.postings = core.postings;
    report.positions = core.positions;
    report.vectorTerms = core.vectorTerms;
    report.bytes = core.bytes;
    report.seconds = core.seconds;
    report.unlistedFaults = core.unlistedFaults;
    report.stoppedEarly = core.stoppedEarly;
    // Taken by non-const reference so the strings can be moved out; the core report is local and
    // its texts are not read again.
    for (vornix::index::IndexFault& fault : core.faults) {
        HxIndexFault copy;
        copy.isWarning = fault.isWarning;
        copy.segment = std::move(fault.segment);
        copy.file = std::move(fault.file);
        copy.compoundFile = std::move(fault.compoundFile);
        copy.offset = fault.offset;
        copy.compoundOffset = fault.compoundOffset;
        copy.field = std::move(fault.field);
        copy.term = std::move(fault.term);
        copy.document = fault.document;
        // The message is the one text that arrives as UTF-8 and needs converting; the other
        // strings are moved as they are.
        copy.message = hxFromUtf8(fault.message);
        report.faults.push_back(std::move(copy));
    }
    return report;
}
