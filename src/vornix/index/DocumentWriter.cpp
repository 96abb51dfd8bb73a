// Document inversion: one document becomes a one-document segment.
//
// ".frq", ".prx"  the postings of document 0 (laid out by PostingsWriter)
// ".fN" (N the field number in decimal): one norm byte for document 0.
#include "vornix/index/DocumentWriter.h"

#include <algorithm>
#include <exception>
#include <string>
#include <typeinfo>

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsWriter.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/PostingsWriter.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosWriter.h"
#include "vornix/index/TermVectorsWriter.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/Directory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/Reader.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

// Must be a power of two: addPosition and growTable turn a hash into a slot by masking it with
// size - 1. growTable doubles the size, which keeps this true.
constexpr size_t InitialTableSize = 64;

[[noreturn]] void throwTooManyTokens(const TCHAR* fieldName) {
    std::u16string message(u"Indexing a huge number of tokens from a single field (\"");
    message.append(fieldName);
    message.append(
        u"\", in this case) can cause Kavrel to use memory excessively.  By default, Kavrel "
        u"will accept only ");
    // The digits are plain ASCII, so appending them one by one to the UTF-16 message widens each
    // to the same character.
    std::string limit = std::to_string(DocumentWriter::WarningModeLimit);
    message.append(limit.begin(), limit.end());
    message.append(
        u" tokens tokens from a single field before forcing the client programmer to specify a "
        u"threshold at which to truncate the token stream.  You should set this threshold via "
        u"IndexReader::maxFieldLength (set to VORNIX_INT32_MAX to disable truncation, or a "
        u"value to specify maximum number of fields).");
    throw KavrelError(ErrorRuntime, message.c_str());
}

}  // namespace

// A posting holds one reference to its term. Its field and text pointers are borrowed from that
// term, so they end with it.
DocumentWriter::Posting::~Posting() {
    releaseRef(term);
}

// The directory and analyzer are borrowed and must outlive the writer. A null similarity selects
// the default one. There is no field table yet, so prepareFieldInfos has to run before any
// inversion.
DocumentWriter::DocumentWriter(store::Directory* directory_, analysis::Analyzer* analyzer_,
                               search::Similarity* similarity_, int32_t maxFieldLength_,
                               int32_t termIndexInterval_)
    : analyzer(analyzer_),
      directory(directory_),
      fieldInfos(nullptr),
      maxFieldLength(maxFieldLength_),
      similarity(similarity_ != nullptr ? similarity_ : search::Similarity::defaultSimilarity()),
      termIndexInterval(termIndexInterval_),
      table(InitialTableSize, Slot{0, 0, nullptr}),
      token(new analysis::Token()),
      standardStream(nullptr),
      textReader(nullptr) {}

// Moving the live postings to the spare list first lets one loop free both kinds, each exactly
// once.
DocumentWriter::~DocumentWriter() {
    clearPostingTable();
    for (Posting* posting : spare) {
        delete posting;
    }
    releaseRef(fieldInfos);
    releaseRef(token);
    releaseRef(standardStream);
    releaseRef(textReader);
}

// The order of steps matters. The field table comes first because the stored-fields writer and the
// inversion both number fields by it. Stored fields are written before inversion, which then
// reuses the text kept from a stored field's reader. Norms come last because they need the lengths
// and boosts that inversion collects.
void DocumentWriter::addDocument(const std::u16string& segment, document::Document* document) {
    prepareFieldInfos(document);
    fieldInfos->write(directory, segment + u".fnm");

    {
        StreamGuard<FieldsWriter> fieldsWriter(new FieldsWriter(directory, segment, fieldInfos));
        fieldsWriter->addDocument(document);
        fieldsWriter.close();
    }

    invertInMemory(document);
    writePostings(segment);
    writeNorms(segment);
}

// Returns true when a new table was built and false when the last one was kept. The match is on
// the whole field list in order, so the same fields in another order build a new table.
bool DocumentWriter::prepareFieldInfos(document::Document* document) {
    // A document with the fields of the last one (names, order and flags) gets the same
    // table, which is never changed once made, so it is kept instead of made again. The
    // table holds the names' interning, so a name pointer seen here cannot come back as
    // another name while it is kept.
    nextSignature.clear();
    for (const auto* node = document->fieldList(); node != nullptr; node = node->next) {
        const document::Field* field = node->field;
        // One bit per property, so a single comparison covers them all: an indexed field with term
        // vectors and offsets but no positions gives 1 + 2 + 8 = 11. Whether a field is stored or
        // tokenized is not part of the signature.
        const uint32_t flags =
            (field->isIndexed() ? 1u : 0u) | (field->isTermVectorStored() ? 2u : 0u) |
            (field->isStorePositionWithTermVector() ? 4u : 0u) |
            (field->isStoreOffsetWithTermVector() ? 8u : 0u) | (field->getOmitNorms() ? 16u : 0u);
        nextSignature.push_back({field->name(), flags});
    }
    if (fieldInfos != nullptr && nextSignature == fieldSignature) {
        return false;
    }
    releaseRef(fieldInfos);
    fieldSignature.clear();
    fieldNumbers.clear();
    fieldInfos = new FieldInfos();
    fieldInfos->add(document);
    fieldSignature.swap(nextSignature);
    for (const auto& field : fieldSignature) {
        // Runs parallel to the document's field list, one number per instance, so invertDocument
        // can index it by list position without a lookup. Two instances of one name get the same
        // number.
        fieldNumbers.push_back(fieldInfos->numberOf(field.first));
    }
    return true;
}

// Compares name pointers, which is enough for interned names. A name not found among the first 16
// entries is looked up in the field table instead.
int32_t DocumentWriter::numberOfField(const TCHAR* name) const {
    // Documents have few fields; a long list goes to the table.
    constexpr size_t Scanned = 16;
    for (size_t i = 0; i < fieldSignature.size() && i < Scanned; ++i) {
        if (fieldSignature[i].first == name) {
            return fieldNumbers[i];
        }
    }
    return fieldInfos->numberOf(name);
}

// Expects prepareFieldInfos to have run for this same document. The per-field arrays are indexed
// by field number and restart here, with each boost starting at the document's own. With
// inTermOrder false the postings stay in order of first appearance, which does not suit
// writePostings.
void DocumentWriter::invertInMemory(document::Document* document, bool inTermOrder) {
    clearPostingTable();
    size_t count = static_cast<size_t>(fieldInfos->count());
    fieldLengths.assign(count, 0);
    fieldPositions.assign(count, 0);
    fieldOffsets.assign(count, 0);
    fieldBoosts.assign(count, document->getBoost());

    invertDocument(document);
    if (inTermOrder) {
        sortPostings();
    }
}

// Valid after invertInMemory, until the next inversion. The boost is the document's times that of
// each indexed instance of the field: a document boost of 2 with instances boosted 1.5 and 1
// multiplies the length factor by 3.
uint8_t DocumentWriter::normAt(int32_t number) const {
    FieldInfo* info = fieldInfos->infoAt(number);
    size_t n = static_cast<size_t>(number);
    double norm = similarity->lengthFactor(info->name, fieldLengths[n]) * fieldBoosts[n];
    return search::Similarity::packNorm(norm);
}

// Empties just the slots in use, so the cost follows the last document's term count and not the
// table size. Probing tests only the posting pointer, so the old hash and length may stay behind.
// The postings go to the spare list to be reused by newPosting.
void DocumentWriter::clearPostingTable() {
    for (Posting* posting : postings) {
        table[posting->slot].posting = nullptr;
        spare.push_back(posting);
    }
    postings.clear();
}

// Instances with the same name continue one another: length, position and offset are loaded from
// the field's arrays, advanced, and stored back. The counter i advances in the loop header so that
// it stays in step with the list even when an instance is skipped.
void DocumentWriter::invertDocument(document::Document* document) {
    size_t i = 0;
    for (const auto* node = document->fieldList(); node != nullptr; node = node->next, ++i) {
        document::Field* field = node->field;
        const TCHAR* fieldName = field->name();
        int32_t number = fieldNumbers[i];
        size_t n = static_cast<size_t>(number);
        int32_t length = fieldLengths[n];
        int32_t position = fieldPositions[n];
        int32_t offset = fieldOffsets[n];
        // The gap keeps phrases from matching across instances. If the first instance fills
        // positions 0 and 1 and the gap is 10, the next starts at 12. A field that has no tokens
        // so far gets no gap.
        if (length > 0) {
            position += analyzer->positionIncrementGap(fieldName);
        }
        // Leaves before anything is stored back, so an instance that is not indexed changes
        // neither the field's counters nor its boost, and the gap added above is dropped.
        if (!field->isIndexed()) {
            continue;
        }
        // Offsets follow the field's merged entry, so every posting of one field name holds
        // offsets or none, whatever each instance asked for.
        bool storeOffsets = fieldInfos->infoAt(number)->storeOffsetWithTermVector;

        // Computed once per instance, since it is the same for each of its tokens; addPosition
        // adds the hash of the text to it.
        const uint32_t fieldHash = static_cast<uint32_t>(util::hashText(fieldName));
        if (field->isTokenized()) {
            invertTokenized(field, fieldHash, storeOffsets, length, position, offset);
        } else {
            // The whole value becomes a single term, even when it is empty, and counts as one
            // token.
            const TCHAR* value = field->stringValue();
            int32_t valueLength = 0;
            if (value != nullptr) {
                while (value[valueLength] != 0) {
                    ++valueLength;
                }
            } else if (field->readerValue() != nullptr) {
                value = field->readReaderText();
                valueLength = field->readerTextLength();
            } else {
                throw KavrelError(ErrorIo, "field must have either String or Reader value");
            }
            addPosition(fieldName, fieldHash, value, valueLength, position, storeOffsets, offset,
                        offset + valueLength);
            position += 1;
            // No extra unit is added between untokenized values: "ab" and then "cd" get offsets 0
            // to 2 and 2 to 4. Tokenized instances are set one unit apart.
            offset += valueLength;
            length += 1;
        }

        fieldLengths[n] = length;
        fieldPositions[n] = position;
        fieldOffsets[n] = offset;
        fieldBoosts[n] *= field->getBoost();
    }
}

// Returns the kept stream, still owned by this writer, or null when the analyzer must make its
// own. The type has to match exactly, because a subclass may build a different token chain.
analysis::standard::ReusableStandardStream* DocumentWriter::reusableStream() {
    if (typeid(*analyzer) != typeid(analysis::standard::StandardAnalyzer)) {
        return nullptr;
    }
    const auto* standard = static_cast<const analysis::standard::StandardAnalyzer*>(analyzer);
    // Another analyzer made where the one this chain was made for was has its own stop set.
    if (standardStream == nullptr || standardStream->stopSet() != &standard->stopSet()) {
        releaseRef(standardStream);
        standardStream = new analysis::standard::ReusableStandardStream(*standard);
    }
    return standardStream;
}

// Adds one instance's tokens to the posting table, advancing length, position and offset in place.
// The text comes from the string value if there is one, then from text already read from the
// reader, and otherwise straight from the reader.
void DocumentWriter::invertTokenized(document::Field* field, uint32_t fieldHash, bool storeOffsets,
                                     int32_t& length, int32_t& position, int32_t& offset) {
    const TCHAR* fieldName = field->name();
    util::Reader* reader = field->readerValue();
    const TCHAR* text = nullptr;
    int32_t textLength = -1;
    if (field->stringValue() != nullptr) {
        text = field->stringValue();
    } else if (reader != nullptr && (field->isStored() || field->readerText() != nullptr)) {
        // The stored-fields writer has read this reader already; invert the text it kept,
        // so what is stored and what is indexed are the same text.
        text = field->readReaderText();
        textLength = field->readerTextLength();
    } else if (reader == nullptr) {
        throw KavrelError(ErrorIo, "field must have either String or Reader value");
    }

    analysis::standard::ReusableStandardStream* reused = reusableStream();
    // Set only for a reader created here, so the releases below never touch the field's own reader
    // or the shared textReader.
    util::Reader* ownReader = nullptr;
    if (text != nullptr) {
        if (reused != nullptr) {
            if (textReader == nullptr) {
                textReader = new util::StringReader(nullptr, 0, false);
            }
            textReader->setText(text, textLength);
            reader = textReader;
        } else {
            reader = ownReader = new util::StringReader(text, textLength, false);
        }
    }

    // Declared outside the try block so that the handler can discard a stream that fails partway
    // through.
    analysis::TokenStream* tokens = nullptr;
    try {
        if (reused != nullptr) {
            reused->reset(reader);
            tokens = reused;
        } else {
            tokens = analyzer->tokenStream(fieldName, reader);
        }
        // Stays -1 when the stream gives no token, and then the field's offset does not move.
        int32_t lastEnd = -1;
        while (tokens->next(token)) {
            // Between tokens, position is the next free one. After a token at 4 it is 5: an
            // increment of 1 keeps 5, an increment of 0 goes back to 4 and stacks the token on the
            // previous one, and an increment of 3 gives 7, leaving two positions empty.
            position += token->positionIncrement() - 1;
            addPosition(fieldName, fieldHash, token->termText(), token->termTextLength(), position,
                        storeOffsets, offset + token->startOffset(), offset + token->endOffset());
            position += 1;
            lastEnd = token->endOffset();
            length += 1;
            // The length includes tokens from earlier instances of the field, so the limit applies
            // to the field as a whole. In warning mode going over it throws. Otherwise the text is
            // cut short, and because the test follows addPosition, a limit of 3 stops after the
            // fourth token has been added.
            if (maxFieldLength == WarningMode) {
                if (length > WarningModeLimit) {
                    throwTooManyTokens(fieldName);
                }
            } else if (length > maxFieldLength) {
                break;
            }
        }
        if (lastEnd != -1) {
            // Starts the next instance one unit past the last token's end: if that ended at 5, the
            // next instance's offsets count from 6. Text after the last token is not counted.
            offset += lastEnd + 1;
        }
        tokens->close();
    } catch (...) {
        // The reusable stream is only closed, since it is kept for later fields, while a stream
        // made for this call is given up. The exception then goes on to the caller.
        if (reused != nullptr) {
            reused->close();
        } else {
            discardStream(tokens);
        }
        releaseRef(ownReader);
        throw;
    }
    if (reused == nullptr) {
        releaseRef(tokens);
    }
    releaseRef(ownReader);
}

// Looks the term up by open addressing with linear probing, and either extends its posting or
// creates one. The search ends because growth keeps at least half of the slots empty.
void DocumentWriter::addPosition(const TCHAR* field, uint32_t fieldHash, const TCHAR* text,
                                 int32_t textLength, int32_t position, bool storeOffsets,
                                 int32_t startOffset, int32_t endOffset) {
    // The hash Term::hashCode gives, without copying the text into a term.
    const uint32_t hash = fieldHash + util::hashUnits(text, static_cast<size_t>(textLength));
    size_t mask = table.size() - 1;
    size_t slot = hash & mask;
    while (table[slot].posting != nullptr) {
        const Slot& entry = table[slot];
        Posting* posting = entry.posting;
        // Field names are interned, so equal names are the same text.
        if (entry.hash == hash && entry.textLength == textLength && posting->field == field &&
            util::sameUnits(text, posting->text, static_cast<size_t>(textLength))) {
            // Positions, the frequency and, where kept, offsets grow together.
            // writeDocumentPostings relies on this when it uses the frequency as the length of
            // both arrays.
            posting->positions.push_back(position);
            if (storeOffsets) {
                posting->offsets.emplace_back(startOffset, endOffset);
            }
            posting->freq += 1;
            return;
        }
        slot = (slot + 1) & mask;
    }

    Posting* posting = newPosting(field, text, textLength);
    posting->hash = hash;
    posting->positions.push_back(position);
    posting->hasOffsets = storeOffsets;
    if (storeOffsets) {
        posting->offsets.emplace_back(startOffset, endOffset);
    }
    // Remembered so that clearPostingTable can empty the slot without searching for it.
    posting->slot = slot;
    table[slot] = Slot{hash, textLength, posting};
    postings.push_back(posting);
    // Grows once more than half the slots are taken: the 33rd distinct term in a table of 64 makes
    // it 128.
    if (postings.size() * 2 > table.size()) {
        growTable();
    }
}

// Takes a spare posting when there is one, whose vectors keep their capacity after being cleared.
// The frequency starts at 1 for the occurrence being added, but the caller must add its position
// and offsets.
DocumentWriter::Posting* DocumentWriter::newPosting(const TCHAR* field, const TCHAR* text,
                                                    int32_t textLength) {
    Posting* posting;
    if (!spare.empty()) {
        posting = spare.back();
        spare.pop_back();
        posting->term->set(field, text, textLength, false);
    } else {
        posting = new Posting();
        posting->term = new Term();
        posting->term->set(field, text, textLength, false);
    }
    // Read again after each set, because the term's previous pointers may no longer hold for the
    // new text.
    posting->field = posting->term->field();
    posting->text = posting->term->text();
    posting->freq = 1;
    posting->positions.clear();
    posting->offsets.clear();
    return posting;
}

// Places each entry again by its stored hash. No texts are compared, since the entries are already
// known to be distinct.
void DocumentWriter::growTable() {
    std::vector<Slot> larger(table.size() * 2, Slot{0, 0, nullptr});
    size_t mask = larger.size() - 1;
    for (const Slot& entry : table) {
        if (entry.posting == nullptr) {
            continue;
        }
        size_t slot = entry.hash & mask;
        while (larger[slot].posting != nullptr) {
            slot = (slot + 1) & mask;
        }
        // Without this, clearPostingTable would empty the wrong slot and leave a recycled posting
        // reachable in the table.
        entry.posting->slot = slot;
        larger[slot] = entry;
    }
    table.swap(larger);
}

// Reorders only the list of pointers, so the table and the remembered slots stay correct. Terms
// are distinct, so the order is fully determined.
void DocumentWriter::sortPostings() {
    std::sort(postings.begin(), postings.end(),
              [](const Posting* a, const Posting* b) { return a->term->compareTo(b->term) < 0; });
}

// The entries borrow the postings' buffers and are good only until the next inversion. A null
// offsets pointer marks a term whose field keeps none.
void DocumentWriter::writePostings(const std::u16string& segment) {
    termEntries.clear();
    for (const Posting* posting : postings) {
        termEntries.push_back({posting->term->field(), posting->term->text(),
                               posting->term->textLength(), posting->freq,
                               posting->positions.data(),
                               posting->hasOffsets ? posting->offsets.data() : nullptr});
    }
    writeDocumentPostings(directory, segment, fieldInfos, termIndexInterval, termEntries);
}

// Writes the entries as document 0 of the segment. They must be in term order, which also keeps
// each field's terms together: a field change is noticed by comparing the name pointer with the
// previous entry's.
void DocumentWriter::writeDocumentPostings(store::Directory* directory,
                                           const std::u16string& segment, FieldInfos* fieldInfos,
                                           int32_t termIndexInterval,
                                           const std::vector<TermEntry>& entries) {
    PostingsWriter* postingsWriter = nullptr;
    TermInfosWriter* tis = nullptr;
    TermVectorsWriter* termVectors = nullptr;
    Term* term = new Term();
    // The views live until the document's vectors are closed; they own nothing.
    std::vector<Array<int32_t>> positionViews(entries.size());
    std::vector<Array<TermVectorOffsetInfo>> offsetViews(entries.size());
    std::exception_ptr writeFailure;
    try {
        postingsWriter = new PostingsWriter(directory, segment);
        tis = new TermInfosWriter(directory, segment, fieldInfos, termIndexInterval);
        TermInfo ti;
        const TCHAR* currentField = nullptr;
        for (size_t i = 0; i < entries.size(); ++i) {
            const TermEntry& entry = entries[i];
            postingsWriter->startTerm();
            postingsWriter->addDocument(0, entry.freq, entry.positions);
            // Fills ti with what the dictionary needs for this term, so it has to come before the
            // add to tis.
            postingsWriter->finishTerm(ti);
            term->set(entry.field, entry.text, entry.textLength, false);
            tis->add(term, &ti);

            if (entry.field != currentField) {
                currentField = entry.field;
                FieldInfo* info = fieldInfos->infoFor(entry.field);
                if (info != nullptr && info->storeTermVector) {
                    // The vectors writer is created at the first field that stores vectors, so a
                    // document with none never opens it.
                    if (termVectors == nullptr) {
                        // One document entry for the whole segment.
                        termVectors = new TermVectorsWriter(directory, segment, fieldInfos);
                        termVectors->openDocument();
                    }
                    termVectors->openField(entry.field);
                } else if (termVectors != nullptr) {
                    // Closes the previous vector field. Otherwise isFieldOpen would stay true and
                    // this field's terms would be added to that field's vector.
                    termVectors->closeField();
                }
            }
            if (termVectors != nullptr && termVectors->isFieldOpen()) {
                // The casts only fit the view type, which has no const form here; the arrays still
                // belong to the caller of this method.
                positionViews[i].values = const_cast<int32_t*>(entry.positions);
                positionViews[i].length = entry.freq;
                if (entry.offsets != nullptr) {
                    offsetViews[i].values = const_cast<TermVectorOffsetInfo*>(entry.offsets);
                    offsetViews[i].length = entry.freq;
                }
                termVectors->addTerm(entry.text, entry.freq, &positionViews[i], &offsetViews[i]);
            }
        }
        if (termVectors != nullptr) {
            termVectors->closeDocument();
        }
    } catch (...) {
        // Held back so that whichever writers were opened are still closed before an error leaves
        // this method.
        writeFailure = std::current_exception();
    }
    releaseRef(term);

    // Unlike the other writers, this one keeps the last close failure, and a close failure
    // is raised in place of the writing failure: callers see the state the files were left
    // in by the last step that touched them.
    StreamCloser closer(StreamCloser::KeepLast, u"Unknown error while closing posting tables");
    if (postingsWriter != nullptr) {
        postingsWriter->close(closer);
        releaseRef(postingsWriter);
    }
    closer.close(tis);
    closer.close(termVectors);
    closer.finish();
    if (writeFailure) {
        std::rethrow_exception(writeFailure);
    }
}

// Writes one file per indexed field that keeps norms, named by its field number. A field that
// produced no tokens still gets one, computed from a length of 0.
void DocumentWriter::writeNorms(const std::u16string& segment) {
    for (int32_t i = 0; i < fieldInfos->count(); ++i) {
        FieldInfo* info = fieldInfos->infoAt(i);
        if (!info->isIndexed || info->omitNorms) {
            continue;
        }
        const uint8_t norm = normAt(i);
        SegmentMerger::writeNormsFile(directory, segment, i, &norm, 1);
    }
}

}  // namespace index
}  // namespace vornix
