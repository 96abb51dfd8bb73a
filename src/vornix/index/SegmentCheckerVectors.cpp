// Checking one segment's term vectors: their layout, and each vector against the postings.
//
// ".tvx": format Int32, then per document an Int64: where its entry begins in ".tvd".
// ".tvd": format Int32, then per document:
//   fieldCount VarInt32; fieldCount field numbers VarInt32 (format 2: absolute; older:
//   deltas); fieldCount VarInt64 deltas of the field entries' positions in ".tvf".
// ".tvf": format Int32, then per field entry:
//   termCount VarInt32; bits Byte (format 2; 0x01 positions, 0x02 offsets; older: a
//   VarInt32, ignored); per term: prefix VarInt32, suffixLength VarInt32, suffix Chars,
//   freq VarInt32, with positions freq VarInt32 deltas, with offsets freq pairs of
//   VarInt32 (start minus the previous end, end minus start).
//
// The vector of a document's field lists the same terms with the same frequencies and
// positions as the postings do for that document. The postings walk adds a hash of each
// (term, frequency) and (term, positions) into the document's slot; reading a vector
// takes the same hashes away again, so a slot whose vector was read ends at zero exactly
// when both agree. The few slots that do not are read a second time, term by term, to
// name what differs. A document without a vector for the field is no fault: a field gets
// vectors per document, while the field table records whether any document had them.
#include <algorithm>
#include <memory>
#include <string_view>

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

// Highest format this code reads. Formats 1 and 2 are accepted, and every test of the form "format
// >= VectorFormat" picks the newer layout.
constexpr int32_t VectorFormat = 2;
constexpr uint8_t PositionsBit = 0x01;
constexpr uint8_t OffsetsBit = 0x02;
// Bits of a slot's flags. SlotRead marks a slot whose vector was read to its end, and only such
// slots are compared. SlotHasPositions says that the position digest was reduced as well and may
// be judged.
constexpr uint8_t SlotRead = 0x01;
constexpr uint8_t SlotHasPositions = 0x02;
// Slots explained term by term; more are only counted.
constexpr size_t ExplainedMismatches = 20;

// Silences a log for one block.
struct Silence {
    // Keeps the earlier state instead of assuming the log was loud, so nested blocks restore
    // correctly. The log is held by reference and must outlive the block.
    explicit Silence(CheckLog& log_) : log(log_), was(log_.silenced) { log.silenced = true; }
    ~Silence() { log.silenced = was; }
    CheckLog& log;
    bool was;
};

}  // namespace

// Walks the three files in step: each document's pointer from ".tvx" leads to its entry in ".tvd",
// whose pointers lead to the field entries in ".tvf". Reading those entries subtracts their hashes
// from the digests, so the postings' hashes must be in the slots by the time
// compareVectorsWithPostings runs at the end.
void SegmentChecker::checkVectors() {
    CheckedFile* tvx = find(u".tvx");
    CheckedFile* tvd = find(u".tvd");
    CheckedFile* tvf = find(u".tvf");
    // A segment with none of the three files simply has no vectors, which is no fault. A partial
    // set is reported and not read further.
    if (tvx == nullptr) {
        if (tvd != nullptr || tvf != nullptr) {
            missing(u".tvx", "the term vector index beside the other term vector files");
        }
        return;
    }
    if (tvd == nullptr || tvf == nullptr) {
        missing(tvd == nullptr ? u".tvd" : u".tvf", "a term vector file beside the others");
        return;
    }
    for (const CheckedFile* file : {tvx, tvd, tvf}) {
        countBytes(*file);
    }
    // Widened before the multiplication so that a large document count cannot overflow 32 bits.
    // Three documents give 4 + 8 * 3 = 28 bytes. A wrong length is reported, but the check goes on
    // with the entries that exist.
    const int64_t expected = 4 + 8 * static_cast<int64_t>(docCount);
    if (tvx->length() != expected) {
        fault(*tvx, -1,
              "length " + std::to_string(tvx->length()) + " for " + std::to_string(docCount) +
                  " documents, expected " + std::to_string(expected));
    }
    int32_t formats[3] = {0, 0, 0};
    CheckedFile* all[3] = {tvx, tvd, tvf};
    // Reading the format also leaves each stream at byte 4, where the first entry is expected. The
    // loop over the documents relies on that starting position.
    for (int i = 0; i < 3; ++i) {
        try {
            all[i]->input->seek(0);
            formats[i] = all[i]->input->readInt32();
        } catch (const KavrelError& e) {
            fault(*all[i], 0, std::string("format unreadable: ") + e.narrowMessage());
            return;
        }
        if (formats[i] < 1 || formats[i] > VectorFormat) {
            fault(*all[i], 0, "unknown format " + std::to_string(formats[i]));
            return;
        }
    }
    // Kept apart because the layouts of ".tvd" and ".tvf" are each decoded by their own file's
    // format.
    tvdFormat = formats[1];
    tvfFormat = formats[2];
    // A quick check ends with lengths and formats. No vector is read, so no slot is compared
    // either.
    if (quick) {
        return;
    }
    IndexInput* index = tvx->input;
    IndexInput* docs = tvd->input;
    IndexInput* vectors = tvf->input;
    // Counts only whole pointers that are present, and never more than the segment's documents.
    // With 3 documents and a ".tvx" of 20 bytes, (20 - 4) / 8 leaves 2 to read.
    const int32_t documents = static_cast<int32_t>(
        std::max<int64_t>(0, std::min<int64_t>(docCount, (tvx->length() - 4) / 8)));
    std::vector<int32_t> numbers;
    std::vector<int64_t> pointers;
    // True while the entry before was read to its end, so that the stream position of ".tvd" is
    // where the next entry has to begin.
    bool inSync = true;
    for (int32_t doc = 0; doc < documents; ++doc) {
        const int64_t indexAt = 4 + 8 * static_cast<int64_t>(doc);
        int64_t at = indexAt;
        CheckedFile* where = tvx;
        try {
            const int64_t pointer = index->readInt64();
            if (pointer != docs->position()) {
                // Entries must follow each other without gaps. After a broken entry the stream
                // stands somewhere inside it, so a differing pointer is then expected and is
                // followed without a second fault. A pointer outside the file is reported in
                // either case.
                if (inSync || pointer < 4 || pointer >= tvd->length()) {
                    fault(*tvx, indexAt,
                          "document " + std::to_string(doc) + "'s vectors begin at " +
                              std::to_string(pointer) + ", the entry before ends at " +
                              std::to_string(docs->position()),
                          doc);
                }
                // Without a usable pointer this document is skipped. The next one has its own
                // pointer and can still be read.
                if (pointer < 4 || pointer >= tvd->length()) {
                    inSync = false;
                    continue;
                }
                docs->seek(pointer);
            }
            // Assumed lost until the whole document has been read, so each early exit below leaves
            // the right state for the next document.
            inSync = false;
            where = tvd;
            // The pair of file and position is what the handler below reports when a read throws,
            // so it has to move along with the reading.
            at = pointer;
            const int32_t fieldCount = docs->readVarInt32();
            if (fieldCount < 0 || fieldCount > fieldInfos->count()) {
                fault(*tvd, at,
                      "field count " + std::to_string(fieldCount) + " of document " +
                          std::to_string(doc),
                      doc);
                continue;
            }
            numbers.clear();
            pointers.clear();
            int32_t number = 0;
            bool sound = true;
            for (int32_t i = 0; i < fieldCount && sound; ++i) {
                at = docs->position();
                const int32_t value = docs->readVarInt32();
                // In the older format the values 1, 2, 4 stand for the field numbers 1, 3, 7. In
                // format 2 they are the numbers themselves.
                number = tvdFormat >= VectorFormat ? value : number + value;
                const FieldInfo* fi = fieldInfos->infoAt(number);
                if (fi == nullptr || !fi->storeTermVector) {
                    fault(*tvd, at,
                          "field number " + std::to_string(number) + " of document " +
                              std::to_string(doc) +
                              (fi == nullptr ? " is not in the field table"
                                             : " belongs to a field without vectors"),
                          doc);
                    sound = false;
                } else if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) {
                    fault(*tvd, at, "field " + toUtf8(fi->name) + " listed twice", doc, fi->name);
                    sound = false;
                }
                numbers.push_back(number);
            }
            if (!sound) {
                continue;
            }
            // The sum starts anew for each document, so the first delta is an absolute position.
            // Deltas of 4, 30 and 12 give entries at 4, 34 and 46.
            int64_t sum = 0;
            for (int32_t i = 0; i < fieldCount; ++i) {
                sum += docs->readVarInt64();
                pointers.push_back(sum);
            }
            where = tvf;
            for (int32_t i = 0; i < fieldCount && sound; ++i) {
                const FieldInfo* fi = fieldInfos->infoAt(numbers[static_cast<size_t>(i)]);
                // Field entries must also lie end to end. A pointer that differs but is still
                // inside the file is reported and then followed; one outside the file ends the
                // document.
                if (pointers[static_cast<size_t>(i)] != vectors->position()) {
                    fault(*tvd, pointer,
                          "vector of field " + toUtf8(fi->name) + " of document " +
                              std::to_string(doc) + " at " +
                              std::to_string(pointers[static_cast<size_t>(i)]) +
                              ", the entry before ends at " + std::to_string(vectors->position()),
                          doc, fi->name);
                    if (pointers[static_cast<size_t>(i)] < 4 ||
                        pointers[static_cast<size_t>(i)] >= tvf->length()) {
                        sound = false;
                        break;
                    }
                    vectors->seek(pointers[static_cast<size_t>(i)]);
                }
                at = vectors->position();
                // A broken entry has no known end, so false stops the remaining fields of this
                // document.
                sound = readVectorEntry(doc, fi->number, nullptr, nullptr);
            }
            inSync = sound;
        } catch (const KavrelError& e) {
            fault(*where, at, std::string("vectors unreadable: ") + e.narrowMessage(), doc);
            inSync = false;
        }
    }
    // Leftover bytes can be judged only if the last document was read to its end and ".tvx"
    // covered all documents. With no documents at all, both streams still stand at 4 and both
    // files must be 4 bytes long.
    if (inSync && documents == docCount) {
        for (CheckedFile* file : {tvd, tvf}) {
            const int64_t end = file->input->position();
            if (end != file->length()) {
                fault(*file, end,
                      std::to_string(file->length() - end) + " bytes after the last entry");
            }
        }
    }
    compareVectorsWithPostings();
}

// Reads the field entry at the current position of ".tvf" and, on true, leaves the stream right
// behind it. Without collected it subtracts the entry's hashes from the document's slot. With
// collected it gathers the terms, frequencies and term positions in the file instead, and then
// termOffsets must be given too. It reports a malformed entry and returns false; a failing read
// throws to the caller.
bool SegmentChecker::readVectorEntry(int32_t doc, int32_t fieldNumber,
                                     std::vector<std::pair<std::u16string, int32_t>>* collected,
                                     std::vector<int64_t>* termOffsets) {
    CheckedFile* tvf = find(u".tvf");
    IndexInput* in = tvf->input;
    const FieldInfo* fi = fieldInfos->infoAt(fieldNumber);
    const std::u16string field(fi->name);
    const int64_t entryAt = in->position();
    int64_t at = entryAt;
    // Checked before the loop so that a damaged count is caught at the entry itself. With 30 bytes
    // left, at most 10 terms can follow.
    const int32_t termCount = in->readVarInt32();
    // A term takes three bytes at least: prefix, suffix length and frequency.
    if (termCount < 0 || termCount > (in->length() - in->position()) / 3) {
        fault(*tvf, entryAt, "term count " + std::to_string(termCount) + " does not fit", doc,
              field);
        return false;
    }
    // Stays 0 for the older format, so such entries are read without positions and offsets, and
    // only their term digest is compared.
    uint8_t bits = 0;
    if (tvfFormat >= VectorFormat) {
        bits = in->readByte();
        // An unknown bit could mean further data per term that this loop would not step over, so
        // the entry is given up.
        if ((bits & ~(PositionsBit | OffsetsBit)) != 0) {
            fault(*tvf, entryAt, "unknown flag bits " + std::to_string(bits), doc, field);
            return false;
        }
    } else {
        in->readVarInt32();
    }
    const bool withPositions = (bits & PositionsBit) != 0;
    const bool withOffsets = (bits & OffsetsBit) != 0;
    // SIZE_MAX means that no digest is touched: the terms are being collected, or the field has no
    // slot.
    size_t slot = SIZE_MAX;
    if (collected == nullptr && vectorFieldCount > 0 && !vectorSlotOfField.empty() &&
        vectorSlotOfField[static_cast<size_t>(fieldNumber)] >= 0) {
        slot = static_cast<size_t>(doc) * vectorFieldCount +
               vectorSlotOfField[static_cast<size_t>(fieldNumber)];
    }
    // The buffer is shared between calls to save allocations. Within an entry it still holds the
    // term before, whose first characters the next term reuses, so it must not be cleared between
    // terms.
    std::vector<TCHAR>& text = vectorText;
    std::u16string previous;
    int32_t length = 0;
    for (int32_t t = 0; t < termCount; ++t) {
        at = in->position();
        const int32_t prefix = in->readVarInt32();
        const int32_t suffix = in->readVarInt32();
        // The prefix may not reach beyond the term before. As length starts at 0, the first term
        // of an entry must have prefix 0, whatever an earlier entry left in the buffer. Holding
        // the suffix to the bytes left also bounds the buffer's growth.
        if (prefix < 0 || prefix > length || suffix < 0 || suffix > in->length() - in->position()) {
            fault(*tvf, at,
                  "term prefix " + std::to_string(prefix) + " and suffix " + std::to_string(suffix),
                  doc, field);
            return false;
        }
        // Resizing keeps the characters already there, which the prefix needs. Doubling makes
        // repeated growth rare.
        if (text.size() < static_cast<size_t>(prefix + suffix)) {
            text.resize(static_cast<size_t>(prefix + suffix) * 2);
        }
        // Only the suffix is stored, and it is written behind the kept prefix. After "apple",
        // prefix 4 and suffix "y" give "apply".
        in->readChars(text.data(), prefix, suffix);
        length = prefix + suffix;
        const std::u16string_view current(text.data(), static_cast<size_t>(length));
        // The order is strict, so a repeated term is refused too. The first term has nothing to be
        // compared with, which lets an empty term stand there.
        if (t > 0 && !(std::u16string_view(previous) < current)) {
            fault(*tvf, at,
                  "vector term " + toUtf8(std::u16string(current)) + " does not sort after " +
                      toUtf8(previous),
                  doc, field, std::u16string(current));
            return false;
        }
        // A copy is needed because the next term overwrites the buffer that current points into.
        previous.assign(current);
        const int32_t freq = in->readVarInt32();
        if (freq < 1) {
            fault(*tvf, at,
                  "frequency " + std::to_string(freq) + " of vector term " + toUtf8(previous), doc,
                  field, previous);
            return false;
        }
        uint64_t positionsHash = 0;
        if (withPositions) {
            // Positions start from 0 for each term. Steps of 3, 0, 4 give 3, 3, 7, so two
            // occurrences may share a position, but none may go back.
            int64_t position = 0;
            for (int32_t j = 0; j < freq; ++j) {
                const int32_t step = in->readVarInt32();
                if (step < 0) {
                    fault(*tvf, at, "a position of vector term " + toUtf8(previous) + " goes back",
                          doc, field, previous);
                    return false;
                }
                position += step;
                positionsHash = checkMix(positionsHash, static_cast<uint64_t>(position));
            }
        }
        if (withOffsets) {
            // Offsets take no part in the comparison. They are read so that the stream arrives at
            // the next term.
            for (int32_t j = 0; j < freq; ++j) {
                in->readVarInt32();
                in->readVarInt32();
            }
        }
        if (collected != nullptr) {
            collected->emplace_back(previous, freq);
            termOffsets->push_back(at);
        } else if (slot != SIZE_MAX) {
            // Unsigned subtraction wraps around, so the order in which hashes are added and taken
            // away does not matter. That lets the postings, walked by term, be matched with
            // vectors, read by document. The hashes must be formed exactly as in the postings
            // walk.
            const uint64_t h = checkTextHash(previous.data(), length);
            termDigest[slot] -= checkMix(h, static_cast<uint64_t>(freq));
            if (withPositions) {
                positionDigest[slot] -= checkMix(h, positionsHash);
            }
        }
    }
    // Counted on the first reading only, so that explaining a mismatch does not count its terms
    // again.
    if (collected == nullptr) {
        report.vectorTerms += termCount;
        if (slot != SIZE_MAX) {
            // Set only after the last term. An entry given up halfway has already changed its
            // digest, but without SlotRead the comparison passes over it, and its own fault is the
            // one reported.
            slotFlags[slot] |= SlotRead | (withPositions ? SlotHasPositions : 0);
        }
    }
    return true;
}

// Looks for slots that were read and did not end at zero, hands the first ones on to be explained
// and counts the rest.
void SegmentChecker::compareVectorsWithPostings() {
    // If the postings walk was cut short, hashes are absent from the digests and sound vectors
    // would appear to differ.
    if (vectorFieldCount == 0 || !postingsComplete) {
        return;
    }
    std::vector<VectorMismatch> mismatches;
    int64_t unexplained = 0;
    std::vector<int32_t> fieldOfSlot(static_cast<size_t>(vectorFieldCount));
    // Turns the table from field to slot around. With -1, 0, -1, 1 for fields 0 to 3, slot 0
    // belongs to field 1 and slot 1 to field 3.
    for (size_t i = 0; i < vectorSlotOfField.size(); ++i) {
        if (vectorSlotOfField[i] >= 0) {
            fieldOfSlot[static_cast<size_t>(vectorSlotOfField[i])] = static_cast<int32_t>(i);
        }
    }
    for (size_t slot = 0; slot < slotFlags.size(); ++slot) {
        const uint8_t flags = slotFlags[slot];
        // Here no vector was read for this document and field, so the postings' hashes are still
        // in the slot and a digest other than zero says nothing.
        if ((flags & SlotRead) == 0) {
            continue;
        }
        if (termDigest[slot] != 0 ||
            ((flags & SlotHasPositions) != 0 && positionDigest[slot] != 0)) {
            if (mismatches.size() < ExplainedMismatches) {
                // Undoes the numbering used when reading, document * vectorFieldCount + field
                // slot. With 3 vector fields, slot 17 is document 5 and field slot 2.
                mismatches.push_back({static_cast<int32_t>(slot / vectorFieldCount),
                                      fieldOfSlot[slot % static_cast<size_t>(vectorFieldCount)]});
            } else {
                unexplained++;
            }
        }
    }
    // Mismatches are counted as unexplained only once the list is full, so an empty list means
    // there are none at all.
    if (mismatches.empty()) {
        return;
    }
    explainMismatches(mismatches);
    if (unexplained > 0) {
        fault(*find(u".tvf"), -1,
              std::to_string(unexplained) + " more document vectors differ from the postings");
    }
}

// Gathers what the postings hold for the listed documents, then reads each vector again and names
// the differences both ways. The postings are ordered by term, so one walk over the whole term
// list serves all mismatches together.
void SegmentChecker::explainMismatches(const std::vector<VectorMismatch>& mismatches) {
    CheckedFile* tvx = find(u".tvx");
    CheckedFile* tvd = find(u".tvd");
    CheckedFile* tvf = find(u".tvf");
    // What the postings hold for the documents in question, per field.
    std::map<int32_t, std::vector<int32_t>> docsOfField;
    for (const VectorMismatch& m : mismatches) {
        docsOfField[m.fieldNumber].push_back(m.document);
    }
    for (auto& entry : docsOfField) {
        std::sort(entry.second.begin(), entry.second.end());
    }
    // Frequencies by field number, document and term text, filled through the sink during the walk
    // below.
    std::map<int32_t, std::map<int32_t, std::map<std::u16string, int32_t>>> found;
    try {
        // This repeats reading that was done before, so whatever it finds would be logged twice.
        Silence silence(log);
        tis->input->seek(0);
        SegmentTermEnum* terms = new SegmentTermEnum(tis->input, fieldInfos, false);
        // The enumerator is reference counted, so it is released through releaseRef rather than
        // deleted, also when a read throws.
        std::unique_ptr<SegmentTermEnum, void (*)(SegmentTermEnum*)> owned(
            terms, [](SegmentTermEnum* e) { releaseRef(e); });
        TermInfo info;
        std::u16string text;
        std::u16string field;
        while (terms->next()) {
            const Term* term = terms->currentTerm();
            const FieldInfo* fi = fieldInfos->infoFor(term->field());
            // Postings of fields without a mismatch are not read, which spares most of the work
            // when few fields differ.
            if (fi == nullptr || docsOfField.count(fi->number) == 0) {
                continue;
            }
            terms->termInfoInto(&info);
            text.assign(term->text(), static_cast<size_t>(term->textLength()));
            field.assign(fi->name);
            // Both streams must stand at this term's data before its postings are read.
            frq->input->seek(info.freqPointer);
            prx->input->seek(info.proxPointer);
            // The sink points into the two maps. Elements of a std::map stay in place when others
            // are added, so these pointers remain good.
            PostingsSink sink{fi->number, &docsOfField[fi->number], &found[fi->number]};
            readPostings(info, fi, field, 0, text, &sink);
        }
    } catch (const KavrelError&) {
        // The first walk read all of it; nothing new can fail here.
    }
    std::vector<std::pair<std::u16string, int32_t>> collected;
    std::vector<int64_t> offsets;
    for (const VectorMismatch& m : mismatches) {
        const FieldInfo* fi = fieldInfos->infoAt(m.fieldNumber);
        const std::u16string field(fi->name);
        collected.clear();
        offsets.clear();
        int64_t entryAt = -1;
        try {
            // Lives only inside the try block. The log must be open again for the faults reported
            // further down.
            Silence silence(log);
            // Goes straight to the entry by its pointers. The layout checks are not repeated,
            // since a slot gets here only after its entry was read to the end once.
            tvx->input->seek(4 + 8 * static_cast<int64_t>(m.document));
            tvd->input->seek(tvx->input->readInt64());
            const int32_t fieldCount = tvd->input->readVarInt32();
            std::vector<int32_t> numbers;
            int32_t number = 0;
            for (int32_t i = 0; i < fieldCount; ++i) {
                const int32_t value = tvd->input->readVarInt32();
                number = tvdFormat >= VectorFormat ? value : number + value;
                numbers.push_back(number);
            }
            int64_t sum = 0;
            for (int32_t i = 0; i < fieldCount; ++i) {
                sum += tvd->input->readVarInt64();
                // The sum has to run over all fields up to this one, as each position is stored as
                // a delta from the one before.
                if (numbers[static_cast<size_t>(i)] == m.fieldNumber) {
                    entryAt = sum;
                }
            }
            tvf->input->seek(entryAt);
            // With collected given, digests, flags and the term count stay as they are.
            readVectorEntry(m.document, m.fieldNumber, &collected, &offsets);
        } catch (const KavrelError&) {
            continue;
        }
        // If the postings hold nothing for this document, this yields an empty map, and each term
        // of the vector is then reported as not in the postings.
        const std::map<std::u16string, int32_t>& postings = found[m.fieldNumber][m.document];
        bool named = false;
        // From the vector's side this finds extra terms and differing frequencies. With a:2, b:1
        // in the vector and a:3, c:1 in the postings, it names a and b; c is found by the loop
        // after it.
        for (size_t i = 0; i < collected.size(); ++i) {
            const std::u16string& text = collected[i].first;
            auto hit = postings.find(text);
            if (hit == postings.end()) {
                fault(*tvf, offsets[i],
                      "vector term " + toUtf8(text) + " of document " + std::to_string(m.document) +
                          " is not in the postings",
                      m.document, field, text);
                named = true;
            } else if (hit->second != collected[i].second) {
                fault(*tvf, offsets[i],
                      "vector term " + toUtf8(text) + " of document " + std::to_string(m.document) +
                          " has frequency " + std::to_string(collected[i].second) +
                          ", the postings " + std::to_string(hit->second),
                      m.document, field, text);
                named = true;
            }
        }
        // The other direction. A term absent from the vector has no position of its own in the
        // file, so the fault points to the start of the entry.
        for (const auto& posting : postings) {
            const bool inVector =
                std::any_of(collected.begin(), collected.end(),
                            [&posting](const auto& term) { return term.first == posting.first; });
            if (!inVector) {
                fault(*tvf, entryAt,
                      "term " + toUtf8(posting.first) + " of document " +
                          std::to_string(m.document) + " is in the postings but not in its vector",
                      m.document, field, posting.first);
                named = true;
            }
        }
        // Terms and frequencies agree in both directions, so what remains is a difference in
        // positions. These were not collected, so the fault names the document and field but no
        // term.
        if (!named) {
            fault(*tvf, entryAt,
                  "the positions of the vector of document " + std::to_string(m.document) +
                      " differ from the postings",
                  m.document, field);
        }
    }
}

}  // namespace index
}  // namespace vornix
