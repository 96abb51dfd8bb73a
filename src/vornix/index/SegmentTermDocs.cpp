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

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "vornix/index/SegmentReader.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/SkipTableCache.h"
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
      maxDoc(reader_->maxDoc()),
      frqBuffered(nullptr),
      skipBuffered(nullptr),
      passedFreqs(0),
      skipTableSought(false),
      skipTableIndex(0) {
    frqStream = reader->frqStream->clone();
    // A clone of the reader's own input class is buffered as that input is, which the class
    // alone tells without a search of the class tree.
    if (typeid(*frqStream) == typeid(*reader->frqStream)) {
        frqBuffered = reader->frqStreamBuffered ? static_cast<store::BufferedIndexInput*>(frqStream)
                                                : nullptr;
    } else {
        frqBuffered = dynamic_cast<store::BufferedIndexInput*>(frqStream);
    }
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
    passedFreqs = 0;
    skipTable.reset();
    skipTableSought = false;
    skipTableIndex = 0;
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

template <typename Input>
void SegmentTermDocs::readEntryFrom(Input& in) {
    const uint32_t docCode = static_cast<uint32_t>(in.readVarInt32());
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
        currentFreq = in.readVarInt32();
    }
    ++entriesRead;
}

void SegmentTermDocs::readEntry() {
    if (frqBuffered != nullptr) {
        readEntryFrom(*frqBuffered);
    } else {
        readEntryFrom(*frqStream);
    }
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

template <typename Input>
int32_t SegmentTermDocs::readFrom(Input& in, int32_t* docs, int32_t* freqs, int32_t length) {
    int32_t filled = 0;
    while (filled < length && entriesRead < docFreq) {
        readEntryFrom(in);
        if (deletions == nullptr || !deletions->get(currentDoc)) {
            docs[filled] = currentDoc;
            freqs[filled] = currentFreq;
            ++filled;
        }
    }
    return filled;
}

int32_t SegmentTermDocs::read(int32_t* docs, int32_t* freqs, int32_t length) {
    return frqBuffered != nullptr ? readFrom(*frqBuffered, docs, freqs, length)
                                  : readFrom(*frqStream, docs, freqs, length);
}

template <typename Input>
void SegmentTermDocs::readSkipEntries(Input& in, int32_t target, int32_t& lastSkipDoc,
                                      int64_t& lastFrqPointer, int64_t& lastPrxPointer,
                                      int32_t& skipped) {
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
                                       static_cast<uint32_t>(in.readVarInt32()));
        frqPointer += in.readVarInt32();
        prxPointer += in.readVarInt32();
        ++skipEntriesRead;
    }
}

template <typename Input>
bool SegmentTermDocs::scanTo(Input& in, int32_t target) {
    // Every entry read and not stopped on, deleted or below the target, leaves its
    // positions behind.
    while (entriesRead < docFreq) {
        readEntryFrom(in);
        if (deletions == nullptr || !deletions->get(currentDoc)) {
            if (currentDoc >= target) {
                return true;
            }
        }
        passedFreqs += currentFreq;
    }
    return false;
}

std::shared_ptr<const SkipTable> SegmentTermDocs::decodeSkipTable() {
    // Each entry takes three bytes at least: a count the file cannot hold is damage, left
    // to the walk to report where it gets to it.
    if (skipStream == nullptr) {
        skipStream = frqStream->clone();
        skipBuffered = dynamic_cast<store::BufferedIndexInput*>(skipStream);
    }
    if (skipPointer < 0 || skipPointer > skipStream->length() ||
        int64_t(skipEntryCount) * 3 > skipStream->length() - skipPointer) {
        return nullptr;
    }
    auto table = std::make_shared<SkipTable>();
    table->docs.reserve(static_cast<size_t>(skipEntryCount));
    table->frqPointers.reserve(static_cast<size_t>(skipEntryCount));
    table->prxPointers.reserve(static_cast<size_t>(skipEntryCount));
    skipStream->seek(skipPointer);
    skipStreamPlaced = false;
    const bool decoded = skipBuffered != nullptr ? decodeSkipEntries(*skipBuffered, *table)
                                                 : decodeSkipEntries(*skipStream, *table);
    return decoded ? table : nullptr;
}

template <typename Input>
bool SegmentTermDocs::decodeSkipEntries(Input& in, SkipTable& table) {
    int64_t doc = -1;
    int64_t frq = frqPointer;
    int64_t prx = prxPointer;
    for (int32_t k = 0; k < skipEntryCount; ++k) {
        const int64_t next = (k == 0 ? 0 : doc) + static_cast<uint32_t>(in.readVarInt32());
        frq += in.readVarInt32();
        prx += in.readVarInt32();
        if (next <= doc || next >= maxDoc) {
            return false;
        }
        doc = next;
        table.docs.push_back(static_cast<int32_t>(doc));
        table.frqPointers.push_back(frq);
        table.prxPointers.push_back(prx);
    }
    return true;
}

std::shared_ptr<const SkipTable> SegmentTermDocs::findSkipTable() {
    if (skipEntryCount < SkipTableCache::MinEntries) {
        return nullptr;
    }
    std::shared_ptr<const SkipTable> table = reader->skipTables.find(skipPointer);
    if (table != nullptr) {
        return table->docs.size() == static_cast<size_t>(skipEntryCount) ? table : nullptr;
    }
    table = decodeSkipTable();
    if (table != nullptr) {
        reader->skipTables.keep(skipPointer, table);
    }
    return table;
}

void SegmentTermDocs::jumpWithTable(int32_t target) {
    const std::vector<int32_t>& docs = skipTable->docs;
    const int32_t count = static_cast<int32_t>(docs.size());
    int32_t low = skipTableIndex;
    if (low >= count || docs[static_cast<size_t>(low)] >= target) {
        return;
    }
    // Targets mostly lie a little ahead: gallop from the last entry jumped to, then bisect
    // between the last entry below the target and the first one not below it.
    int32_t step = 1;
    int32_t high = low + 1;
    while (high < count && docs[static_cast<size_t>(high)] < target) {
        low = high;
        step *= 2;
        high = count - low > step ? low + step : count;
    }
    const int32_t k =
        static_cast<int32_t>(std::lower_bound(docs.begin() + low + 1, docs.begin() + high, target) -
                             docs.begin()) -
        1;
    skipTableIndex = k;
    const size_t entry = static_cast<size_t>(k);
    if (skipTable->frqPointers[entry] > frqStream->position()) {
        frqStream->seek(skipTable->frqPointers[entry]);
        seekPositions(skipTable->prxPointers[entry]);
        passedFreqs = 0;
        currentDoc = docs[entry];
        entriesRead = (k + 1) * skipInterval - 1;
    }
}

bool SegmentTermDocs::skipTo(int32_t target) {
    if (hasSkipData && !skipTableSought) {
        skipTableSought = true;
        skipTable = findSkipTable();
    }
    // Only terms with at least skipInterval documents carry skip data; for the others the
    // skip offset is meaningless and is never followed. A target at or below the last skip
    // entry read cannot be jumped to: the scan below finds it.
    if (skipTable != nullptr) {
        jumpWithTable(target);
    } else if (hasSkipData && target > skipDoc) {
        if (skipStream == nullptr) {
            skipStream = frqStream->clone();
            skipBuffered = dynamic_cast<store::BufferedIndexInput*>(skipStream);
        }
        if (!skipStreamPlaced) {
            skipStream->seek(skipPointer);
            skipStreamPlaced = true;
        }
        int32_t lastSkipDoc = skipDoc;
        int64_t lastFrqPointer = frqStream->position();
        int64_t lastPrxPointer = -1;
        int32_t skipped = -1 - (entriesRead % skipInterval);
        if (skipBuffered != nullptr) {
            readSkipEntries(*skipBuffered, target, lastSkipDoc, lastFrqPointer, lastPrxPointer,
                            skipped);
        } else {
            readSkipEntries(*skipStream, target, lastSkipDoc, lastFrqPointer, lastPrxPointer,
                            skipped);
        }
        if (lastFrqPointer > frqStream->position()) {
            frqStream->seek(lastFrqPointer);
            seekPositions(lastPrxPointer);
            passedFreqs = 0;
            currentDoc = lastSkipDoc;
            entriesRead += skipped;
        }
    }
    // At least one entry further, as next() would go.
    return frqBuffered != nullptr ? scanTo(*frqBuffered, target) : scanTo(*frqStream, target);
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
    frqBuffered = nullptr;
    skipBuffered = nullptr;
    releaseRef(deletions);
}

}  // namespace index
}  // namespace vornix
