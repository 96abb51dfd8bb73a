// The postings iterator of one segment over its ".frq" file and the file's skip data.
//
// ".frq", per term, starting at the term's frequency pointer:
//   DocCode  VarInt32  (doc delta << 1) | 1 when the frequency is 1, doc delta << 1 otherwise
//   Freq     VarInt32  only when DocCode's low bit is 0
// then docFreq / skipInterval skip entries, at frequency pointer + skip offset:
//   SkipDocDelta  VarInt32  document of entry k * skipInterval - 1, minus the previous one
//   FreqDelta     VarInt32  ".frq" position of entry k * skipInterval, minus the previous one
//   ProxDelta     VarInt32  ".prx" position of that entry, minus the previous one
#include "vornix/index/SegmentTermDocs.h"

#include <memory>

#include "vornix/index/SegmentReader.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/store/IndexInput.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {

SegmentTermDocs::SegmentTermDocs(SegmentReader* reader_)
    : currentDoc(0),
      skipInterval(0),
      skipEntryCount(0),
      skipEntriesRead(0),
      skipStream(nullptr),
      skipDoc(0),
      frqPointer(0),
      prxPointer(0),
      skipPointer(0),
      skipStreamPlaced(false),
      hasSkipData(false),
      reader(reader_),
      frqStream(nullptr),
      entriesRead(0),
      docFreq(0),
      currentFreq(0),
      deletions(nullptr),
      maxDoc(reader_->maxDoc()) {
    frqStream = reader->frqStream->clone();
    skipInterval = reader->termDictionary->skipInterval();
    deletions = reader->retainDeletions();
}

SegmentTermDocs::~SegmentTermDocs() {
    SegmentTermDocs::close();
}

void SegmentTermDocs::seek(const TermInfo* info) {
    entriesRead = 0;
    currentDoc = 0;
    currentFreq = 0;
    skipDoc = 0;
    skipEntriesRead = 0;
    skipStreamPlaced = false;
    if (info == nullptr) {
        docFreq = 0;
        skipEntryCount = 0;
        hasSkipData = false;
        return;
    }
    docFreq = info->docFreq;
    skipEntryCount = docFreq / skipInterval;
    hasSkipData = docFreq >= skipInterval;
    frqPointer = info->freqPointer;
    prxPointer = info->proxPointer;
    skipPointer = info->freqPointer + info->skipOffset;
    frqStream->seek(info->freqPointer);
}

void SegmentTermDocs::seek(Term* term) {
    TermInfo info;
    const bool present = reader->termDictionary->get(term, &info);
    seek(present ? static_cast<const TermInfo*>(&info) : nullptr);
}

void SegmentTermDocs::seek(TermEnum* termEnum) {
    SegmentTermEnum* segmentEnum = dynamic_cast<SegmentTermEnum*>(termEnum);
    if (segmentEnum != nullptr) {
        // The enumerator walks this segment's dictionary: its entry needs no lookup.
        TermInfo info;
        segmentEnum->termInfoInto(&info);
        seek(static_cast<const TermInfo*>(&info));
        return;
    }
    seek(termEnum->term(false));
}

void SegmentTermDocs::readEntry() {
    const uint32_t docCode = static_cast<uint32_t>(frqStream->readVarInt32());
    const int64_t doc = static_cast<int64_t>(currentDoc) + (docCode >> 1);
    if (doc < 0 || doc >= maxDoc) {
        // Scorers index norms and deletion sets with this number.
        throw KavrelError(ErrorIo, "postings hold a document number outside the segment");
    }
    if (entriesRead > 0 && (docCode >> 1) == 0) {
        // Documents strictly increase; a repeated one would be counted twice by scorers
        // that tally the clauses matching a document (past the end of their tables).
        throw KavrelError(ErrorIo, "postings repeat a document");
    }
    currentDoc = static_cast<int32_t>(doc);
    if ((docCode & 1) != 0) {
        currentFreq = 1;
    } else {
        currentFreq = frqStream->readVarInt32();
    }
    ++entriesRead;
}

bool SegmentTermDocs::next() {
    while (entriesRead < docFreq) {
        readEntry();
        if (deletions == nullptr || !deletions->get(currentDoc)) {
            return true;
        }
        onSkippedDocument();
    }
    return false;
}

int32_t SegmentTermDocs::read(int32_t* docs, int32_t* freqs, int32_t length) {
    int32_t filled = 0;
    while (filled < length && entriesRead < docFreq) {
        readEntry();
        if (deletions == nullptr || !deletions->get(currentDoc)) {
            docs[filled] = currentDoc;
            freqs[filled] = currentFreq;
            ++filled;
        }
    }
    return filled;
}

bool SegmentTermDocs::skipTo(int32_t target) {
    // Only terms with at least skipInterval documents carry skip data; for the others the
    // skip offset is meaningless and is never followed. A target at or below the last skip
    // entry read cannot be jumped to: the scan below finds it.
    if (hasSkipData && target > skipDoc) {
        if (skipStream == nullptr) {
            skipStream = frqStream->clone();
        }
        if (!skipStreamPlaced) {
            skipStream->seek(skipPointer);
            skipStreamPlaced = true;
        }
        int32_t lastSkipDoc = skipDoc;
        int64_t lastFrqPointer = frqStream->position();
        int64_t lastPrxPointer = -1;
        int32_t skipped = -1 - (entriesRead % skipInterval);
        while (target > skipDoc) {
            lastSkipDoc = skipDoc;
            lastFrqPointer = frqPointer;
            lastPrxPointer = prxPointer;
            if (skipDoc != 0 && skipDoc >= currentDoc) {
                skipped += skipInterval;
            }
            if (skipEntriesRead >= skipEntryCount) {
                break;
            }
            // Deltas from a damaged file may overflow; the wrapped values then fail the
            // range checks of the reads that follow instead of misbehaving.
            skipDoc = static_cast<int32_t>(static_cast<uint32_t>(skipDoc) +
                                           static_cast<uint32_t>(skipStream->readVarInt32()));
            frqPointer += skipStream->readVarInt32();
            prxPointer += skipStream->readVarInt32();
            ++skipEntriesRead;
        }
        if (lastFrqPointer > frqStream->position()) {
            frqStream->seek(lastFrqPointer);
            seekPositions(lastPrxPointer);
            currentDoc = lastSkipDoc;
            entriesRead += skipped;
        }
    }
    do {
        if (!next()) {
            return false;
        }
    } while (target > currentDoc);
    return true;
}

void SegmentTermDocs::close() {
    if (frqStream != nullptr) {
        frqStream->close();
        releaseRef(frqStream);
    }
    if (skipStream != nullptr) {
        skipStream->close();
        releaseRef(skipStream);
    }
    releaseRef(deletions);
}

}  // namespace index
}  // namespace vornix
