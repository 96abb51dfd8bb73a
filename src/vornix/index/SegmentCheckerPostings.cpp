// Checking one segment's term dictionary, its sparse index and the postings it points to.
//
// Dictionary (".tis") and sparse index (".tii"), after a 20-byte header (format Int32 -2,
// termCount Int64, indexInterval Int32, skipInterval Int32), per entry:
//   prefixLength VarInt32, suffixLength VarInt32, suffix Chars, fieldNumber VarInt32,
//   docFreq VarInt32, freqDelta VarInt64, proxDelta VarInt64,
//   skipOffset VarInt32 (when docFreq >= skipInterval),
//   indexDelta VarInt64 (".tii" only: the ".tis" position of the entry after the one
//   described). ".tii" entry 0 is the empty term pointing at the first ".tis" entry;
//   entry k describes ".tis" entry k * indexInterval - 1.
// Frequencies (".frq"), per term at its freqPointer, per document in ascending order:
//   DocCode VarInt32: document delta << 1, low bit set when the frequency is 1
//   Freq    VarInt32: only when the low bit is clear
// then docFreq / skipInterval skip entries of three VarInt32: the delta of the document
// of entry k * skipInterval - 1, of the ".frq" position and of the ".prx" position where
// entry k * skipInterval begins.
// Positions (".prx"), per term at its proxPointer, per document, Freq VarInt32 deltas of
// the ascending positions.
#include <algorithm>
#include <cstring>
#include <memory>

#include "vornix/index/FieldInfos.h"
#include "vornix/index/SegmentChecker.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {

using store::IndexInput;
using store::toUtf8;

namespace {

// Walks the term dictionary once in file order and, in a full check, reads the postings of the
// usable terms in step with it, so that gaps and overlaps show as a difference between where one
// term's postings end and where the next term's pointers lead. The walk also collects the
// sparse-index entries the dictionary implies, which are compared with the real ones afterwards,
// so the dictionary has to be walked first. Reading postings adds to per-document digests for the
// vector comparison and returns whether the two postings files still stand where the next term
// begins. A damaged term is reported and passed over by seeking to the next term's pointers; an
// unreadable dictionary entry ends the walk.
constexpr int32_t CurrentFormat = -2;

// Gives up the enumeration through releaseRef instead of delete. Held in an OwnedEnum, it is
// released on the early returns of the checks as well as at their end.
struct EnumDeleter {
    void operator()(SegmentTermEnum* e) const {
        SegmentTermEnum* p = e;
        releaseRef(p);
    }
};
using OwnedEnum = std::unique_ptr<SegmentTermEnum, EnumDeleter>;

}  // namespace

// An FNV-1a style hash taken over 16-bit units instead of bytes: xor, then multiply, wrapping
// modulo 2^64. The cast to uint16_t keeps a unit from being sign-extended into the upper bits.
// Empty text gives the starting constant.
uint64_t checkTextHash(const TCHAR* text, int32_t length) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < length; ++i) {
        h = (h ^ static_cast<uint16_t>(text[i])) * 1099511628211ull;
    }
    return h;
}

// Chains a value into a running hash with multiply and xor-shift steps, so the order of the values
// matters. The `value + 1` lets a value of 0 change the hash too: a single position 0 does not
// leave the same sum as no position at all.
uint64_t checkMix(uint64_t h, uint64_t value) {
    uint64_t z = h + 0x9E3779B97F4A7C15ull * (value + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Header trouble ends the check here, before the sparse index is looked at. Otherwise each entry
// is tested for field, order, document frequency and pointers, then its postings are read if those
// tests leave it usable, and the totals and file ends are compared last.
void SegmentChecker::checkDictionary() {
    tis = find(u".tis");
    frq = find(u".frq");
    prx = find(u".prx");
    if (tis == nullptr) {
        return;
    }
    IndexInput* in = tis->input;
    OwnedEnum terms;
    try {
        in->seek(0);
        // The constructor reads the header, which leaves the input at the first entry; `headerEnd`
        // below depends on that.
        terms.reset(new SegmentTermEnum(in, fieldInfos, false));
    } catch (const KavrelError& e) {
        fault(*tis, 0, std::string("header unreadable: ") + e.narrowMessage());
        return;
    }
    tisFormat = terms->getFormat();
    skipInterval = terms->getSkipInterval();
    indexInterval = terms->getIndexInterval();
    const int64_t headerEnd = in->position();
    const int64_t termCount = terms->getTermCount();
    // The smallest entry takes six bytes.
    if (termCount > (in->length() - headerEnd) / 6) {
        // Six bytes are one for each of the two lengths, the field number, the document frequency
        // and the two pointer deltas, with an empty suffix. The count is only reported here: the
        // walk still goes on and stops where the entries do.
        fault(*tis, 4, "term count " + std::to_string(termCount) + " does not fit in the file");
    }
    const bool readPostingsToo = !quick && frq != nullptr && prx != nullptr;
    if (readPostingsToo) {
        // -1 marks a field without a digest slot. It stays so for all fields when the lengths
        // tested below disagree with the document count, for example unless 10 documents come with
        // 80 bytes of ".fdx" and 84 of ".tvx".
        vectorSlotOfField.assign(static_cast<size_t>(fieldInfos->count()), -1);
        // The digests are sized by the document count, which the catalogue gives: only
        // when the stored-fields index agrees with it is it safe to allocate by.
        const CheckedFile* fdx = find(u".fdx");
        const CheckedFile* tvx = find(u".tvx");
        if (tvx != nullptr && fdx != nullptr &&
            fdx->length() == 8 * static_cast<int64_t>(docCount) &&
            tvx->length() == 4 + 8 * static_cast<int64_t>(docCount)) {
            for (int32_t i = 0; i < fieldInfos->count(); ++i) {
                if (fieldInfos->infoAt(i)->storeTermVector) {
                    // Slots are numbered densely over the fields that store vectors, so fields
                    // without vectors take no room in the digests.
                    vectorSlotOfField[static_cast<size_t>(i)] = vectorFieldCount++;
                }
            }
        }
        // One row per document, one column per vector field: with 3 such fields, column 1 of
        // document 2 is at 2 * 3 + 1 = 7. Without vector fields the arrays are empty, and the -1
        // slots keep readPostings from indexing them.
        const size_t slots = static_cast<size_t>(docCount) * vectorFieldCount;
        termDigest.assign(slots, 0);
        positionDigest.assign(slots, 0);
        slotFlags.assign(slots, 0);
        try {
            frq->input->seek(0);
            prx->input->seek(0);
        } catch (const KavrelError&) {
        }
    }
    expectedIndex.clear();
    // Entry 0 of the sparse index is not made from a dictionary entry, so it is put in before the
    // walk. Its pointer is the first byte after the dictionary header.
    expectedIndex.push_back({fieldInfos->nameAt(-1), std::u16string(), TermInfo(), headerEnd});

    const TCHAR* lastField = nullptr;
    const FieldInfo* fi = nullptr;
    int64_t lastFreqPointer = 0;
    int64_t lastProxPointer = 0;
    int64_t read = 0;
    TermInfo info;
    std::u16string text;
    std::u16string fieldName;
    bool allPostingsRead = true;
    for (; read < termCount; ++read) {
        const int64_t at = in->position();
        try {
            if (!terms->next()) {
                break;
            }
        } catch (const KavrelError& e) {
            fault(*tis, at, std::string("entry unreadable: ") + e.narrowMessage());
            postingsInSync = false;
            // An entry is coded as differences from the one before, and nothing marks where the
            // next one starts, so the walk cannot resume after an unreadable entry.
            break;
        }
        const Term* term = terms->currentTerm();
        terms->termInfoInto(&info);
        text.assign(term->text(), static_cast<size_t>(term->textLength()));
        // Compares the pointers, not the text, so the field lookup is repeated only when the
        // name's address changes.
        if (term->field() != lastField) {
            lastField = term->field();
            fi = fieldInfos->infoFor(lastField);
            fieldName.assign(lastField);
        }
        // Kept for readPostings, which reports a wrong skip offset at the dictionary entry that
        // holds it.
        currentEntryAt = at;
        // Tells whether the document frequency and the pointers can be followed. A wrong field or
        // a wrong sort order does not clear it: such a term's postings are still read, which keeps
        // the files in step for the next term.
        bool usable = true;
        if (fi == nullptr) {
            fault(*tis, at, "term " + toUtf8(text) + " has a field number not in the field table",
                  -1, fieldName, text);
        } else if (!fi->isIndexed) {
            fault(*tis, at, "term of field " + toUtf8(fieldName) + ", which is not indexed", -1,
                  fieldName, text);
        }
        const Term* previous = terms->previousTerm();
        // Equality counts as a fault too, so a term listed twice is caught here.
        if (read > 0 && previous != nullptr && previous->compareTo(term) >= 0) {
            fault(*tis, at,
                  "term " + toUtf8(fieldName) + ":" + toUtf8(text) + " does not sort after " +
                      toUtf8(previous->field()) + ":" +
                      toUtf8(std::u16string(previous->text(),
                                            static_cast<size_t>(previous->textLength()))),
                  -1, fieldName, text);
        }
        if (info.docFreq < 1 || info.docFreq > docCount) {
            fault(*tis, at,
                  "document frequency " + std::to_string(info.docFreq) + " outside 1.." +
                      std::to_string(docCount),
                  -1, fieldName, text);
            // readPostings loops as many times as this number says, so a value out of range must
            // not reach it.
            usable = false;
        }
        // A missing file counts as empty. Each term then fails the length test below and becomes
        // unusable, but no fault is added for the missing file there because `cut` is null.
        const int64_t frqLength = frq != nullptr ? frq->length() : 0;
        const int64_t prxLength = prx != nullptr ? prx->length() : 0;
        // The limits start at 0, so negative pointers end up in this branch as well, and the later
        // branches can take both pointers as non-negative.
        if (info.freqPointer < lastFreqPointer || info.proxPointer < lastProxPointer) {
            fault(*tis, at,
                  "postings pointers " + std::to_string(info.freqPointer) + " and " +
                      std::to_string(info.proxPointer) + " go back from the term before's",
                  -1, fieldName, text);
            usable = false;
        } else if (info.freqPointer >= frqLength || info.proxPointer >= prxLength) {
            // Every term has a posting and a position: a file ending before them was cut.
            const bool inFrq = info.freqPointer >= frqLength;
            CheckedFile* cut = inFrq ? frq : prx;
            if (cut != nullptr) {
                fault(*cut, cut->length(),
                      "the file ends before the postings of " + toUtf8(text) +
                          ", which the "
                          "dictionary places past the ends at " +
                          std::to_string(inFrq ? info.freqPointer : info.proxPointer),
                      -1, fieldName, text);
            }
            usable = false;
        } else if (usable && info.docFreq >= skipInterval &&
                   (info.skipOffset <= 0 || info.freqPointer + info.skipOffset >= frqLength)) {
            // The offset counts from the term's freqPointer. With postings at 100, an offset of 40
            // and a file of 140 bytes, the skip data would begin exactly at the end of the file,
            // which is already outside.
            fault(*tis, at,
                  "skip offset " + std::to_string(info.skipOffset) + " points outside the postings",
                  -1, fieldName, text);
            usable = false;
        }
        // The highest pointers so far are kept, so a term that went back does not lower the limit:
        // after 50 and 20, a pointer of 30 is still reported.
        lastFreqPointer = std::max(lastFreqPointer, info.freqPointer);
        lastProxPointer = std::max(lastProxPointer, info.proxPointer);
        // The entry points past the term it describes, so the position is taken after the term was
        // read, and a term with nothing after it gets no entry. With an interval of 128, 300 terms
        // give entries for terms 127 and 255 besides entry 0, three in all; 256 terms give only
        // two.
        if ((read + 1) % indexInterval == 0 && read + 1 < termCount) {
            expectedIndex.push_back({term->field(), text, info, in->position()});
        }
        if (!readPostingsToo) {
            continue;
        }
        if (!usable) {
            // The postings files were not moved for this term, so their positions say nothing
            // about where the next one should begin. Clearing the flag keeps the next term from
            // being blamed for the gap.
            postingsInSync = false;
            allPostingsRead = false;
            continue;
        }
        // The postings follow each other in dictionary order, back to back.
        if (frq->input->position() != info.freqPointer ||
            prx->input->position() != info.proxPointer) {
            // A difference is a fault only when the term before was read to its end. In other
            // formats skip data is not read, so the position may fall short of the next pointers
            // without damage; there the files are just moved.
            if (postingsInSync && tisFormat == CurrentFormat) {
                fault(*tis, at,
                      "postings pointers " + std::to_string(info.freqPointer) + " and " +
                          std::to_string(info.proxPointer) +
                          ", but the postings of the term before end at " +
                          std::to_string(frq->input->position()) + " and " +
                          std::to_string(prx->input->position()),
                      -1, fieldName, text);
            }
            // Seeking to the term's own pointers brings the walk back in step after a gap or a
            // damaged term.
            frq->input->seek(info.freqPointer);
            prx->input->seek(info.proxPointer);
        }
        // The hash is needed only for terms that go into a digest, so it stays 0 for fields
        // without vectors.
        uint64_t termHash = 0;
        if (fi != nullptr && vectorFieldCount > 0 && fi->storeTermVector) {
            termHash = checkTextHash(text.data(), static_cast<int32_t>(text.size()));
        }
        postingsInSync = readPostings(info, fi, fieldName, termHash, text, nullptr);
        // `postingsInSync` can recover with the next good term, but this flag stays false once a
        // term failed, because the digests then lack some of its postings.
        allPostingsRead = allPostingsRead && postingsInSync;
    }
    dictionaryTerms = read;
    postingsComplete = readPostingsToo && read == termCount && allPostingsRead;
    report.terms += read;
    if (read < termCount) {
        if (read > 0 || termCount > 0) {
            fault(*tis, in->position(),
                  "the dictionary holds " + std::to_string(read) + " of its " +
                      std::to_string(termCount) + " terms");
        }
    } else if (in->position() != in->length()) {
        fault(*tis, in->position(),
              std::to_string(in->length() - in->position()) + " bytes after the last term");
    }
    // The positions mean the end of the postings only if the last term was read whole. An empty
    // dictionary passes this test too, with both files at 0, so any byte they hold is reported.
    if (readPostingsToo && read == termCount && postingsInSync && tisFormat == CurrentFormat) {
        checkPostingsEnds();
    }
    // Has to come after the walk, which fills in the expected entries, the intervals and the
    // number of terms read.
    checkSparseIndex();
}

// Expects both files at the term's pointers and a docFreq and skip offset already tested by the
// caller. On success the files stand just behind the term's data, skip entries included when they
// are read; after false they stand somewhere inside it. `where` and `entryAt` follow the reading
// so that an exception is reported at the right file and offset.
bool SegmentChecker::readPostings(const TermInfo& info, const FieldInfo* fi,
                                  const std::u16string& field, uint64_t termHash,
                                  const std::u16string& text, PostingsSink* sink) {
    IndexInput* freqs = frq->input;
    IndexInput* positions = prx->input;
    const bool withSkips = tisFormat == CurrentFormat && info.docFreq >= skipInterval;
    // A reading for a sink adds nothing to the digests; otherwise the same postings would be
    // counted in them twice.
    const int32_t slot = fi != nullptr && !vectorSlotOfField.empty() && sink == nullptr
                             ? vectorSlotOfField[static_cast<size_t>(fi->number)]
                             : -1;
    skipPoints.clear();
    // 64 bits wide, so that adding the largest delta cannot overflow before the sum is compared
    // with the document count.
    int64_t doc = 0;
    int64_t entryAt = freqs->position();
    CheckedFile* where = frq;
    try {
        for (int32_t n = 1; n <= info.docFreq; ++n) {
            if (withSkips && n % skipInterval == 0) {
                // Taken before entry n is read: `doc` is still the document of entry n - 1, and
                // both positions are where entry n begins. With an interval of 16 and 40 documents
                // this happens at n = 16 and n = 32, which matches 40 / 16 = 2 skip entries.
                skipPoints.push_back(
                    {static_cast<int32_t>(doc), freqs->position(), positions->position()});
            }
            where = frq;
            entryAt = freqs->position();
            // Unsigned, so that the shift does not spread a set top bit. A code of 7 is a delta of
            // 3 with frequency 1; a code of 6 followed by 4 is a delta of 3 with frequency 4.
            const uint32_t code = static_cast<uint32_t>(freqs->readVarInt32());
            const int64_t delta = code >> 1;
            // A delta of 0 is allowed for the first entry, where it means document 0.
            if (n > 1 && delta == 0) {
                fault(*frq, entryAt,
                      "document " + std::to_string(doc) + " appears twice in the postings of " +
                          toUtf8(text),
                      static_cast<int32_t>(doc), field, text);
                return false;
            }
            doc += delta;
            // Besides being a fault in itself, a larger number would index past the digests below.
            if (doc >= docCount) {
                fault(*frq, entryAt,
                      "document " + std::to_string(doc) + " past the segment's " +
                          std::to_string(docCount) + " documents in the postings of " +
                          toUtf8(text),
                      -1, field, text);
                return false;
            }
            int32_t freq = 1;
            if ((code & 1) == 0) {
                freq = freqs->readVarInt32();
                if (freq < 1) {
                    fault(*frq, entryAt,
                          "frequency " + std::to_string(freq) + " of document " +
                              std::to_string(doc) + " in the postings of " + toUtf8(text),
                          static_cast<int32_t>(doc), field, text);
                    return false;
                }
            }
            where = prx;
            int64_t position = 0;
            uint64_t positionsHash = 0;
            for (int32_t j = 0; j < freq; ++j) {
                entryAt = positions->position();
                const int32_t step = positions->readVarInt32();
                // A step of 0 is accepted, so two occurrences may share a position: steps 3, 0, 4
                // give positions 3, 3, 7. The sum is made in 64 bits, so passing the 32-bit limit
                // is noticed instead of wrapping.
                if (step < 0 || position + step > 2147483647) {
                    fault(*prx, entryAt,
                          "position " + std::to_string(position + step) + " of document " +
                              std::to_string(doc) + " goes back from " + std::to_string(position) +
                              " in the positions of " + toUtf8(text),
                          static_cast<int32_t>(doc), field, text);
                    return false;
                }
                position += step;
                positionsHash = checkMix(positionsHash, static_cast<uint64_t>(position));
            }
            report.postings++;
            report.positions += freq;
            if (slot >= 0) {
                // Terms arrive here in dictionary order with their documents inside, while a
                // vector lists the terms of one document. Adding up hashes, with wraparound, gives
                // a result that does not depend on that order. The positions of one term are
                // chained instead, so their order does count.
                const size_t at = static_cast<size_t>(doc) * vectorFieldCount + slot;
                termDigest[at] += checkMix(termHash, static_cast<uint64_t>(freq));
                positionDigest[at] += checkMix(termHash, positionsHash);
            }
            // The binary search depends on the sink's documents being in ascending order.
            if (sink != nullptr &&
                std::binary_search(sink->documents->begin(), sink->documents->end(),
                                   static_cast<int32_t>(doc))) {
                (*sink->found)[static_cast<int32_t>(doc)][text] = freq;
            }
        }
        if (!withSkips) {
            return true;
        }
        where = frq;
        const int64_t skipStart = freqs->position();
        // The skip entries follow the last document directly, so the current position is their
        // true start. A wrong offset is reported against the dictionary, and the entries are still
        // read from here.
        if (skipStart - info.freqPointer != info.skipOffset) {
            fault(*tis, currentEntryAt,
                  "skip offset " + std::to_string(info.skipOffset) + " of " + toUtf8(text) +
                      ", but its skip data begins " + std::to_string(skipStart - info.freqPointer) +
                      " bytes after its postings",
                  -1, field, text);
        }
        // Each skip entry is a set of deltas, the first one counted from document 0 and the term's
        // own pointers. With postings at 100, ".frq" deltas of 22 and 30 stand for positions 122
        // and 152.
        int64_t skipDoc = 0;
        int64_t skipFreq = info.freqPointer;
        int64_t skipProx = info.proxPointer;
        bool skipsSound = true;
        for (size_t k = 0; k < skipPoints.size(); ++k) {
            entryAt = freqs->position();
            skipDoc += freqs->readVarInt32();
            skipFreq += freqs->readVarInt32();
            skipProx += freqs->readVarInt32();
            const SkipPoint& expected = skipPoints[k];
            if (skipsSound && (skipDoc != expected.doc || skipFreq != expected.frqPointer ||
                               skipProx != expected.prxPointer)) {
                fault(*frq, entryAt,
                      "skip entry " + std::to_string(static_cast<int64_t>(k) + 1) + " of " +
                          toUtf8(text) + " says document " + std::to_string(skipDoc) + " at " +
                          std::to_string(skipFreq) + " and " + std::to_string(skipProx) +
                          "; the postings have document " + std::to_string(expected.doc) +
                          " with the next entry at " + std::to_string(expected.frqPointer) +
                          " and " + std::to_string(expected.prxPointer),
                      -1, field, text);
                // The running sums carry an error into the entries that follow, so only the first
                // difference is reported. The rest are still read, because the next term's
                // postings begin after them, and for the same reason the result stays true.
                skipsSound = false;
            }
        }
        return true;
    } catch (const KavrelError& e) {
        fault(*where, entryAt,
              std::string("postings of ") + toUtf8(text) + " unreadable: " + e.narrowMessage(), -1,
              field, text);
        return false;
    }
}

// Valid only right after the last term was read in full, when both files should be at their ends.
void SegmentChecker::checkPostingsEnds() {
    for (CheckedFile* file : {frq, prx}) {
        const int64_t at = file->input->position();
        if (at != file->length()) {
            fault(
                *file, at,
                std::to_string(file->length() - at) + " bytes after the postings of the last term");
        }
    }
}

// Uses what the dictionary walk left behind: the expected entries, both intervals, the format and
// the number of terms read.
void SegmentChecker::checkSparseIndex() {
    CheckedFile* tii = find(u".tii");
    if (tii == nullptr) {
        return;
    }
    IndexInput* in = tii->input;
    OwnedEnum index;
    try {
        in->seek(0);
        // `true` has the enumeration read the extra pointer that sparse-index entries carry, which
        // is compared below.
        index.reset(new SegmentTermEnum(in, fieldInfos, true));
    } catch (const KavrelError& e) {
        fault(*tii, 0, std::string("header unreadable: ") + e.narrowMessage());
        return;
    }
    if (index->getFormat() == CurrentFormat && tisFormat == CurrentFormat &&
        (index->getIndexInterval() != indexInterval || index->getSkipInterval() != skipInterval)) {
        // Byte 12 is where the intervals begin, after the 4-byte format and the 8-byte term count.
        // With different intervals the entries would describe other terms than the expected ones,
        // so comparing them would be pointless.
        fault(*tii, 12, "index and skip intervals differ from the dictionary's");
        return;
    }
    if (dictionaryTerms == 0) {
        // An empty dictionary implies no entries at all, not even the leading empty term.
        expectedIndex.clear();
    }
    const int64_t count = index->getTermCount();
    if (count != static_cast<int64_t>(expectedIndex.size())) {
        // A wrong count does not end the check: the entries both sides have are still compared.
        fault(*tii, 4,
              "holds " + std::to_string(count) + " entries; a dictionary of " +
                  std::to_string(dictionaryTerms) + " terms has " +
                  std::to_string(static_cast<int64_t>(expectedIndex.size())));
    }
    TermInfo info;
    int64_t read = 0;
    for (; read < count; ++read) {
        const int64_t at = in->position();
        try {
            if (!index->next()) {
                break;
            }
        } catch (const KavrelError& e) {
            fault(*tii, at, std::string("entry unreadable: ") + e.narrowMessage());
            return;
        }
        if (read >= static_cast<int64_t>(expectedIndex.size())) {
            // Surplus entries are read but not compared, so that the test for bytes after the last
            // entry still starts from the right place.
            continue;
        }
        const IndexEntry& expected = expectedIndex[static_cast<size_t>(read)];
        const Term* term = index->currentTerm();
        index->termInfoInto(&info);
        const std::u16string text(term->text(), static_cast<size_t>(term->textLength()));
        // The field names are compared by address, which relies on both enumerations handing out
        // the same string for a field; the text is compared by content.
        const bool sameTerm = term->field() == expected.field && text == expected.text;
        // The skip offset is stored only from skipInterval documents up, so for rarer terms it is
        // left out of the comparison.
        const bool sameInfo =
            info.docFreq == expected.info.docFreq &&
            info.freqPointer == expected.info.freqPointer &&
            info.proxPointer == expected.info.proxPointer &&
            (info.docFreq < skipInterval || info.skipOffset == expected.info.skipOffset);
        if (!sameTerm || !sameInfo || index->getIndexPointer() != expected.pointer) {
            fault(*tii, at,
                  "entry " + std::to_string(read) + " (" + toUtf8(term->field()) + ":" +
                      toUtf8(text) + " pointing at " + std::to_string(index->getIndexPointer()) +
                      ") should be " + toUtf8(expected.field) + ":" + toUtf8(expected.text) +
                      " pointing at " + std::to_string(expected.pointer) +
                      " with the same postings pointers",
                  -1, std::u16string(expected.field), expected.text);
            // Pointers are stored as differences, so one wrong entry would make the later ones
            // look wrong as well; the first is enough.
            return;
        }
    }
    if (read == count && in->position() != in->length()) {
        fault(*tii, in->position(),
              std::to_string(in->length() - in->position()) + " bytes after the last entry");
    }
}

}  // namespace index
}  // namespace vornix
