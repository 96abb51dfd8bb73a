// The document buffer: a merged segment written from buffered documents has exactly the bytes
// the merger writes from their one-document segments.
#include "vornix/index/DocumentBuffer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/DocumentWriter.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::u16;

// One field of a generated document.
struct FieldPlan {
    std::u16string name;
    // Bitwise OR of the Field store, index and term vector flags, passed unchanged to the Field
    // constructor.
    int32_t config;
    std::u16string text;
    // Selects which Field constructor makeDocument calls: text, a character reader over the text,
    // or a byte stream made from it.
    enum Kind { String, Reader, Binary } kind;
    double boost;
    bool omitNorms;
};

// Plain data, kept apart from Document so that one plan can be built once for the merger's way and
// again for the buffer's way, with equal content both times.
struct DocPlan {
    std::vector<FieldPlan> fields;
    double boost;
};

// A seeded corpus that touches every part of a segment: stored, binary, reader-valued,
// untokenized, norm-less and term-vector fields of every kind, repeated field names, names
// whose flags differ from document to document, empty texts, words shared by more than 16
// documents (skip data) and code units above U+007F (term order).
std::vector<DocPlan> makeCorpus(uint32_t seed, int32_t count) {
    // Every choice below is a plain draw from this engine, whose sequence the C++ standard fixes,
    // so a seed gives the same corpus everywhere. Draws go document by document, so a corpus of 25
    // equals the first 25 documents of a corpus of 40 from the same seed.
    std::mt19937 random(seed);
    // Several words are near neighbours on purpose for term order: "z" is a prefix of "zz", "cafe"
    // and its accented form differ only in the fourth unit, and "clef" also appears followed by a
    // character that takes two UTF-16 units.
    const std::vector<std::u16string> words = {u"alpha",
                                               u"beta",
                                               u"gamma",
                                               u"delta",
                                               u"epsilon",
                                               u"zeta",
                                               u"eta",
                                               u"theta",
                                               u"iota",
                                               u"kappa",
                                               u"lambda",
                                               u"mu",
                                               u"nu",
                                               u"xi",
                                               u"omicron",
                                               u"pi",
                                               u"rho",
                                               u"the",
                                               u"and",
                                               u"of",
                                               u"caf\u00e9",
                                               u"cafe",
                                               u"\u00e9t\u00e9",
                                               u"z",
                                               u"zz",
                                               u"clef\U0001D11E",
                                               u"clef",
                                               u"a",
                                               u"1999",
                                               u"x-ray"};
    struct Kind {
        const char16_t* name;
        int32_t config;
        FieldPlan::Kind kind;
    };
    // A row is drawn for each field, so a name listed more than once comes up more often: "mixed"
    // has 3 of the 15 rows. "Zfirst" sorts before the lower-case names by code unit, although it
    // stands last here.
    const std::vector<Kind> kinds = {
        {u"id", Field::StoreYes | Field::IndexUntokenized, FieldPlan::String},
        {u"title", Field::StoreYes | Field::IndexTokenized, FieldPlan::String},
        {u"body", Field::StoreNo | Field::IndexTokenized, FieldPlan::String},
        {u"tvall", Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithPositionsOffsets,
         FieldPlan::String},
        {u"tvpos", Field::StoreYes | Field::IndexTokenized | Field::TermVectorWithPositions,
         FieldPlan::String},
        {u"tvoff", Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithOffsets,
         FieldPlan::String},
        {u"tvyes", Field::StoreNo | Field::IndexUntokenized | Field::TermVectorYes,
         FieldPlan::String},
        {u"note", Field::StoreYes | Field::IndexNo, FieldPlan::String},
        {u"blob", Field::StoreYes, FieldPlan::Binary},
        {u"stream", Field::StoreNo | Field::IndexTokenized, FieldPlan::Reader},
        {u"kept", Field::StoreYes | Field::IndexTokenized, FieldPlan::Reader},
        // The same name with other flags in other documents.
        {u"mixed", Field::StoreYes | Field::IndexNo, FieldPlan::String},
        {u"mixed", Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithPositions,
         FieldPlan::String},
        {u"mixed", Field::StoreYes | Field::IndexUntokenized, FieldPlan::String},
        {u"Zfirst", Field::StoreNo | Field::IndexTokenized, FieldPlan::String},
    };
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < count; ++d) {
        DocPlan doc;
        // About one document in four gets a boost of 0.5, 1.5, 2.5 or 3.5; the others keep 1.0.
        // The second draw happens only when the first one hits, so changing this line shifts every
        // later choice of the corpus.
        doc.boost = random() % 4 == 0 ? 0.5 + (random() % 4) : 1.0;
        // One to six fields, drawn with replacement; this is how a document comes to hold the same
        // field name twice.
        const int32_t fieldCount = 1 + static_cast<int32_t>(random() % 6);
        for (int32_t f = 0; f < fieldCount; ++f) {
            const Kind& kind = kinds[random() % kinds.size()];
            FieldPlan field;
            field.name = kind.name;
            field.config = kind.config;
            field.kind = kind.kind;
            field.boost = random() % 5 == 0 ? 2.0 : 1.0;
            // Drawn for each field regardless of its kind, so the same name can omit norms in one
            // document and not in another.
            field.omitNorms = random() % 6 == 0;
            // Zero to eight words; zero leaves the text empty.
            const int32_t length = static_cast<int32_t>(random() % 9);
            for (int32_t w = 0; w < length; ++w) {
                if (w > 0) {
                    // About one gap in seven is two spaces wide, which moves the character offsets
                    // of later words without adding a word between them.
                    field.text += random() % 7 == 0 ? u"  " : u" ";
                }
                field.text += words[random() % words.size()];
            }
            // Replaces the words after they were drawn, so the random sequence is used up the same
            // way for every kind. Document 0 gets "doc0", whatever words were picked. The
            // std::u16string makes this a comparison of text, not of pointers.
            if (kind.name == std::u16string(u"id")) {
                field.text = u"doc" + u16(std::to_string(d));
            }
            doc.fields.push_back(field);
        }
        docs.push_back(doc);
    }
    return docs;
}

// A fresh document for a plan (readers are consumed, so each use needs its own).
std::unique_ptr<Document> makeDocument(const DocPlan& plan) {
    std::unique_ptr<Document> doc(new Document());
    doc->setBoost(plan.boost);
    for (const FieldPlan& f : plan.fields) {
        // Each Field is allocated here and handed over through doc->add; this function does not
        // release it afterwards.
        Field* field;
        if (f.kind == FieldPlan::Binary) {
            // Narrows each UTF-16 unit to one byte, so units above 0xFF lose their high byte. That
            // does no harm to the comparison, because both ways build their bytes from the same
            // plan through this line.
            std::string bytes(f.text.begin(), f.text.end());
            field = new Field(f.name.c_str(),
                              new jstreams::StringReader<char>(
                                  bytes.c_str(), static_cast<int32_t>(bytes.size()), true),
                              f.config);
        } else if (f.kind == FieldPlan::Reader) {
            // Reads from the plan's own string, so the plan has to outlive the document. The
            // callers keep the corpus alive throughout.
            field = new Field(f.name.c_str(), new util::StringReader(f.text.c_str()), f.config);
        } else {
            field = new Field(f.name.c_str(), f.text.c_str(), f.config);
        }
        field->setBoost(f.boost);
        field->setOmitNorms(f.omitNorms);
        doc->add(field);
    }
    return doc;
}

// Used for the merger's one-document segments and for the buffered documents alike, so that their
// files can be compared under equal names.
std::u16string docName(int32_t i) {
    return SegmentInfos::segmentName(i);
}

// Every file of segment `name` in the directory, by name.
std::vector<std::pair<std::u16string, testsupport::Bytes>> segmentFiles(
    store::Directory* directory, const std::u16string& name) {
    std::vector<std::pair<std::u16string, testsupport::Bytes>> files;
    for (const std::u16string& file : directory->fileNames()) {
        // The dot is part of the comparison, so segment "_1" does not pick up the files of "_10"
        // or "_1a".
        if (file.compare(0, name.size() + 1, name + u".") == 0) {
            files.emplace_back(file, testsupport::readFileBytes(directory, file));
        }
    }
    // Puts both directories' files in name order, so expectSameFiles can pair them by index
    // whatever order fileNames returns.
    std::sort(files.begin(), files.end());
    return files;
}

void expectSameFiles(store::Directory* expected, store::Directory* actual,
                     const std::u16string& name) {
    auto want = segmentFiles(expected, name);
    auto got = segmentFiles(actual, name);
    // The loop below indexes `got` with the positions of `want`, so the sizes have to agree first.
    // A failure here returns from this helper only; the calling test goes on.
    ASSERT_EQ(want.size(), got.size()) << "file count of " << std::string(name.begin(), name.end());
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string file(want[i].first.begin(), want[i].first.end());
        EXPECT_EQ(want[i].first, got[i].first) << file;
        EXPECT_EQ(want[i].second, got[i].second) << "bytes of " << file;
    }
}

// One combination of options for expectBufferMatchesMerger. The same values go to both ways, so a
// difference in the files comes from the code under test and not from the configuration.
struct Setting {
    const char* label;
    bool standardAnalyzer;
    int32_t maxFieldLength;
    int32_t termIndexInterval;
    // Whether both ways also pack their finished segment into _out.cfs.
    bool compound;
    int32_t documents;
};

// Corpus texts hold at most eight words, so a limit of 3 cuts many of them short while 10000 does
// not. The small intervals 2 and 1 index far more terms than 128 does, and a single document
// covers a merge with only one input.
const Setting settings[] = {
    {"defaults", true, 10000, 128, true, 40},
    {"whitespace, short fields, dense term index", false, 3, 2, false, 40},
    {"one document", false, 10000, 128, true, 1},
    {"many documents", true, 10000, 16, true, 150},
    {"no truncation, index interval 1", false, 2147483647, 1, false, 25},
};

class DocumentBufferEquality : public ::testing::Test {
  protected:
    // Returns a new analyzer that the caller owns; it has to live until the comparison that uses
    // its raw pointer has finished.
    std::unique_ptr<analysis::Analyzer> analyzerFor(const Setting& setting) {
        if (setting.standardAnalyzer) {
            return std::unique_ptr<analysis::Analyzer>(new analysis::standard::StandardAnalyzer());
        }
        return std::unique_ptr<analysis::Analyzer>(new analysis::WhitespaceAnalyzer());
    }
};

// Writes `corpus` both ways, the merger's and the buffer's, and expects the same files.
void expectBufferMatchesMerger(const std::vector<DocPlan>& corpus, analysis::Analyzer* analyzer,
                               const Setting& setting) {
    search::Similarity* similarity = search::Similarity::defaultSimilarity();

    // The merger's way: one-document segments, read back and merged.
    store::RAMDirectory expected;
    // Writes its output into the directory that also holds its inputs; the segment names keep them
    // apart. The merger is reference counted, so it ends with releaseRef and not delete.
    SegmentMerger* merger =
        new SegmentMerger(&expected, u"_out", setting.termIndexInterval, setting.compound);
    for (size_t i = 0; i < corpus.size(); ++i) {
        std::unique_ptr<Document> doc = makeDocument(corpus[i]);
        DocumentWriter writer(&expected, analyzer, similarity, setting.maxFieldLength,
                              setting.termIndexInterval);
        writer.addDocument(docName(static_cast<int32_t>(i)), doc.get());
    }
    std::vector<SegmentInfo*> infos;
    for (size_t i = 0; i < corpus.size(); ++i) {
        // The readers are opened on these infos, so the infos are kept in a list and released only
        // after closeReaders and the merger's own release.
        infos.push_back(new SegmentInfo(docName(static_cast<int32_t>(i)), 1, &expected));
        merger->add(new SegmentReader(infos.back()));
    }
    // The number of documents merged, checked later against what writeSegment returns.
    const int32_t expectedCount = merger->merge();
    merger->closeReaders();
    // Stays empty without a compound file, as does `packed` below, so one comparison serves both
    // settings.
    std::vector<std::u16string> expectedPacked;
    if (setting.compound) {
        merger->createCompoundFile(u"_out.cfs", expectedPacked);
    }
    releaseRef(merger);
    for (SegmentInfo* info : infos) {
        releaseRef(info);
    }

    // The buffer's way.
    store::RAMDirectory actual;
    DocumentBuffer buffer;
    for (size_t i = 0; i < corpus.size(); ++i) {
        std::unique_ptr<Document> doc = makeDocument(corpus[i]);
        // Two steps: invertDocument returns the inverted document and append puts it into the
        // buffer. The order of the append calls has to match the order of merger->add above, since
        // it decides the document numbers in the merged segment.
        buffer.append(buffer.invertDocument(docName(static_cast<int32_t>(i)), doc.get(), analyzer,
                                            similarity, setting.maxFieldLength,
                                            setting.termIndexInterval));
    }
    ASSERT_EQ(static_cast<int32_t>(corpus.size()), buffer.size());
    // Starting at 0 writes every buffered document into one segment. The documents stay in the
    // buffer, and the loop at the end of this function writes them again one by one.
    const int32_t count = buffer.writeSegment(0, &actual, u"_out", setting.termIndexInterval);
    std::vector<std::u16string> packed;
    if (setting.compound) {
        // Comes after writeSegment, because it packs the files that call wrote and uses the field
        // infos belonging to them.
        SegmentMerger::packCompoundFile(&actual, u"_out", buffer.writtenFieldInfos(), u"_out.cfs",
                                        packed);
    }
    EXPECT_EQ(expectedCount, count);
    // Compares the packed file names in order, so the same files listed in another order would
    // fail.
    EXPECT_EQ(expectedPacked, packed);
    expectSameFiles(&expected, &actual, u"_out");

    // Each document written out as its one-document segment is the inverter's.
    store::RAMDirectory single;
    // `expected` still holds the segments DocumentWriter made for the merger, and they serve here
    // as the reference. No term index interval is passed, since invertDocument already received
    // it.
    for (int32_t i = 0; i < buffer.size(); ++i) {
        buffer.writeDocumentSegment(i, &single);
        expectSameFiles(&expected, &single, docName(i));
    }
}

TEST_F(DocumentBufferEquality, MergedSegmentMatchesTheMergeOfOneDocumentSegments) {
    for (const Setting& setting : settings) {
        // The first two settings both ask for 40 documents, so for an equal seed they index the
        // same corpus with different analyzers, field lengths and intervals.
        for (uint32_t round : testsupport::testSeeds({1u, 7u, 20260101u})) {
            SCOPED_TRACE(setting.label);
            const testsupport::TestSeed seed(round);
            std::unique_ptr<analysis::Analyzer> analyzer = analyzerFor(setting);
            expectBufferMatchesMerger(makeCorpus(seed.value, setting.documents), analyzer.get(),
                                      setting);
        }
    }
}

TEST_F(DocumentBufferEquality, ManyTermsSharingTheirFirstUnitsKeepTermOrder) {
    // Hundreds of distinct terms over a small alphabet, so that many share their first four
    // units, in three fields, with units whose high byte is not zero: the term sort's
    // ordering by field, by the first units and then by whole texts.
    const char16_t alphabet[] = {u'p', u'q', u'\u00E9', u'\u0100', u'\uFF21'};
    // Only the limits, the interval, the compound flag and the document count matter here; the
    // analyzer is created directly below.
    const Setting setting = {"many terms", false, 10000, 128, false, 60};
    for (uint32_t round : testsupport::testSeeds({3u, 11u})) {
        const testsupport::TestSeed seed(round);
        std::mt19937 random(seed.value);
        std::vector<DocPlan> corpus;
        for (int32_t d = 0; d < setting.documents; ++d) {
            DocPlan doc{{}, 1.0};
            // Added in an order that is not alphabetical, so writing fields in order of arrival
            // would not give the sorted term order.
            for (const char16_t* name : {u"b", u"a", u"title"}) {
                FieldPlan field{name, Field::StoreNo | Field::IndexTokenized,
                                u"",  FieldPlan::String,
                                1.0,  false};
                for (int32_t w = 0; w < 8; ++w) {
                    field.text += w > 0 ? u" " : u"";
                    // One to nine units, so some terms end before the fourth unit and others go on
                    // well past it. Each corpus has 60 * 3 * 8 = 1440 words, and the shortest ones
                    // repeat often, as only five one-unit terms exist.
                    const size_t length = 1 + random() % 9;
                    for (size_t i = 0; i < length; ++i) {
                        // The 5 is the size of `alphabet`. U+0100 has a low byte of zero, so a
                        // sort that looked at low bytes alone would put it before "p".
                        field.text.push_back(alphabet[random() % 5]);
                    }
                }
                doc.fields.push_back(field);
            }
            corpus.push_back(doc);
        }
        analysis::WhitespaceAnalyzer analyzer;
        expectBufferMatchesMerger(corpus, &analyzer, setting);
    }
}

TEST_F(DocumentBufferEquality, MergingTheLaterDocumentsMatchesTheirOwnMerge) {
    const testsupport::TestSeed seed(99u);
    const std::vector<DocPlan> corpus = makeCorpus(seed.value, 30);
    analysis::WhitespaceAnalyzer analyzer;
    search::Similarity* similarity = search::Similarity::defaultSimilarity();
    // Documents 12 to 29 are merged, 18 of 30. They keep the names of their corpus positions,
    // starting with docName(12).
    const int32_t from = 12;

    store::RAMDirectory expected;
    SegmentMerger* merger = new SegmentMerger(&expected, u"_out", 128, false);
    std::vector<SegmentInfo*> infos;
    for (int32_t i = from; i < static_cast<int32_t>(corpus.size()); ++i) {
        std::unique_ptr<Document> doc = makeDocument(corpus[static_cast<size_t>(i)]);
        DocumentWriter writer(&expected, &analyzer, similarity, 10000, 128);
        writer.addDocument(docName(i), doc.get());
        infos.push_back(new SegmentInfo(docName(i), 1, &expected));
        merger->add(new SegmentReader(infos.back()));
    }
    merger->merge();
    merger->closeReaders();
    releaseRef(merger);
    for (SegmentInfo* info : infos) {
        releaseRef(info);
    }

    store::RAMDirectory actual;
    DocumentBuffer buffer;
    // All 30 documents are buffered, although only the later ones are written. Terms and field
    // names that occur only in the first 12 must therefore leave no trace in the output.
    for (int32_t i = 0; i < static_cast<int32_t>(corpus.size()); ++i) {
        std::unique_ptr<Document> doc = makeDocument(corpus[static_cast<size_t>(i)]);
        buffer.append(
            buffer.invertDocument(docName(i), doc.get(), &analyzer, similarity, 10000, 128));
    }
    // Writes from index 12 to the end, so buffered document 12 becomes document 0 of the segment.
    buffer.writeSegment(from, &actual, u"_out", 128);
    expectSameFiles(&expected, &actual, u"_out");

    // Dropping the first 12 moves the rest down: index 0 now holds what was at index 12, which the
    // name check confirms.
    buffer.removeFirst(from);
    ASSERT_EQ(static_cast<int32_t>(corpus.size()) - from, buffer.size());
    EXPECT_EQ(docName(from), buffer.nameAt(0));
    // Drops index 1 and everything after it, leaving one document.
    buffer.removeFrom(1);
    EXPECT_EQ(1, buffer.size());
}

// The writer's segments, built with its merge points from the inverter's one-document
// segments and the merger, match what the writer wrote: merges of buffered documents only,
// and a flush that merges a segment on disk with buffered documents.
TEST(BufferedWriterEquality, WriterSegmentsMatchMergesOfOneDocumentSegments) {
    const testsupport::TestSeed seed(5u);
    const std::vector<DocPlan> corpus = makeCorpus(seed.value, 12);
    analysis::WhitespaceAnalyzer analyzer;
    search::Similarity* similarity = search::Similarity::defaultSimilarity();

    store::RAMDirectory actual;
    // Opens a writer, adds corpus documents `from` up to but not including `to`, and closes it.
    // Closing flushes what is still buffered: after ten documents that is one, since 10 = 3 * 3 +
    // 1. With `create` false the second call continues the index of the first.
    auto addAll = [&](bool create, size_t from, size_t to) {
        IndexWriter* writer = new IndexWriter(&actual, &analyzer, create);
        writer->setMaxBufferedDocs(3);
        writer->setMergeFactor(3);
        for (size_t i = from; i < to; ++i) {
            std::unique_ptr<Document> doc = makeDocument(corpus[i]);
            writer->addDocument(doc.get());
        }
        writer->close();
        releaseRef(writer);
    };
    // _0.._2 -> _3, _4.._6 -> _7, _8.._a -> _b, then _3 _7 _b -> _c; _d is flushed as _e.
    addAll(true, 0, 10);
    // _f and _g are flushed together with _e (1 + 2 <= 3) into _h.
    addAll(false, 10, 12);

    store::RAMDirectory expected;
    // The names the writer gives its single documents. The gaps are numbers taken by merged
    // segments, so list position and name drift apart: corpus[3] is _4 and corpus[9] is _d.
    std::vector<std::u16string> names = {u"_0", u"_1", u"_2", u"_4", u"_5", u"_6",
                                         u"_8", u"_9", u"_a", u"_d", u"_f", u"_g"};
    for (size_t i = 0; i < corpus.size(); ++i) {
        std::unique_ptr<Document> doc = makeDocument(corpus[i]);
        // addAll leaves the field length and term index interval at the writer's defaults, so
        // these two values have to equal those defaults for the bytes to match.
        DocumentWriter writer(&expected, &analyzer, similarity, 10000, 128);
        writer.addDocument(names[i], doc.get());
    }
    auto merge = [&](const std::u16string& name, const std::vector<std::u16string>& inputs) {
        SegmentMerger* merger = new SegmentMerger(&expected, name, 128, false);
        std::vector<SegmentInfo*> infos;
        for (const std::u16string& input : inputs) {
            infos.push_back(new SegmentInfo(input, 1, &expected));
            merger->add(new SegmentReader(infos.back()));
        }
        merger->merge();
        merger->closeReaders();
        releaseRef(merger);
        for (SegmentInfo* info : infos) {
            releaseRef(info);
        }
    };
    // Replays the writer's merges in order. The order matters, since _c reads _3, _7 and _b, and
    // _h reads _e, so those must already exist in `expected`.
    merge(u"_3", {u"_0", u"_1", u"_2"});
    merge(u"_7", {u"_4", u"_5", u"_6"});
    merge(u"_b", {u"_8", u"_9", u"_a"});
    merge(u"_c", {u"_3", u"_7", u"_b"});
    // A merge with a single input, matching the lone document flushed on close.
    merge(u"_e", {u"_d"});
    merge(u"_h", {u"_e", u"_f", u"_g"});

    SegmentInfos catalogue;
    catalogue.read(&actual);
    // Stops the test before info(1) is read if the writer left another number of segments.
    ASSERT_EQ(2, catalogue.size());
    EXPECT_EQ(u"_c", catalogue.info(0)->name);
    // _c holds three merged groups of three documents, and _h below holds the remaining 1 + 2.
    EXPECT_EQ(9, catalogue.info(0)->docCount);
    EXPECT_EQ(u"_h", catalogue.info(1)->name);
    EXPECT_EQ(3, catalogue.info(1)->docCount);
    expectSameFiles(&expected, &actual, u"_c");
    expectSameFiles(&expected, &actual, u"_h");
}

TEST(DocumentBufferTest, AFailedDocumentIsNotBufferedAndFailsAsTheInverterDoes) {
    analysis::WhitespaceAnalyzer analyzer;
    search::Similarity* similarity = search::Similarity::defaultSimilarity();
    struct Case {
        const char* label;
        int32_t config;
        int32_t maxFieldLength;
        int32_t tokens;
        bool compressed;
        // The error number the thrown KavrelError has to carry.
        int32_t number;
    } cases[] = {
        {"too many tokens in the warning mode", Field::StoreNo | Field::IndexTokenized,
         DocumentWriter::WarningMode, 10001, false, ErrorRuntime},
        {"a compressed field", Field::StoreCompress | Field::IndexTokenized, 10000, 1, true,
         ErrorRuntime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string text;
        for (int32_t i = 0; i < c.tokens; ++i) {
            // Each "w " gives the whitespace analyzer one token, so the text has exactly c.tokens
            // of them.
            text += u"w ";
        }
        Document doc;
        doc.add(new Field(u"body", text.c_str(), c.config));
        DocumentBuffer buffer;
        // Starts as ErrorNone, so a case that throws nothing fails the comparison below instead of
        // passing unnoticed.
        int32_t number = ErrorNone;
        try {
            // The result goes to discard and not to append, so a document could reach the buffer
            // only through invertDocument itself.
            DocumentBuffer::discard(
                buffer.invertDocument(u"_0", &doc, &analyzer, similarity, c.maxFieldLength, 128));
        } catch (const KavrelError& e) {
            number = e.number();
        }
        EXPECT_EQ(c.number, number);
        // invertDocument is called on this buffer, so a size of zero shows that the failed call
        // left no partial document behind.
        EXPECT_EQ(0, buffer.size());
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
