// Term vectors: the three files by golden bytes, reading back, older formats, writer
// states and damaged files.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/FileBytes.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/SegmentTermVector.h"
#include "vornix/index/TermVectorsReader.h"
#include "vornix/index/TermVectorsWriter.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::errorOf;
using testsupport::messageOf;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

using VectorPtr = std::unique_ptr<TermFreqVector>;

// Walks by size() rather than up to the null entry, and copies the strings so that the result can
// outlive the vector.
std::vector<std::u16string> termsOf(const TermFreqVector& vector) {
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < vector.size(); ++i) {
        texts.emplace_back(vector.terms()[i]);
    }
    return texts;
}

// The array must not be null, so tests check for a missing array before calling this.
std::vector<int32_t> valuesOf(const Array<int32_t>* array) {
    return std::vector<int32_t>(array->values, array->values + array->length);
}

// Frees what get(n, result) handed over.
void freeVectors(Array<TermFreqVector*>& vectors) {
    for (int32_t i = 0; i < vectors.length; ++i) {
        delete vectors.values[i];
    }
    // The vectors are deleted first, because their pointers are reached through the storage
    // released here.
    vectors.deleteValues();
}

// Each test gets a new directory and field table. A field's number is its position in the order of
// the add calls, and the expected bytes below contain those numbers, so inserting or reordering
// fields in SetUp breaks them.
class TermVectorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory = new store::RAMDirectory();
        // 0 body: positions and offsets; 1 plain: terms only; 2 pos: positions only;
        // 3 off: offsets only; 4 none: no vectors.
        fieldInfos.add(u"body", true, true, true, true);
        fieldInfos.add(u"plain", true, true, false, false);
        fieldInfos.add(u"pos", true, true, true, false);
        fieldInfos.add(u"off", true, true, false, true);
        fieldInfos.add(u"none", true, false, false, false);
    }
    void TearDown() override { releaseRef(directory); }

    // Document 0: body {apple: 3,7 (0,5)(10,15); apply: 8 (16,21)}, plain {x}.
    // Document 1: no fields. Document 2: pos {a: 1; b: 0, 2}.
    void writeSample() {
        TermVectorsWriter writer(directory, u"_0", &fieldInfos);
        writer.openDocument();
        writer.openField(u"body");
        int32_t applePositions[] = {3, 7};
        TermVectorOffsetInfo appleOffsets[] = {{0, 5}, {10, 15}};
        int32_t applyPositions[] = {8};
        TermVectorOffsetInfo applyOffsets[] = {{16, 21}};
        // These wrap stack storage, so deleteValues must not be called on them. They stay in scope
        // until after writer.close().
        Array<int32_t> p1(applePositions, 2), p2(applyPositions, 1);
        Array<TermVectorOffsetInfo> o1(appleOffsets, 2), o2(applyOffsets, 1);
        writer.addTerm(u"apple", 2, &p1, &o1);
        writer.addTerm(u"apply", 1, &p2, &o2);
        writer.openField(u"plain");  // closes body first
        writer.addTerm(u"x", 4);
        writer.openDocument();  // closes document 0 first
        // A document closed without fields still takes up a place: it gets a field count of 0 in
        // .tvd and its own pointer in .tvx, which keeps document 2 at index 2.
        writer.closeDocument();
        writer.openDocument();
        writer.openField(u"pos");
        int32_t aPositions[] = {1};
        int32_t bPositions[] = {0, 2};
        Array<int32_t> pa(aPositions, 1), pb(bPositions, 2);
        writer.addTerm(u"a", 1, &pa);
        writer.addTerm(u"b", 2, &pb);
        // Field pos and document 2 are still open here, and close() has to finish both for their
        // entries to reach the files.
        writer.close();
    }

    store::RAMDirectory* directory = nullptr;
    FieldInfos fieldInfos;
};

// Builds each file by hand and compares whole files, so any change to the encoding shows up here.
// Terms are stored as the length shared with the previous term plus the remaining characters;
// positions and offsets are stored as differences that start again from 0 with each term.
TEST_F(TermVectorsTest, WritesTheDocumentedLayout) {
    writeSample();
    // .tvf: format, then three field entries.
    Bytes body = ByteBuilder()
                     .vint(2)     // termCount
                     .byte(0x03)  // positions and offsets
                     .vint(0)     // prefix
                     .vint(5)     // suffix length
                     .chars("apple")
                     .vint(2)  // freq
                     .vint(3)
                     .vint(4)  // positions 3, 7
                     .vint(0)
                     .vint(5)  // (0,5)
                     .vint(5)
                     .vint(5)  // (10,15): 10 - 5, 15 - 10
                     .vint(4)  // prefix "appl"
                     .vint(1)
                     .chars("y")
                     .vint(1)
                     .vint(8)
                     .vint(16)
                     .vint(5)  // (16,21): each term's offsets start from 0
                     .bytes;
    // With a bits byte of 0 nothing follows the frequency, so this entry ends after the 4.
    Bytes plain = ByteBuilder().vint(1).byte(0x00).vint(0).vint(1).chars("x").vint(4).bytes;
    // Bits 0x01 mean positions without offsets. Term "b" shares nothing with "a", so its prefix is
    // 0, and its positions 0 and 2 are stored as differences 0 and 2.
    Bytes pos = ByteBuilder()
                    .vint(2)
                    .byte(0x01)
                    .vint(0)
                    .vint(1)
                    .chars("a")
                    .vint(1)
                    .vint(1)
                    .vint(0)
                    .vint(1)
                    .chars("b")
                    .vint(2)
                    .vint(0)
                    .vint(2)
                    .bytes;
    Bytes tvf = ByteBuilder().int32(2).raw(body).raw(plain).raw(pos).bytes;
    EXPECT_EQ(tvf, readFileBytes(directory, u"_0.tvf"));

    // Entries start after the four-byte format number. The body entry takes 23 bytes and the plain
    // entry 6, so the three fields start at 4, 27 and 33.
    int64_t bodyAt = 4;
    int64_t plainAt = bodyAt + static_cast<int64_t>(body.size());
    int64_t posAt = plainAt + static_cast<int64_t>(plain.size());
    // The order is field count, all field numbers, then all pointers. The first pointer is
    // absolute and the next is the distance from it, giving 2, 0, 1, 4, 23. Field numbers are
    // written as they are, unlike in format 1.
    Bytes doc0 = ByteBuilder().vint(2).vint(0).vint(1).vint(bodyAt).vint(plainAt - bodyAt).bytes;
    Bytes doc1 = ByteBuilder().vint(0).bytes;
    Bytes doc2 = ByteBuilder().vint(1).vint(2).vint(posAt).bytes;
    Bytes tvd = ByteBuilder().int32(2).raw(doc0).raw(doc1).raw(doc2).bytes;
    EXPECT_EQ(tvd, readFileBytes(directory, u"_0.tvd"));

    int64_t doc1At = 4 + static_cast<int64_t>(doc0.size());
    // One eight-byte .tvd position per document: 4, then 9 because document 0 takes five bytes,
    // then 10 because the empty document 1 takes one.
    Bytes tvx = ByteBuilder().int32(2).int64(4).int64(doc1At).int64(doc1At + 1).bytes;
    EXPECT_EQ(tvx, readFileBytes(directory, u"_0.tvx"));
}

TEST_F(TermVectorsTest, ReadsVectorsBack) {
    writeSample();
    TermVectorsReader reader(directory, u"_0", &fieldInfos);

    VectorPtr body(reader.get(0, u"body"));
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(u"body", std::u16string(body->fieldName()));
    EXPECT_EQ((std::vector<std::u16string>{u"apple", u"apply"}), termsOf(*body));
    // The term array has one entry beyond size(), a null that ends it.
    EXPECT_EQ(nullptr, body->terms()[2]);
    EXPECT_EQ((std::vector<int32_t>{2, 1}), valuesOf(body->termFrequencies()));
    // This is another view of the object that body owns, so it must not be deleted separately or
    // used after body is gone.
    TermPositionVector* positions = body->asPositionVector();
    ASSERT_NE(nullptr, positions);
    EXPECT_EQ((std::vector<int32_t>{3, 7}), valuesOf(positions->positionsAt(0)));
    EXPECT_EQ((std::vector<int32_t>{8}), valuesOf(positions->positionsAt(1)));
    // An index outside the terms gives an empty array, not null. Null is kept for data the field
    // did not store at all, as with the offsets of pos further down.
    EXPECT_EQ(0, positions->positionsAt(2)->length);
    EXPECT_EQ(0, positions->positionsAt(-1)->length);
    const Array<TermVectorOffsetInfo>* offsets = positions->offsetsAt(0);
    ASSERT_EQ(2, offsets->length);
    EXPECT_EQ(TermVectorOffsetInfo(0, 5), offsets->values[0]);
    EXPECT_EQ(TermVectorOffsetInfo(10, 15), offsets->values[1]);
    EXPECT_EQ(TermVectorOffsetInfo(16, 21), positions->offsetsAt(1)->values[0]);

    VectorPtr plain(reader.get(0, u"plain"));
    ASSERT_NE(nullptr, plain);
    // A field with neither positions nor offsets has no position view, so callers must test this
    // pointer before using it.
    EXPECT_EQ(nullptr, plain->asPositionVector());
    EXPECT_EQ((std::vector<int32_t>{4}), valuesOf(plain->termFrequencies()));

    VectorPtr pos(reader.get(2, u"pos"));
    ASSERT_NE(nullptr, pos);
    ASSERT_NE(nullptr, pos->asPositionVector());
    EXPECT_EQ(nullptr, pos->asPositionVector()->offsetsAt(0));
    EXPECT_EQ((std::vector<int32_t>{0, 2}), valuesOf(pos->asPositionVector()->positionsAt(1)));

    EXPECT_EQ(nullptr, VectorPtr(reader.get(0, u"pos")));    // no vector in this document
    EXPECT_EQ(nullptr, VectorPtr(reader.get(0, u"none")));   // field without vectors
    EXPECT_EQ(nullptr, VectorPtr(reader.get(0, u"other")));  // not in the field table
    EXPECT_EQ(nullptr, VectorPtr(reader.get(1, u"body")));
    // A document number beyond the file is an error, whereas a missing field in an existing
    // document only gives null.
    EXPECT_EQ(ErrorIo, errorOf([&] { reader.get(3, u"body"); }));  // past the last document

    Array<TermFreqVector*> all;
    ASSERT_TRUE(reader.get(0, all));
    ASSERT_EQ(2, all.length);
    EXPECT_EQ(u"body", std::u16string(all.values[0]->fieldName()));
    EXPECT_EQ(u"plain", std::u16string(all.values[1]->fieldName()));
    EXPECT_EQ((std::vector<std::u16string>{u"x"}), termsOf(*all.values[1]));
    freeVectors(all);

    // A document without fields returns true but leaves the array as it was, so there is nothing
    // to free and callers can't take true to mean that values is set.
    Array<TermFreqVector*> untouched;
    EXPECT_TRUE(reader.get(1, untouched));
    EXPECT_EQ(nullptr, untouched.values);
    EXPECT_EQ(0, untouched.length);

    // The clone is given up through releaseRef instead of delete, hence the custom deleter.
    std::unique_ptr<TermVectorsReader, void (*)(TermVectorsReader*)> clone(
        reader.clone(), [](TermVectorsReader* r) { releaseRef(r); });
    ASSERT_NE(nullptr, clone);
    VectorPtr again(clone->get(0, u"body"));
    EXPECT_EQ(termsOf(*body), termsOf(*again));
}

TEST_F(TermVectorsTest, IndexOfSearchesTheSortedTerms) {
    // Three terms need four slots, because the vector expects a null entry after the last one.
    TCHAR** texts = new TCHAR*[4];
    const char16_t* words[] = {u"a", u"b", u"d"};
    for (int i = 0; i < 3; ++i) {
        texts[i] = new TCHAR[2]{words[i][0], 0};
    }
    texts[3] = nullptr;
    Array<int32_t>* freqs = new Array<int32_t>(3);
    // The heap arrays are handed over to the vector; nothing in this test frees them afterwards.
    SegmentTermVector vector(u"f", texts, freqs);
    EXPECT_EQ(3, vector.size());
    EXPECT_EQ(2, vector.indexOf(u"d"));
    EXPECT_EQ(0, vector.indexOf(u"a"));
    // The misses cover a gap between terms ("c"), a place before the first ("") and one after the
    // last ("e"). All of them give -1, not an insertion point.
    EXPECT_EQ(-1, vector.indexOf(u"c"));
    EXPECT_EQ(-1, vector.indexOf(u""));
    EXPECT_EQ(-1, vector.indexOf(u"e"));
    const TCHAR* probe[] = {u"z", u"b", u"c", u"a"};
    // Start 1 and length 3 select "b", "c" and "a", skipping "z". Results follow the order of the
    // probes, which need not be sorted: 1, -1, 0.
    std::unique_ptr<Array<int32_t>> indexes(vector.indexesOf(probe, 1, 3));
    EXPECT_EQ((std::vector<int32_t>{1, -1, 0}), valuesOf(indexes.get()));
    // The unique_ptr deletes only the Array object, so its values are released by hand first.
    indexes->deleteValues();

    // Null terms and frequencies are a valid way to build a vector without terms; searching it
    // must not touch either array.
    SegmentTermVector empty(u"f", nullptr, nullptr);
    EXPECT_EQ(0, empty.size());
    EXPECT_EQ(nullptr, empty.terms());
    EXPECT_EQ(nullptr, empty.termFrequencies());
    EXPECT_EQ(-1, empty.indexOf(u"a"));
}

// Opening a field is enough to record it. It reads back as a vector of size 0 with null arrays,
// which differs from the null vector given for a field the document lacks.
TEST_F(TermVectorsTest, FieldWithoutTermsReadsBackEmpty) {
    {
        TermVectorsWriter writer(directory, u"_0", &fieldInfos);
        writer.openDocument();
        writer.openField(u"body");
        // Closes the open field and document too, and the block ends the writer before the reader
        // opens the same files.
        writer.close();
    }
    TermVectorsReader reader(directory, u"_0", &fieldInfos);
    VectorPtr vector(reader.get(0, u"body"));
    ASSERT_NE(nullptr, vector);
    EXPECT_EQ(0, vector->size());
    EXPECT_EQ(nullptr, vector->terms());
    EXPECT_EQ(nullptr, vector->termFrequencies());
    EXPECT_EQ(-1, vector->indexOf(u"x"));
}

// Steps through the writer's states: no document, document without field, field open, field
// closed. A refused call leaves the state as it was, which is why the same writer can go on to
// accept a correct sequence afterwards.
TEST_F(TermVectorsTest, WriterRefusesCallsOutOfOrder) {
    TermVectorsWriter writer(directory, u"_0", &fieldInfos);
    EXPECT_FALSE(writer.isDocumentOpen());
    // Neither a document nor a field is open at this point, and the document is the one reported,
    // so that check comes first.
    EXPECT_EQ("Cannot add terms when document is not open",
              messageOf([&] { writer.addTerm(u"a", 1); }));
    EXPECT_EQ("Cannot open field when no document is open.",
              messageOf([&] { writer.openField(u"body"); }));
    // The overload taking a field number and two flags is held to the same rule as the one taking
    // a name.
    EXPECT_EQ(ErrorInvalidState, errorOf([&] { writer.openField(0, false, false); }));
    writer.openDocument();
    EXPECT_TRUE(writer.isDocumentOpen());
    EXPECT_EQ("Cannot add terms when field is not open",
              messageOf([&] { writer.addTerm(u"a", 1); }));
    EXPECT_EQ(ErrorInvalidState, errorOf([&] { writer.addTerm(u"a", 1); }));
    writer.openField(u"plain");
    EXPECT_TRUE(writer.isFieldOpen());
    writer.addTerm(u"a", 1);
    writer.closeField();
    EXPECT_FALSE(writer.isFieldOpen());
    writer.close();
}

// The first two rows pass no array although the field stores that data. The last two pass two
// entries for a frequency of 3, so reading the third one runs out of range. The two kinds of
// mistake carry different error numbers.
TEST_F(TermVectorsTest, MissingPositionsOrOffsetsFailWhenTheFieldCloses) {
    struct Row {
        const char* field;
        bool withPositions;
        bool withOffsets;
        int32_t freq;
        int32_t error;
        const char* message;
    } rows[] = {
        {"pos", false, false, 1, ErrorIllegalState, "Trying to write positions that are NULL!"},
        {"off", false, false, 1, ErrorIllegalState, "Trying to write offsets that are NULL!"},
        {"pos", true, false, 3, ErrorIllegalArgument, "vector subscript out of range"},
        {"off", false, true, 3, ErrorIllegalArgument, "vector subscript out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        TermVectorsWriter writer(directory, u"_0", &fieldInfos);
        writer.openDocument();
        // Widens the narrow field name character by character, which is correct only because the
        // names are ASCII.
        std::u16string field(row.field, row.field + std::char_traits<char>::length(row.field));
        writer.openField(field.c_str());
        int32_t positionValues[] = {1, 2};
        TermVectorOffsetInfo offsetValues[] = {{0, 1}, {2, 3}};
        Array<int32_t> positions(positionValues, 2);
        Array<TermVectorOffsetInfo> offsets(offsetValues, 2);
        // Accepted here: the check runs when the field is written.
        writer.addTerm(u"t", row.freq, row.withPositions ? &positions : nullptr,
                       row.withOffsets ? &offsets : nullptr);
        // Caught by hand so that the number and the message come from the same closeField call;
        // errorOf and messageOf would each need a call of their own.
        try {
            writer.closeField();
            ADD_FAILURE() << "closeField accepted the term";
        } catch (const KavrelError& e) {
            EXPECT_EQ(row.error, e.number());
            EXPECT_EQ(std::string(row.message), e.narrowMessage());
        }
    }
}

// Reads segment _0 and writes it again as _1, then expects identical bytes. That holds only if the
// copy keeps frequencies, positions, offsets, field order and the empty document.
TEST_F(TermVectorsTest, CopiesDocumentVectorsWithTheFlagsTheyCarry) {
    writeSample();
    TermVectorsReader reader(directory, u"_0", &fieldInfos);
    {
        TermVectorsWriter writer(directory, u"_1", &fieldInfos);
        for (int32_t n = 0; n < 3; ++n) {
            Array<TermFreqVector*> vectors;
            // The result is not needed: document 1 leaves the array empty, and passing that on
            // must still write an empty document, or .tvx would come out one pointer short.
            reader.get(n, vectors);
            writer.addDocumentVectors(vectors);
            // The vectors are deleted before the next document is read, so the writer can't depend
            // on them once addDocumentVectors has returned.
            freeVectors(vectors);
        }
        writer.close();
    }
    for (const char16_t* extension : {u".tvx", u".tvd", u".tvf"}) {
        SCOPED_TRACE(std::string(extension, extension + 4));
        EXPECT_EQ(readFileBytes(directory, std::u16string(u"_0") + extension),
                  readFileBytes(directory, std::u16string(u"_1") + extension));
    }
}

// No files exist under _7. Opening such a segment is not an error: lookups give null or false,
// clone gives null, and close must still be accepted.
TEST_F(TermVectorsTest, SegmentWithoutVectorsAnswersNothing) {
    TermVectorsReader reader(directory, u"_7", &fieldInfos);
    EXPECT_EQ(nullptr, VectorPtr(reader.get(0, u"body")));
    Array<TermFreqVector*> vectors;
    EXPECT_FALSE(reader.get(0, vectors));
    EXPECT_EQ(nullptr, reader.clone());
    reader.close();
}

TEST_F(TermVectorsTest, RefusesNewerFormatsWithError3) {
    writeSample();
    for (const char16_t* extension : {u".tvx", u".tvd", u".tvf"}) {
        SCOPED_TRACE(std::string(extension, extension + 4));
        std::u16string name = std::u16string(u"_0") + extension;
        Bytes original = readFileBytes(directory, name);
        Bytes newer = original;
        // The format number is stored with its high byte first, so index 3 is the low byte and
        // this turns 2 into 3.
        newer[3] = 3;
        writeFileBytes(directory, name, newer);
        // The lambda only constructs a reader, so the version has to be checked on opening, before
        // any document is asked for.
        EXPECT_EQ(ErrorRuntime,
                  errorOf([&] { TermVectorsReader reader(directory, u"_0", &fieldInfos); }));
        EXPECT_EQ("Incompatible format version: 3 expected 2 or less",
                  messageOf([&] { TermVectorsReader reader(directory, u"_0", &fieldInfos); }));
        // Restoring the file leaves just one file with a newer format in each round, which shows
        // that each of the three is checked on its own.
        writeFileBytes(directory, name, original);
    }
}

TEST_F(TermVectorsTest, ReadsTheOlderFormat) {
    // Format 1: field numbers as differences within the entry, and a VarInt32 in place of
    // the bits byte; no positions or offsets.
    Bytes tvf = ByteBuilder()
                    .int32(1)
                    .vint(2)
                    .vint(7)  // termCount 2, ignored VarInt32
                    .vint(0)
                    .vint(3)
                    .chars("cat")
                    .vint(2)
                    .vint(1)
                    .vint(2)
                    .chars("ow")
                    .vint(1)
                    .vint(1)
                    .vint(0)
                    .vint(0)
                    .vint(1)
                    .chars("z")
                    .vint(5)
                    .bytes;
    // The first entry is 13 bytes: 2 for the count and the ignored number, 6 for "cat" with its
    // lengths and frequency, 5 for "cow". The second entry therefore starts at 17.
    int64_t secondAt = 4 + 13;
    // Two fields, with numbers stored as 1 and 2, then pointers 4 and 13. Read by the format 2
    // rule, the second number would select pos instead of off.
    Bytes tvd = ByteBuilder().int32(1).vint(2).vint(1).vint(2).vint(4).vint(secondAt - 4).bytes;
    Bytes tvx = ByteBuilder().int32(1).int64(4).bytes;
    writeFileBytes(directory, u"_2.tvf", tvf);
    writeFileBytes(directory, u"_2.tvd", tvd);
    writeFileBytes(directory, u"_2.tvx", tvx);

    TermVectorsReader reader(directory, u"_2", &fieldInfos);
    EXPECT_EQ(1, reader.getTvdFormat());
    Array<TermFreqVector*> vectors;
    ASSERT_TRUE(reader.get(0, vectors));
    ASSERT_EQ(2, vectors.length);
    // Numbers 1 and 1 + 2 = 3: plain and off.
    EXPECT_EQ(u"plain", std::u16string(vectors.values[0]->fieldName()));
    // "cow" is rebuilt from one shared character of "cat" plus the suffix "ow".
    EXPECT_EQ((std::vector<std::u16string>{u"cat", u"cow"}), termsOf(*vectors.values[0]));
    EXPECT_EQ((std::vector<int32_t>{2, 1}), valuesOf(vectors.values[0]->termFrequencies()));
    EXPECT_EQ(nullptr, vectors.values[0]->asPositionVector());
    EXPECT_EQ(u"off", std::u16string(vectors.values[1]->fieldName()));
    EXPECT_EQ((std::vector<std::u16string>{u"z"}), termsOf(*vectors.values[1]));
    freeVectors(vectors);
    // Looking up by name has to add up the number differences as well: off is number 3, a value
    // that is not stored anywhere in the entry.
    VectorPtr off(reader.get(0, u"off"));
    ASSERT_NE(nullptr, off);
    EXPECT_EQ((std::vector<int32_t>{5}), valuesOf(off->termFrequencies()));
}

// Each row plants one bad number in otherwise plausible files. 0xffffffff reads back as -1 in a
// signed 32-bit count, and the large counts claim more data than the file holds. The prefix row
// asks for 3 characters of a previous term when there is none. All must end in an I/O error
// instead of an oversized allocation or a read outside the buffers.
TEST_F(TermVectorsTest, DamagedCountsFailWithError1) {
    struct Row {
        const char* what;
        Bytes tvd;
        Bytes tvf;
    } rows[] = {
        {"negative field count", ByteBuilder().int32(2).vint(0xffffffffu).bytes,
         ByteBuilder().int32(2).bytes},
        {"field count past the end", ByteBuilder().int32(2).vint(100).vint(0).vint(4).bytes,
         ByteBuilder().int32(2).bytes},
        {"field pointer past the end", ByteBuilder().int32(2).vint(1).vint(0).vint(99).bytes,
         ByteBuilder().int32(2).vint(0).bytes},
        {"negative term count", ByteBuilder().int32(2).vint(1).vint(0).vint(4).bytes,
         ByteBuilder().int32(2).vint(0xffffffffu).byte(0).bytes},
        {"term count past the end", ByteBuilder().int32(2).vint(1).vint(0).vint(4).bytes,
         ByteBuilder().int32(2).vint(1000).byte(0).bytes},
        {"prefix longer than the previous term",
         ByteBuilder().int32(2).vint(1).vint(0).vint(4).bytes,
         ByteBuilder().int32(2).vint(1).byte(0).vint(3).vint(1).chars("a").vint(1).bytes},
        {"suffix past the end", ByteBuilder().int32(2).vint(1).vint(0).vint(4).bytes,
         ByteBuilder().int32(2).vint(1).byte(0).vint(0).vint(50).chars("a").vint(1).bytes},
        {"negative freq", ByteBuilder().int32(2).vint(1).vint(0).vint(4).bytes,
         ByteBuilder().int32(2).vint(1).byte(1).vint(0).vint(1).chars("a").vint(0xffffffffu).bytes},
        {"freq past the end", ByteBuilder().int32(2).vint(1).vint(0).vint(4).bytes,
         ByteBuilder()
             .int32(2)
             .vint(1)
             .byte(3)
             .vint(0)
             .vint(1)
             .chars("a")
             .vint(1000000)
             .vint(1)
             .bytes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One document whose .tvd entry starts right after the format number; this file stays
        // valid in each row, so the failure comes from the other two.
        writeFileBytes(directory, u"_5.tvx", ByteBuilder().int32(2).int64(4).bytes);
        writeFileBytes(directory, u"_5.tvd", row.tvd);
        writeFileBytes(directory, u"_5.tvf", row.tvf);
        // Opened outside errorOf on purpose: the format numbers are valid, so the constructor
        // succeeds and the bad count surfaces only in get.
        TermVectorsReader reader(directory, u"_5", &fieldInfos);
        EXPECT_EQ(ErrorIo, errorOf([&] { VectorPtr v(reader.get(0, u"body")); }));
        Array<TermFreqVector*> vectors;
        EXPECT_EQ(ErrorIo, errorOf([&] { reader.get(0, vectors); }));
        // A failed get leaves the caller's array unset, so the caller has nothing to free after
        // the error.
        EXPECT_EQ(nullptr, vectors.values);
    }
}

// Reads every vector of every document the files claim to hold.
void readEverything(store::Directory* directory, FieldInfos* fieldInfos) {
    TermVectorsReader reader(directory, u"_0", fieldInfos);
    // The sample holds three documents, so the fourth round asks for one too many and intact files
    // also end in an error.
    for (int32_t n = 0; n < 4; ++n) {
        Array<TermFreqVector*> vectors;
        if (reader.get(n, vectors)) {
            freeVectors(vectors);
        }
        for (const char16_t* field : {u"body", u"plain", u"pos"}) {
            // Built only to be destroyed at once: this exercises the lookup by name, which is a
            // separate call from reading all fields of the document.
            VectorPtr vector(reader.get(n, field));
        }
    }
}

// Damages one file at a time and reads everything back. The contents are not checked, because a
// flipped character or position can still decode; what matters is that reading ends with one of
// the listed results.
TEST_F(TermVectorsTest, EveryTruncationAndFlippedByteEndsCleanly) {
    writeSample();
    for (const char16_t* extension : {u".tvx", u".tvd", u".tvf"}) {
        std::u16string name = std::u16string(u"_0") + extension;
        Bytes whole = readFileBytes(directory, name);
        // Runs from an empty file up to one that lacks just its last byte, so the cut falls inside
        // each number and string in turn.
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(std::string(extension, extension + 4) + " cut at " + std::to_string(n));
            writeFileBytes(directory, name, Bytes(whole.begin(), whole.begin() + n));
            int32_t error = errorOf([&] { readEverything(directory, &fieldInfos); });
            // Reading document 3 always runs past the end of .tvx.
            EXPECT_TRUE(error == ErrorIo || error == ErrorRuntime) << error;
        }
        for (size_t i = 0; i < whole.size(); ++i) {
            // The masks change the lowest bit, a high value bit, the top bit, which in a
            // variable-length integer says whether another byte follows, and all bits at once.
            for (uint8_t flip : {0x01, 0x40, 0x80, 0xff}) {
                // Starts from the intact bytes each time, so flips do not add up and a failure
                // points to one position.
                Bytes damaged = whole;
                damaged[i] ^= flip;
                writeFileBytes(directory, name, damaged);
                int32_t error = errorOf([&] { readEverything(directory, &fieldInfos); });
                // Unlike a cut, a flip may also end with -1, so that result is accepted here and
                // not in the loop above.
                EXPECT_TRUE(error == -1 || error == ErrorIo || error == ErrorRuntime) << i;
            }
        }
        // The next extension must be tested against intact companions, so the full file goes back
        // before moving on.
        writeFileBytes(directory, name, whole);
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
