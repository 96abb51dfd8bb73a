// Writes a segment's term dictionary and its sparse index.
#include "vornix/index/TermInfosWriter.h"

#include <algorithm>
#include <vector>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Fills the first four bytes of both files, which puts the term count at offset 4, where close()
// seeks to write it.
constexpr int32_t CurrentFormat = -2;

}  // namespace

TermInfosWriter::TermInfosWriter(store::Directory* directory, const std::u16string& segment,
                                 FieldInfos* fieldInfos_, int32_t indexInterval_)
    : TermInfosWriter(directory, segment, fieldInfos_, indexInterval_, false, nullptr) {}

// Shared by both roles. The main writer creates and owns an index writer through `other`; in that
// index writer `other` points back at the main one, without ownership.
TermInfosWriter::TermInfosWriter(store::Directory* directory, const std::u16string& segment,
                                 FieldInfos* fieldInfos_, int32_t indexInterval_, bool isIndex_,
                                 TermInfosWriter* mainWriter)
    : fieldInfos(fieldInfos_),
      output(nullptr),
      lastTerm(nullptr),
      termCount(0),
      lastIndexPointer(0),
      isIndex(isIndex_),
      other(mainWriter),
      indexInterval(indexInterval_),
      skipInterval(DefaultSkipInterval) {
    if (indexInterval < 1) {
        throw KavrelError(ErrorIllegalArgument, "indexInterval must be at least 1");
    }
    lastTerm = new Term();
    try {
        initialize(directory, segment + (isIndex ? u".tii" : u".tis"));
        if (!isIndex) {
            other = new TermInfosWriter(directory, segment, fieldInfos, indexInterval, true, this);
        }
    } catch (...) {
        // The destructor does not run when this constructor throws, so what was acquired is given
        // back here. If the index writer's construction failed, it has already cleaned up after
        // itself and `other` is still null.
        discardStream(output);
        releaseRef(lastTerm);
        throw;
    }
}

void TermInfosWriter::initialize(store::Directory* directory, const std::u16string& name) {
    output = directory->createOutput(name);
    output->writeInt32(CurrentFormat);
    // The term count is filled in by close().
    output->writeInt64(0);
    // With the 4-byte format and 8-byte count before them, these two numbers end the header at
    // byte 20, where entry 0 begins.
    output->writeInt32(indexInterval);
    output->writeInt32(skipInterval);
}

TermInfosWriter::~TermInfosWriter() {
    // Only a writer that was not closed still holds its files: they stay incomplete.
    discardStream(output);
    // The index writer must leave `other` alone: it is the main writer, which is the one deleting
    // it.
    if (!isIndex) {
        delete other;
    }
    releaseRef(lastTerm);
}

void TermInfosWriter::add(Term* term, const TermInfo* termInfo) {
    // Runs before the new entry is written, because the index writer reads this output's position
    // as the start of that entry. With an interval of 128, entry 128 is preceded by an index entry
    // holding term 127; at entry 0 it is the initial empty term.
    if (!isIndex && termCount % indexInterval == 0) {
        other->add(lastTerm, &lastInfo);
    }

    int32_t length = term->textLength();
    // Only the text is compared, so a prefix can carry over from another field. After "apple",
    // "apply" is written as prefix 4, suffix length 1 and "y".
    int32_t prefix =
        util::textDifference(lastTerm->text(), lastTerm->textLength(), term->text(), length);
    output->writeVarInt32(prefix);
    output->writeVarInt32(length - prefix);
    output->writeChars(term->text(), prefix, length - prefix);
    output->writeVarInt32(fieldInfos->numberOf(term->field()));

    output->writeVarInt32(termInfo->docFreq);
    output->writeVarInt64(termInfo->freqPointer - lastInfo.freqPointer);
    output->writeVarInt64(termInfo->proxPointer - lastInfo.proxPointer);
    // The reader has to make the same choice from docFreq and the header's skipInterval: with 16,
    // a term in 15 documents has no offset and one in 16 has it.
    if (termInfo->docFreq >= skipInterval) {
        output->writeVarInt32(termInfo->skipOffset);
    }
    if (isIndex) {
        // `other` is the main writer here. The first index entry gives 20 - 0 = 20, the end of the
        // header; later ones give the distance between indexed positions.
        int64_t mainPosition = other->output->position();
        output->writeVarInt64(mainPosition - lastIndexPointer);
        lastIndexPointer = mainPosition;
    }

    lastInfo.set(termInfo);
    ++termCount;
    // A count of 1 means that nobody else holds the last term, so its storage can be overwritten.
    // Otherwise it is let go unchanged and the caller's term is kept by reference.
    if (lastTerm->getRefCount() == 1) {
        // Interned again by the copy, so the name outlives the caller's term.
        lastTerm->set(term->field(), term->text(), length, true);
    } else {
        releaseRef(lastTerm);
        term->addRef();
        lastTerm = term;
    }
}

// Entry 0 was encoded against the empty term, so it goes through add(). The later ones depend only
// on their predecessor: moving all pointers by the same amount leaves their deltas unchanged, and
// their bytes stay valid.
void TermInfosWriter::appendWritten(store::Directory* directory, const std::u16string& segment,
                                    int64_t frqStart, int64_t prxStart) {
    // The other writer's index: where each of its entries stands, as the reader loads it.
    struct IndexPoint {
        const TCHAR* field;
        std::u16string text;
        TermInfo info;
        int64_t pointer;
    };
    std::vector<IndexPoint> points;
    {
        store::IndexInput* indexInput = directory->open(segment + u".tii");
        StreamGuard<store::IndexInput> input(indexInput);
        RefGuard<SegmentTermEnum> index(new SegmentTermEnum(indexInput, fieldInfos, true));
        while (index->next()) {
            const Term* term = index->currentTerm();
            points.push_back(IndexPoint{term->field(),
                                        std::u16string(term->text(), term->textLength()),
                                        TermInfo(), index->getIndexPointer()});
            index->termInfoInto(&points.back().info);
        }
        input.close();
    }
    store::IndexInput* entryInput = directory->open(segment + u".tis");
    StreamGuard<store::IndexInput> input(entryInput);
    RefGuard<SegmentTermEnum> entries(new SegmentTermEnum(entryInput, fieldInfos, false));
    const int64_t count = entries->getTermCount();
    // The interval of the files being read, which may differ from indexInterval here. It serves
    // only to find entries, not to decide which ones this index gets.
    const int64_t interval = entries->getIndexInterval();
    // The entry `at` of the other writer's, as a term and an info with pointers here; the
    // input then stands at the start of the next entry.
    TermInfo info;
    // Seeks through the points only when stepping would take `interval` entries or more. Point k
    // stands for entry k*interval - 1, so with interval 4 and `at` 10, k is 2: the enumeration is
    // set to entry 7 and steps over 8 and 9 to 10.
    auto standOn = [&](int64_t at) {
        if (entries->getPosition() > at || at - entries->getPosition() >= interval) {
            const size_t k = static_cast<size_t>(
                std::min<int64_t>((at + 1) / interval, static_cast<int64_t>(points.size()) - 1));
            const IndexPoint& point = points[k];
            entries->seekEntry(point.pointer, static_cast<int64_t>(k) * interval - 1, point.field,
                               point.text.data(), static_cast<int32_t>(point.text.size()),
                               &point.info);
        }
        while (entries->getPosition() < at) {
            entries->next();
        }
        entries->termInfoInto(&info);
        // The info was just overwritten with the other writer's pointers, so the shift is applied
        // once per call and does not build up.
        info.freqPointer += frqStart;
        info.proxPointer += prxStart;
    };
    // Must come before standOn(): without entries there are no points to choose from, and the last
    // entry would be number -1.
    if (count == 0) {
        input.close();
        return;
    }
    standOn(0);
    const int64_t first = termCount;
    add(entries->term(false), &info);
    // The bytes of the entries after the first, copied in pieces: before each entry whose
    // number here is a multiple of indexInterval, the index takes the entry before it.
    StreamGuard<store::IndexInput> bytes(directory->open(segment + u".tis"));
    int64_t copied = entries->getFilePointer();
    bytes->seek(copied);
    auto copyTo = [&](int64_t end) {
        uint8_t chunk[16384];
        while (copied < end) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(end - copied, sizeof chunk));
            bytes->readBytes(chunk, n);
            output->writeBytes(chunk, n);
            copied += n;
        }
    };
    // `m` counts in the other writer's entries. With 130 entries here and an interval of 128, the
    // first m is 128 - 2 = 126, which becomes entry 256. When `first` is itself a multiple, add()
    // has already indexed entry 0, so m starts a whole interval later.
    for (int64_t m = indexInterval - first % indexInterval; m < count; m += indexInterval) {
        standOn(m - 1);
        // The copy has to reach the start of entry m before the index entry is added, since that
        // entry records the current output position.
        copyTo(entries->getFilePointer());
        other->add(entries->term(false), &info);
    }
    copyTo(bytes->length());
    // Restores the state add() would have left, so that the next term is encoded against the last
    // copied one and the count decides correctly when an index entry is due.
    standOn(count - 1);
    lastTerm->set(entries->currentTerm()->field(), entries->currentTerm()->text(),
                  entries->currentTerm()->textLength(), true);
    lastInfo.set(&info);
    termCount = first + count;
    bytes.close();
    input.close();
}

void TermInfosWriter::close() {
    StreamCloser closer;
    if (output != nullptr) {
        // A failure here is kept rather than thrown at once, so that this output and the index
        // writer still get closed.
        try {
            output->seek(4);
            output->writeInt64(termCount);
        } catch (const KavrelError& e) {
            closer.keep(e);
        }
        closer.close(output);
    }
    if (!isIndex && other != nullptr) {
        try {
            other->close();
        } catch (const KavrelError& e) {
            closer.keep(e);
        }
        delete other;
        other = nullptr;
    }
    releaseRef(lastTerm);
    closer.finish();
}

}  // namespace index
}  // namespace vornix
