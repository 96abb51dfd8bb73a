// Buffered documents: inverted in memory, written out as one merged segment.
//
// A merged segment written here has the files and layouts of a merged segment:
// ".fnm"        the merged field table
// ".fdx"        Int64 per document: its entry's position in ".fdt"
// ".fdt"        per document: VarInt32 count, then per stored field (last stored first)
//               VarInt32 number, Byte bits (0x01 tokenized, 0x02 binary), the value
// ".tis/.tii"   the term dictionary
// ".frq/.prx"   the postings with their skip data (laid out by PostingsWriter)
// ".fN"         one norm byte per document
// ".tvx/.tvd/.tvf" term vectors, one entry per document, when any field keeps them
#include "vornix/index/DocumentBuffer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>

#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/DocumentWriter.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsWriter.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/PostingsWriter.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosWriter.h"
#include "vornix/index/TermVectorsWriter.h"
#include "vornix/store/Directory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

using store::Directory;

namespace {

// The length of a text up to its first zero code unit: what is kept of a stored value once
// it has been read back as a zero-terminated text.
int32_t lengthToZero(const std::u16string& text) {
    size_t zero = text.find(u'\0');
    return static_cast<int32_t>(zero == std::u16string::npos ? text.size() : zero);
}

}  // namespace

struct DocumentBuffer::StoredField {
    int32_t number;  // in the document's own field table
    uint8_t bits;
    bool binary;
    std::u16string text;
    std::vector<uint8_t> bytes;
};

// A document's postings lie in its buffers one after another: each one's text (and its
// terminator) in `texts` and its positions in `prox`, so that they are found by walking the
// postings in order.
struct DocumentBuffer::BufferedPosting {
    int32_t field;  // in the document's own field table
    int32_t textLength;
    int32_t freq;
    int32_t proxLength;   // the positions as their ".prx" bytes (PostingsWriter::encodePositions)
    int32_t offsetStart;  // -1 when the posting keeps no offsets
    uint32_t hash;        // the term's hashCode
};

namespace {

// An array inside a document's block.
template <class T>
struct Slice {
    T* values = nullptr;
    size_t count = 0;

    T* data() const { return values; }
    size_t size() const { return count; }
    T* begin() const { return values; }
    T* end() const { return values + count; }
    T& operator[](size_t i) const { return values[i]; }
};

}  // namespace

struct DocumentBuffer::BufferedDocument {
    std::u16string name;
    FieldInfos* fieldInfos = nullptr;  // one reference held
    int32_t termIndexInterval = 0;
    std::vector<StoredField> stored;  // in the document's list order
    // The arrays below, one after another in one allocation.
    std::unique_ptr<uint8_t[]> block;
    // In term order when a field keeps term vectors, else in order of first occurrence
    // (writePostings groups them by term whatever their order).
    Slice<BufferedPosting> postings;
    Slice<TermVectorOffsetInfo> offsets;
    Slice<TCHAR> texts;    // each posting's text, zero-terminated
    Slice<int16_t> norms;  // per field: the norm byte, or -1 when it keeps none
    Slice<uint8_t> prox;
    bool sharesFieldInfos = false;  // with the document inverted before it
    int64_t bytes = 0;              // see bytesOf

    ~BufferedDocument() { releaseRef(fieldInfos); }
    const TCHAR* fieldName(int32_t number) const { return fieldInfos->infoAt(number)->name; }
};

namespace {

// What the records of an inverted document cost beyond their buffers: the document record,
// its catalogue entry and name, and a field table of its own (per field) unless it shares
// the one of the document before.
constexpr int64_t DocumentOverhead = 256;
constexpr int64_t FieldOverhead = 96;

// A distinct term of a segment as the term sort takes it: the field's rank among the
// segment's field names and the first four code units of the text (the first in the high
// bits, zeros past the end), which settle most comparisons, then where the whole text lies.
struct TermKey {
    uint64_t prefix;
    int32_t fieldRank;
    int32_t group;
    int32_t textStart;
    int32_t textLength;
    int32_t documents;
};

bool textLess(const TermKey& a, const TermKey& b, const TCHAR* texts) {
    return std::u16string_view(texts + a.textStart, static_cast<size_t>(a.textLength)) <
           std::u16string_view(texts + b.textStart, static_cast<size_t>(b.textLength));
}

// Puts keys in term order (field rank, then text; no two keys hold the same term): a
// radix sort by the rank and the prefix, a byte at a time from the lowest (skipping the
// bytes all keys share, such as the high bytes of ASCII units), then a comparison sort of
// each run of keys with the same rank and prefix by their whole texts.
void sortTermKeys(std::vector<TermKey>& keys, const TCHAR* texts) {
    const size_t n = keys.size();
    if (n < 64) {
        std::sort(keys.begin(), keys.end(), [texts](const TermKey& a, const TermKey& b) {
            if (a.fieldRank != b.fieldRank) {
                return a.fieldRank < b.fieldRank;
            }
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            return textLess(a, b, texts);
        });
        return;
    }
    // Digits 0-7: the bytes of the prefix, lowest first; 8-11: those of the rank.
    constexpr int Digits = 12;
    auto digitOf = [](const TermKey& key, int d) -> uint32_t {
        return d < 8 ? static_cast<uint32_t>(key.prefix >> (8 * d)) & 0xFF
                     : (static_cast<uint32_t>(key.fieldRank) >> (8 * (d - 8))) & 0xFF;
    };
    std::vector<size_t> counts(Digits * 256, 0);
    for (const TermKey& key : keys) {
        for (int d = 0; d < Digits; ++d) {
            counts[static_cast<size_t>(d) * 256 + digitOf(key, d)] += 1;
        }
    }
    std::vector<TermKey> scratch(n);
    TermKey* source = keys.data();
    TermKey* target = scratch.data();
    for (int d = 0; d < Digits; ++d) {
        size_t* count = counts.data() + static_cast<size_t>(d) * 256;
        if (count[digitOf(source[0], d)] == n) {
            continue;
        }
        size_t next = 0;
        for (int v = 0; v < 256; ++v) {
            const size_t c = count[v];
            count[v] = next;
            next += c;
        }
        for (size_t i = 0; i < n; ++i) {
            target[count[digitOf(source[i], d)]++] = source[i];
        }
        std::swap(source, target);
    }
    if (source != keys.data()) {
        std::copy(source, source + n, keys.data());
    }
    for (size_t i = 0; i < n;) {
        size_t end = i + 1;
        while (end < n && keys[end].prefix == keys[i].prefix &&
               keys[end].fieldRank == keys[i].fieldRank) {
            ++end;
        }
        if (end - i > 1) {
            std::sort(
                keys.begin() + static_cast<std::ptrdiff_t>(i),
                keys.begin() + static_cast<std::ptrdiff_t>(end),
                [texts](const TermKey& a, const TermKey& b) { return textLess(a, b, texts); });
        }
        i = end;
    }
}

}  // namespace

int64_t DocumentBuffer::measure(const BufferedDocument& document) {
    // The arrays are counted as the separate buffers they once were, each of its own size,
    // so that a budget flushes where it did.
    int64_t bytes =
        DocumentOverhead + static_cast<int64_t>(document.name.capacity() * sizeof(TCHAR));
    for (const StoredField& stored : document.stored) {
        bytes += static_cast<int64_t>(sizeof(StoredField) + stored.text.capacity() * sizeof(TCHAR) +
                                      stored.bytes.capacity());
    }
    bytes += static_cast<int64_t>(document.stored.capacity() * sizeof(StoredField));
    bytes += static_cast<int64_t>(document.postings.size() * sizeof(BufferedPosting));
    bytes += static_cast<int64_t>(document.texts.size() * sizeof(TCHAR));
    bytes += static_cast<int64_t>(document.prox.size());
    bytes += static_cast<int64_t>(document.offsets.size() * sizeof(TermVectorOffsetInfo));
    bytes += static_cast<int64_t>(document.norms.size() * sizeof(int16_t));
    if (!document.sharesFieldInfos) {
        bytes += FieldOverhead * static_cast<int64_t>(document.norms.size());
    }
    return bytes;
}

DocumentBuffer::DocumentBuffer()
    : bufferedBytes(0),
      mergedInfos(nullptr),
      inverter(nullptr),
      inverterAnalyzer(nullptr),
      inverterSimilarity(nullptr),
      inverterMaxFieldLength(0) {}

DocumentBuffer::~DocumentBuffer() {
    for (BufferedDocument* document : documents) {
        delete document;
    }
    releaseRef(mergedInfos);
    releaseRef(inverter);
}

const std::u16string& DocumentBuffer::nameAt(int32_t i) const {
    return documents[static_cast<size_t>(i)]->name;
}

void DocumentBuffer::append(BufferedDocument* document) {
    std::unique_ptr<BufferedDocument> owned(document);
    documents.push_back(document);
    owned.release();
    bufferedBytes += document->bytes;
}

void DocumentBuffer::discard(BufferedDocument* document) {
    delete document;
}

int64_t DocumentBuffer::bytesOf(const BufferedDocument* document) {
    return document->bytes;
}

DocumentBuffer::BufferedDocument* DocumentBuffer::invertDocument(
    const std::u16string& name, document::Document* document, analysis::Analyzer* analyzer,
    search::Similarity* similarity, int32_t maxFieldLength, int32_t termIndexInterval) {
    if (inverter == nullptr || inverterAnalyzer != analyzer || inverterSimilarity != similarity ||
        inverterMaxFieldLength != maxFieldLength) {
        releaseRef(inverter);
        inverter =
            new DocumentWriter(nullptr, analyzer, similarity, maxFieldLength, termIndexInterval);
        inverterAnalyzer = analyzer;
        inverterSimilarity = similarity;
        inverterMaxFieldLength = maxFieldLength;
    }
    std::unique_ptr<BufferedDocument> buffered(new BufferedDocument());
    buffered->name = name;
    buffered->termIndexInterval = termIndexInterval;

    buffered->sharesFieldInfos = !inverter->prepareFieldInfos(document);
    FieldInfos* infos = inverter->getFieldInfos();

    // The stored fields, taken with the checks and in the order of the stored-fields
    // writer, before the indexed fields are inverted.
    FieldsWriter::StoredValue value;
    size_t i = 0;
    for (auto* node = document->fieldList(); node != nullptr; node = node->next, ++i) {
        document::Field* field = node->field;
        if (!field->isStored()) {
            continue;
        }
        FieldsWriter::takeValue(field, value);
        StoredField stored;
        stored.number = inverter->fieldNumberAt(i);
        stored.bits = value.bits;
        stored.binary = value.binary;
        if (value.binary) {
            stored.bytes = std::move(value.bytes);
        } else {
            stored.text.assign(value.text, static_cast<size_t>(value.textLength));
        }
        buffered->stored.push_back(std::move(stored));
    }

    // Only term vectors and one-document segments need a document's own terms in order;
    // the second sorts them when it is written.
    inverter->invertInMemory(document, infos->hasTermVectors());

    const std::vector<DocumentWriter::Posting*>& postings = inverter->sortedPostings();
    // The positions are encoded first, so that every array's size is known and they are
    // allocated together.
    size_t textUnits = 0;
    size_t offsetCount = 0;
    proxScratch.clear();
    proxLengths.clear();
    for (const DocumentWriter::Posting* posting : postings) {
        textUnits += static_cast<size_t>(posting->term->textLength()) + 1;
        offsetCount += posting->hasOffsets ? posting->offsets.size() : 0;
        const size_t proxStart = proxScratch.size();
        PostingsWriter::encodePositions(posting->positions.data(), posting->freq, proxScratch);
        proxLengths.push_back(static_cast<int32_t>(proxScratch.size() - proxStart));
    }
    const size_t fieldCount = static_cast<size_t>(infos->count());
    const size_t blockBytes =
        postings.size() * sizeof(BufferedPosting) + offsetCount * sizeof(TermVectorOffsetInfo) +
        textUnits * sizeof(TCHAR) + fieldCount * sizeof(int16_t) + proxScratch.size();
    buffered->block.reset(new uint8_t[blockBytes]);
    // Each array's alignment divides the sizes of those before it.
    uint8_t* at = buffered->block.get();
    auto take = [&at](auto& slice, size_t count) {
        using T = std::remove_reference_t<decltype(*slice.values)>;
        slice.values = reinterpret_cast<T*>(at);
        slice.count = count;
        at += count * sizeof(T);
    };
    take(buffered->postings, postings.size());
    take(buffered->offsets, offsetCount);
    take(buffered->texts, textUnits);
    take(buffered->norms, fieldCount);
    take(buffered->prox, proxScratch.size());
    std::copy(proxScratch.begin(), proxScratch.end(), buffered->prox.data());

    TCHAR* text = buffered->texts.data();
    TermVectorOffsetInfo* offsets = buffered->offsets.data();
    const TCHAR* lastField = nullptr;
    int32_t lastNumber = -1;
    for (size_t p = 0; p < postings.size(); ++p) {
        const DocumentWriter::Posting* posting = postings[p];
        const Term* term = posting->term;
        if (term->field() != lastField) {
            lastField = term->field();
            lastNumber = inverter->numberOfField(lastField);
        }
        BufferedPosting& entry = buffered->postings[p];
        entry.field = lastNumber;
        entry.textLength = term->textLength();
        entry.freq = posting->freq;
        entry.proxLength = proxLengths[p];
        entry.offsetStart = -1;
        entry.hash = posting->hash;
        text = std::copy(term->text(), term->text() + term->textLength(), text);
        *text++ = 0;
        if (posting->hasOffsets) {
            entry.offsetStart = static_cast<int32_t>(offsets - buffered->offsets.data());
            offsets = std::copy(posting->offsets.begin(), posting->offsets.end(), offsets);
        }
    }

    for (size_t i = 0; i < fieldCount; ++i) {
        const FieldInfo* info = infos->infoAt(static_cast<int32_t>(i));
        int16_t norm = -1;
        if (info->isIndexed && !info->omitNorms) {
            norm = inverter->normAt(static_cast<int32_t>(i));
        }
        buffered->norms[i] = norm;
    }
    infos->addRef();
    buffered->fieldInfos = infos;
    buffered->bytes = measure(*buffered);
    return buffered.release();
}

void DocumentBuffer::decodePositions(const BufferedDocument& document,
                                     std::vector<int32_t>& positions,
                                     std::vector<int32_t>& starts) {
    size_t count = 0;
    for (const BufferedPosting& posting : document.postings) {
        count += static_cast<size_t>(posting.freq);
    }
    positions.resize(count);
    starts.resize(document.postings.size());
    int32_t next = 0;
    const uint8_t* prox = document.prox.data();
    for (size_t p = 0; p < document.postings.size(); ++p) {
        const BufferedPosting& posting = document.postings[p];
        starts[p] = next;
        PostingsWriter::decodePositions(prox, posting.freq, positions.data() + next);
        prox += posting.proxLength;
        next += posting.freq;
    }
}

void DocumentBuffer::removeFrom(int32_t from) {
    for (size_t i = static_cast<size_t>(from); i < documents.size(); ++i) {
        bufferedBytes -= documents[i]->bytes;
        delete documents[i];
    }
    documents.resize(static_cast<size_t>(from));
}

void DocumentBuffer::removeFirst(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        bufferedBytes -= documents[static_cast<size_t>(i)]->bytes;
        delete documents[static_cast<size_t>(i)];
    }
    documents.erase(documents.begin(), documents.begin() + n);
}

int32_t DocumentBuffer::writeSegment(int32_t from, Directory* directory,
                                     const std::u16string& segment, int32_t termIndexInterval) {
    const int32_t count = buildMergedInfos(from);
    mergedInfos->write(directory, segment + u".fnm");
    writeStoredFields(from, directory, segment);
    writePostings(from, directory, segment, termIndexInterval);
    writeNorms(from, directory, segment);
    if (mergedInfos->hasTermVectors()) {
        writeVectors(from, directory, segment);
    }
    return count;
}

int32_t DocumentBuffer::buildMergedInfos(int32_t from) {
    releaseRef(mergedInfos);
    mergedInfos = new FieldInfos();
    const size_t first = static_cast<size_t>(from);
    fieldMaps.clear();
    mapOf.assign(documents.size() - first, -1);

    const FieldInfos* previous = nullptr;
    for (size_t k = first; k < documents.size(); ++k) {
        const FieldInfos* infos = documents[k]->fieldInfos;
        const int32_t count = infos->count();
        // Documents usually share their field table with the one before.
        bool sameAsPrevious = previous == infos;
        if (!sameAsPrevious && previous != nullptr && previous->count() == count) {
            sameAsPrevious = true;
        }
        for (int32_t i = 0; sameAsPrevious && previous != infos && i < count; ++i) {
            const FieldInfo* a = previous->infoAt(i);
            const FieldInfo* b = infos->infoAt(i);
            sameAsPrevious = a->name == b->name && a->isIndexed == b->isIndexed &&
                             a->storeTermVector == b->storeTermVector &&
                             a->storePositionWithTermVector == b->storePositionWithTermVector &&
                             a->storeOffsetWithTermVector == b->storeOffsetWithTermVector;
        }
        if (sameAsPrevious) {
            // The same fields with the same flags add nothing to the merged table.
            mapOf[k - first] = mapOf[k - first - 1];
            previous = infos;
            continue;
        }
        // A merge adds every field with norms: a segment reader reports norms for each.
        SegmentMerger::addMergedFields(
            mergedInfos,
            [infos](int32_t option, std::vector<std::u16string>& names) {
                infos->fieldNames(option, names);
            },
            [](const TCHAR*) { return false; });
        mapOf[k - first] = static_cast<int32_t>(fieldMaps.size());
        fieldMaps.emplace_back(static_cast<size_t>(count));
        std::vector<int32_t>& map = fieldMaps.back();
        for (int32_t i = 0; i < count; ++i) {
            map[static_cast<size_t>(i)] = mergedInfos->numberOf(infos->infoAt(i)->name);
        }
        previous = infos;
    }
    // Documents that repeat a layout share the map made before later fields joined the
    // table, but numbers never change once given, so it stays right.
    return static_cast<int32_t>(documents.size() - first);
}

void DocumentBuffer::writeStoredFields(int32_t from, Directory* directory,
                                       const std::u16string& segment) {
    RefGuard<FieldsWriter> writer(new FieldsWriter(directory, segment, mergedInfos));
    const size_t first = static_cast<size_t>(from);
    for (size_t k = first; k < documents.size(); ++k) {
        const BufferedDocument* document = documents[k];
        const std::vector<int32_t>& map = fieldMaps[static_cast<size_t>(mapOf[k - first])];
        writer->startDocument(static_cast<int32_t>(document->stored.size()));
        // Reading a document back reverses its stored fields, and the merge writes them in
        // the order read, with the bits a read-back field has.
        for (auto it = document->stored.rbegin(); it != document->stored.rend(); ++it) {
            const StoredField& stored = *it;
            const int32_t number = map[static_cast<size_t>(stored.number)];
            if (stored.binary) {
                writer->addBinaryField(number, FieldsWriter::FieldIsBinary, stored.bytes.data(),
                                       static_cast<int32_t>(stored.bytes.size()));
                continue;
            }
            const bool indexed = document->fieldInfos->infoAt(stored.number)->isIndexed;
            const bool tokenized = indexed && (stored.bits & FieldsWriter::FieldIsTokenized) != 0;
            writer->addField(number, tokenized ? FieldsWriter::FieldIsTokenized : 0,
                             stored.text.data(), lengthToZero(stored.text));
        }
    }
    writer.close();
}

void DocumentBuffer::writePostings(int32_t from, Directory* directory,
                                   const std::u16string& segment, int32_t termIndexInterval) {
    RefGuard<PostingsWriter> postingsWriter(new PostingsWriter(directory, segment));
    RefGuard<TermInfosWriter> tis(
        new TermInfosWriter(directory, segment, mergedInfos, termIndexInterval));

    // Every posting joins the group of its term; the distinct terms are sorted once, and
    // the postings are then copied term after term (each term's documents in order) into
    // one block, so that writing them reads memory in order. A group's text is copied into
    // one block of term texts when the group is made, so that the comparisons and the sort
    // read it from there rather than from its document.
    struct Group {
        uint64_t prefix;  // the first four code units, the first in the high bits
        const TCHAR* field;
        int32_t textStart;  // in termTexts
        int32_t textLength;
    };
    // What a group's postings take: their count and the bytes of their positions.
    struct GroupSize {
        int64_t proxBytes;
        int32_t documents;
    };
    // A slot of the term table: the group's hash beside its number, so that most probes
    // settle without reading the group.
    struct Slot {
        uint32_t hash;
        int32_t group;
    };
    const size_t first = static_cast<size_t>(from);
    size_t postingCount = 0;
    for (size_t k = first; k < documents.size(); ++k) {
        postingCount += documents[k]->postings.size();
    }
    // First every posting's hash (held where its group number goes next), so that the
    // probes can fetch their slots ahead.
    std::vector<int32_t> groupOf;
    groupOf.reserve(postingCount);
    for (size_t k = first; k < documents.size(); ++k) {
        for (const BufferedPosting& posting : documents[k]->postings) {
            groupOf.push_back(static_cast<int32_t>(posting.hash * 0x9E3779B1u));
        }
    }
    std::vector<Group> groups;
    std::vector<GroupSize> groupSizes;
    std::vector<TCHAR> termTexts;
    // Sized for the distinct terms (far fewer than the postings) and grown at half full,
    // so that the table stays small enough to be probed from cache.
    std::vector<Slot> table(1024, Slot{0, -1});
    size_t mask = table.size() - 1;
    constexpr size_t Ahead = 8;
    size_t p = 0;
    for (size_t k = first; k < documents.size(); ++k) {
        const BufferedDocument* document = documents[k];
        const TCHAR* field = nullptr;
        int32_t lastLocalField = -1;
        const TCHAR* nextText = document->texts.data();
        for (const BufferedPosting& posting : document->postings) {
            if (posting.field != lastLocalField) {
                lastLocalField = posting.field;
                field = document->fieldName(posting.field);
            }
            const TCHAR* text = nextText;
            const int32_t length = posting.textLength;
            nextText += length + 1;
            // Two steps ahead: the slot of a later posting, then the group that slot holds
            // for a nearer one (its own group unless it collides).
            if (p + 2 * Ahead < postingCount) {
                __builtin_prefetch(
                    &table[(static_cast<uint32_t>(groupOf[p + 2 * Ahead]) >> 7) & mask]);
            }
            if (p + Ahead < postingCount) {
                const int32_t ahead =
                    table[(static_cast<uint32_t>(groupOf[p + Ahead]) >> 7) & mask].group;
                if (ahead >= 0) {
                    __builtin_prefetch(&groups[static_cast<size_t>(ahead)]);
                }
            }
            uint64_t prefix = 0;
            for (int32_t i = 0; i < 4; ++i) {
                prefix = (prefix << 16) | (i < length ? text[i] : 0u);
            }
            const uint32_t hash = static_cast<uint32_t>(groupOf[p]);
            size_t slot = (hash >> 7) & mask;
            int32_t group;
            for (;;) {
                const Slot& entry = table[slot];
                group = entry.group;
                if (group < 0) {
                    group = static_cast<int32_t>(groups.size());
                    table[slot] = Slot{hash, group};
                    groups.push_back(
                        Group{prefix, field, static_cast<int32_t>(termTexts.size()), length});
                    termTexts.insert(termTexts.end(), text, text + length);
                    groupSizes.push_back(GroupSize{0, 0});
                    if (groups.size() * 2 > table.size()) {
                        std::vector<Slot> larger(table.size() * 2, Slot{0, -1});
                        mask = larger.size() - 1;
                        for (const Slot& old : table) {
                            if (old.group < 0) {
                                continue;
                            }
                            size_t at = (old.hash >> 7) & mask;
                            while (larger[at].group >= 0) {
                                at = (at + 1) & mask;
                            }
                            larger[at] = old;
                        }
                        table.swap(larger);
                    }
                    break;
                }
                if (entry.hash == hash) {
                    const Group& candidate = groups[static_cast<size_t>(group)];
                    // Field names are interned, so equal names are the same text; the
                    // prefix settles texts of up to four units.
                    if (candidate.prefix == prefix && candidate.textLength == length &&
                        candidate.field == field &&
                        (length <= 4 ||
                         util::sameUnits(text + 4, termTexts.data() + candidate.textStart + 4,
                                         static_cast<size_t>(length - 4)))) {
                        break;
                    }
                }
                slot = (slot + 1) & mask;
            }
            GroupSize& size = groupSizes[static_cast<size_t>(group)];
            size.documents += 1;
            size.proxBytes += posting.proxLength;
            groupOf[p++] = group;
        }
    }
    std::vector<Slot>().swap(table);

    std::vector<const TCHAR*> fieldNames;
    for (const Group& group : groups) {
        if (std::find(fieldNames.begin(), fieldNames.end(), group.field) == fieldNames.end()) {
            fieldNames.push_back(group.field);
        }
    }
    std::sort(fieldNames.begin(), fieldNames.end(), [](const TCHAR* a, const TCHAR* b) {
        return std::u16string_view(a) < std::u16string_view(b);
    });
    std::vector<TermKey> keys(groups.size());
    {
        const TCHAR* lastField = nullptr;
        int32_t lastRank = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            const Group& group = groups[g];
            if (group.field != lastField) {
                lastField = group.field;
                lastRank = static_cast<int32_t>(
                    std::find(fieldNames.begin(), fieldNames.end(), lastField) -
                    fieldNames.begin());
            }
            keys[g] = TermKey{group.prefix,    lastRank,         static_cast<int32_t>(g),
                              group.textStart, group.textLength, groupSizes[g].documents};
        }
    }
    std::vector<Group>().swap(groups);
    sortTermKeys(keys, termTexts.data());

    // Each group's postings (document and frequency) and position bytes go to their place
    // in term order.
    struct Entry {
        int32_t doc;
        int32_t freq;
    };
    std::vector<Entry> entries(postingCount);
    std::vector<uint8_t> prox;
    {
        // Where each group's entries and position bytes go next, by group number.
        struct Fill {
            int64_t entry;
            int64_t prox;
        };
        std::vector<Fill> fill(keys.size());
        int64_t nextEntry = 0;
        int64_t nextProx = 0;
        for (const TermKey& key : keys) {
            const size_t group = static_cast<size_t>(key.group);
            fill[group] = Fill{nextEntry, nextProx};
            nextEntry += key.documents;
            nextProx += groupSizes[group].proxBytes;
        }
        std::vector<GroupSize>().swap(groupSizes);
        prox.resize(static_cast<size_t>(nextProx));
        uint8_t* proxOut = prox.data();
        p = 0;
        for (size_t k = first; k < documents.size(); ++k) {
            const BufferedDocument* document = documents[k];
            const uint8_t* source = document->prox.data();
            const int32_t doc = static_cast<int32_t>(k - first);
            for (const BufferedPosting& posting : document->postings) {
                if (p + Ahead < postingCount) {
                    __builtin_prefetch(&fill[static_cast<size_t>(groupOf[p + Ahead])]);
                }
                Fill& at = fill[static_cast<size_t>(groupOf[p++])];
                entries[static_cast<size_t>(at.entry++)] = Entry{doc, posting.freq};
                uint8_t* to = proxOut + at.prox;
                for (int32_t i = 0; i < posting.proxLength; ++i) {
                    to[i] = source[i];
                }
                at.prox += posting.proxLength;
                source += posting.proxLength;
            }
        }
    }
    std::vector<int32_t>().swap(groupOf);

    Term* term = new Term();
    RefGuard<Term> termGuard(term);
    TermInfo info;
    const TCHAR* texts = termTexts.data();
    const uint8_t* nextProx = prox.data();
    const Entry* entry = entries.data();
    for (size_t t = 0; t < keys.size(); ++t) {
        const TermKey& key = keys[t];
        if (t + Ahead < keys.size()) {
            __builtin_prefetch(texts + keys[t + Ahead].textStart);
        }
        postingsWriter->startTerm();
        for (const Entry* end = entry + key.documents; entry != end; ++entry) {
            nextProx += postingsWriter->addDocument(entry->doc, entry->freq, nextProx);
        }
        postingsWriter->finishTerm(info);
        term->set(fieldNames[static_cast<size_t>(key.fieldRank)], texts + key.textStart,
                  key.textLength, false);
        tis->add(term, &info);
    }
    StreamCloser closer;
    postingsWriter->close(closer);
    try {
        tis.close();
    } catch (const KavrelError& e) {
        closer.keep(e);
    }
    closer.finish();
}

void DocumentBuffer::writeNorms(int32_t from, Directory* directory, const std::u16string& segment) {
    const size_t first = static_cast<size_t>(from);
    const size_t count = documents.size() - first;
    std::vector<uint8_t> bytes(count);
    for (int32_t i = 0; i < mergedInfos->count(); ++i) {
        const FieldInfo* fi = mergedInfos->infoAt(i);
        if (!fi->isIndexed || fi->omitNorms) {
            continue;
        }
        for (size_t k = 0; k < count; ++k) {
            const BufferedDocument* document = documents[first + k];
            const std::vector<int32_t>& map = fieldMaps[static_cast<size_t>(mapOf[k])];
            uint8_t norm = SubstituteNorm;
            for (size_t local = 0; local < map.size(); ++local) {
                if (map[local] == i) {
                    if (document->norms[local] >= 0) {
                        norm = static_cast<uint8_t>(document->norms[local]);
                    }
                    break;
                }
            }
            bytes[k] = norm;
        }
        SegmentMerger::writeNormsFile(directory, segment, i, bytes.data(),
                                      static_cast<int32_t>(count));
    }
}

void DocumentBuffer::writeVectors(int32_t from, Directory* directory,
                                  const std::u16string& segment) {
    RefGuard<TermVectorsWriter> writer(new TermVectorsWriter(directory, segment, mergedInfos));
    std::vector<Array<int32_t>> positionViews;
    std::vector<Array<TermVectorOffsetInfo>> offsetViews;
    std::vector<int32_t> positions;
    std::vector<int32_t> positionStarts;
    const size_t first = static_cast<size_t>(from);
    for (size_t k = first; k < documents.size(); ++k) {
        const BufferedDocument* document = documents[k];
        const std::vector<int32_t>& map = fieldMaps[static_cast<size_t>(mapOf[k - first])];
        writer->openDocument();
        // The views live until the document is closed; they do not own what they show.
        positionViews.assign(document->postings.size(), Array<int32_t>());
        offsetViews.assign(document->postings.size(), Array<TermVectorOffsetInfo>());
        decodePositions(*document, positions, positionStarts);
        int32_t currentField = -1;
        const TCHAR* nextText = document->texts.data();
        for (size_t p = 0; p < document->postings.size(); ++p) {
            const BufferedPosting& posting = document->postings[p];
            const TCHAR* text = nextText;
            nextText += posting.textLength + 1;
            if (posting.field != currentField) {
                currentField = posting.field;
                const FieldInfo* fi = document->fieldInfos->infoAt(currentField);
                if (fi->storeTermVector) {
                    writer->openField(map[static_cast<size_t>(currentField)],
                                      fi->storePositionWithTermVector,
                                      fi->storeOffsetWithTermVector);
                } else {
                    writer->closeField();
                }
            }
            if (!writer->isFieldOpen()) {
                continue;
            }
            positionViews[p].values = positions.data() + positionStarts[p];
            positionViews[p].length = posting.freq;
            if (posting.offsetStart >= 0) {
                offsetViews[p].values =
                    const_cast<TermVectorOffsetInfo*>(document->offsets.data()) +
                    posting.offsetStart;
                offsetViews[p].length = posting.freq;
            }
            writer->addTerm(text, posting.freq, &positionViews[p], &offsetViews[p]);
        }
        writer->closeDocument();
    }
    writer.close();
}

void DocumentBuffer::writeDocumentSegment(int32_t i, Directory* directory) {
    const BufferedDocument* document = documents[static_cast<size_t>(i)];
    const std::u16string& segment = document->name;
    FieldInfos* infos = document->fieldInfos;
    infos->write(directory, segment + u".fnm");
    {
        RefGuard<FieldsWriter> writer(new FieldsWriter(directory, segment, infos));
        writer->startDocument(static_cast<int32_t>(document->stored.size()));
        for (const StoredField& stored : document->stored) {
            if (stored.binary) {
                writer->addBinaryField(stored.number, stored.bits, stored.bytes.data(),
                                       static_cast<int32_t>(stored.bytes.size()));
            } else {
                writer->addField(stored.number, stored.bits, stored.text.data(),
                                 static_cast<int32_t>(stored.text.size()));
            }
        }
        writer.close();
    }
    std::vector<DocumentWriter::TermEntry> entries;
    entries.reserve(document->postings.size());
    std::vector<int32_t> positions;
    std::vector<int32_t> positionStarts;
    decodePositions(*document, positions, positionStarts);
    const TCHAR* nextText = document->texts.data();
    for (size_t p = 0; p < document->postings.size(); ++p) {
        const BufferedPosting& posting = document->postings[p];
        const TCHAR* text = nextText;
        nextText += posting.textLength + 1;
        entries.push_back(
            {document->fieldName(posting.field), text, posting.textLength, posting.freq,
             positions.data() + positionStarts[p],
             posting.offsetStart >= 0 ? document->offsets.data() + posting.offsetStart : nullptr});
    }
    if (!infos->hasTermVectors()) {
        std::sort(entries.begin(), entries.end(),
                  [](const DocumentWriter::TermEntry& a, const DocumentWriter::TermEntry& b) {
                      if (a.field != b.field) {
                          const int byField =
                              std::u16string_view(a.field).compare(std::u16string_view(b.field));
                          if (byField != 0) {
                              return byField < 0;
                          }
                      }
                      return std::u16string_view(a.text, static_cast<size_t>(a.textLength)) <
                             std::u16string_view(b.text, static_cast<size_t>(b.textLength));
                  });
    }
    DocumentWriter::writeDocumentPostings(directory, segment, infos, document->termIndexInterval,
                                          entries);
    for (int32_t n = 0; n < infos->count(); ++n) {
        if (document->norms[static_cast<size_t>(n)] < 0) {
            continue;
        }
        const uint8_t norm = static_cast<uint8_t>(document->norms[static_cast<size_t>(n)]);
        SegmentMerger::writeNormsFile(directory, segment, n, &norm, 1);
    }
}

}  // namespace index
}  // namespace vornix
