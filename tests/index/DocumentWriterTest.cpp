// Document inversion: the files of a one-document segment, by golden bytes and by reading
// them back through the segment's readers.
#include "vornix/index/DocumentWriter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/FaultyDirectory.h"
#include "support/FileBytes.h"
#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsReader.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/index/TermVectorsReader.h"
#include "vornix/search/DefaultSimilarity.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::readFileBytes;

// A field with Tokenized leaves postings and norms but no stored value, so reading the document
// back does not return it. StoredTokenized gives both. Tests OR the term vector flags on top of
// either one.
constexpr int32_t Tokenized = Field::StoreNo | Field::IndexTokenized;
constexpr int32_t StoredTokenized = Field::StoreYes | Field::IndexTokenized;

// Tokens given by hand: text, position increment, start and end offset; the same list for
// every field. positionIncrementGap is configurable.
class ScriptedAnalyzer : public analysis::Analyzer {
  public:
    // The offsets count from the start of one field instance. The writer shifts them when a name
    // occurs again, so a script never has to allow for earlier instances.
    struct Step {
        std::u16string text;
        int32_t increment;
        int32_t start;
        int32_t end;
    };
    explicit ScriptedAnalyzer(std::vector<Step> steps_, int32_t gap_ = 0)
        : steps(std::move(steps_)), gap(gap_) {}

    // Both arguments are ignored, so the text given to a Field does not matter with this analyzer.
    // Each call returns a new stream that starts at the first step. It is handed out as a raw
    // pointer and the analyzer keeps no record of it.
    analysis::TokenStream* tokenStream(const TCHAR*, util::Reader*) override {
        return new Stream(steps);
    }
    int32_t positionIncrementGap(const TCHAR*) override { return gap; }

  private:
    class Stream : public analysis::TokenStream {
      public:
        explicit Stream(const std::vector<Step>& steps_) : steps(steps_) {}
        // Returns false once the steps run out and leaves the token as it was. The increment is
        // set on every step, even when it is 1, so a Token reused by the caller cannot carry over
        // the value of the step before.
        bool next(analysis::Token* token) override {
            if (index >= steps.size()) {
                return false;
            }
            const Step& step = steps[index++];
            token->set(step.text.c_str(), step.start, step.end);
            token->setPositionIncrement(step.increment);
            return true;
        }
        void close() override {}

      private:
        // A reference to the analyzer's own list, not a copy, so a stream must not outlive the
        // ScriptedAnalyzer that made it.
        const std::vector<Step>& steps;
        size_t index = 0;
    };

    std::vector<Step> steps;
    int32_t gap;
};

// One posting read back: the term, its frequency and its positions.
struct ReadPosting {
    std::u16string field;
    std::u16string text;
    int32_t freq;
    std::vector<int32_t> positions;
    // Lets whole vectors of postings be compared with one EXPECT_EQ. The positions have to match
    // in order as well as in value.
    bool operator==(const ReadPosting& o) const {
        return field == o.field && text == o.text && freq == o.freq && positions == o.positions;
    }
};

// gtest uses this to print postings when a comparison fails. Each UTF-16 unit is narrowed to one
// char, which is enough for the ASCII terms in these tests.
std::ostream& operator<<(std::ostream& out, const ReadPosting& p) {
    out << std::string(p.field.begin(), p.field.end()) << ":"
        << std::string(p.text.begin(), p.text.end()) << " freq " << p.freq << " at";
    for (int32_t position : p.positions) {
        out << " " << position;
    }
    return out;
}

// A VarInt32 at `at`, which moves past it.
uint32_t readVInt(const Bytes& bytes, size_t& at) {
    uint32_t value = 0;
    // The lowest seven bits come first, and a set high bit means another byte follows. Bytes 0xAC
    // 0x02 give 0x2C + (2 << 7) = 44 + 256 = 300. A full 32-bit value takes five bytes, with the
    // last shift at 28.
    for (int shift = 0;; shift += 7) {
        // The checked at() throws when the position lies past the end, so a wrong file pointer
        // fails the test instead of reading outside the buffer.
        uint8_t b = bytes.at(at++);
        value |= static_cast<uint32_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0) {
            return value;
        }
    }
}

// Each test gets its own empty RAMDirectory. The usual path is to build a Document, write it as a
// segment with invert or invertWhitespace, and then compare the raw files, the output of
// readPostings, or what the segment's readers return.
class DocumentWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { directory = new store::RAMDirectory(); }
    // Drops the fixture's reference. This runs after the test body has ended, so readers and
    // writers that are locals of the body are already gone.
    void TearDown() override { releaseRef(directory); }

    // Builds a new writer for each call, so nothing is carried from one call to the next. The
    // document remains the caller's. Calling again with the same segment name replaces the files
    // of the earlier call, which the table-driven test below relies on. The final 128 is the index
    // interval that the .tis bytes are checked for.
    void invert(Document& document, analysis::Analyzer* analyzer, int32_t maxFieldLength = 10000,
                const std::u16string& segment = u"_0") {
        DocumentWriter writer(directory, analyzer, nullptr, maxFieldLength, 128);
        writer.addDocument(segment, &document);
    }

    void invertWhitespace(Document& document, int32_t maxFieldLength = 10000) {
        analysis::WhitespaceAnalyzer analyzer;
        invert(document, &analyzer, maxFieldLength);
    }

    // Walks the term dictionary and decodes each term's postings from ".frq" and ".prx".
    std::vector<ReadPosting> readPostings(const std::u16string& segment = u"_0") {
        // The field table has to be loaded first, because the term dictionary stores field numbers
        // and needs the table to turn them back into names.
        FieldInfos fieldInfos(directory, segment + u".fnm");
        TermInfosReader terms(directory, segment, &fieldInfos);
        Bytes frq = readFileBytes(directory, segment + u".frq");
        Bytes prx = readFileBytes(directory, segment + u".prx");
        std::vector<ReadPosting> result;
        SegmentTermEnum* e = terms.terms();
        // Terms arrive sorted by field name and then by text, not in field number order. The
        // expected lists in the tests have to be written in that same order.
        while (e->next()) {
            const Term* term = e->currentTerm();
            EXPECT_EQ(1, e->docFreq());
            // Each term is decoded from its own pointers rather than from where the previous term
            // ended, so a wrong pointer in the dictionary shows up as wrong postings.
            size_t f = static_cast<size_t>(e->freqPointer());
            size_t p = static_cast<size_t>(e->proxPointer());
            // Field and text are copied here, before the next call to next() moves the enumerator
            // on.
            ReadPosting posting{term->field(), term->text(), 0, {}};
            // Document 0 only: code 1 (once) or 0 followed by the frequency.
            uint32_t code = readVInt(frq, f);
            posting.freq = code == 1 ? 1 : static_cast<int32_t>(readVInt(frq, f));
            EXPECT_TRUE(code == 0 || code == 1);
            // Positions are stored as differences and the sum restarts for each term. Stored
            // values 0 and 2 give positions 0 and 2. The cast to a signed type lets a first
            // difference of -1 come back as -1.
            int32_t position = 0;
            for (int32_t i = 0; i < posting.freq; ++i) {
                position += static_cast<int32_t>(readVInt(prx, p));
                posting.positions.push_back(position);
            }
            result.push_back(posting);
        }
        // The enumerator is closed and released before the TermInfosReader it came from is closed.
        e->close();
        releaseRef(e);
        terms.close();
        return result;
    }

    // Sorted, so that expected lists do not depend on the order in which the directory reports its
    // names.
    std::vector<std::u16string> files() {
        std::vector<std::u16string> names = directory->fileNames();
        std::sort(names.begin(), names.end());
        return names;
    }

    store::RAMDirectory* directory = nullptr;
};

TEST_F(DocumentWriterTest, TinyDocumentBecomesTheseBytes) {
    Document document;
    document.add(new Field(u"body", u"a b a", Tokenized));
    invertWhitespace(document);

    // The digit in .f0 is the field number. No term vector files appear, because no field of this
    // document asked for vectors.
    EXPECT_EQ((std::vector<std::u16string>{u"_0.f0", u"_0.fdt", u"_0.fdx", u"_0.fnm", u"_0.frq",
                                           u"_0.prx", u"_0.tii", u"_0.tis"}),
              files());
    // One field, "body", indexed.
    EXPECT_EQ(ByteBuilder().vint(1).string("body").byte(0x01).bytes,
              readFileBytes(directory, u"_0.fnm"));
    // No stored field: one entry at .fdt position 0 with a count of 0.
    EXPECT_EQ(ByteBuilder().int64(0).bytes, readFileBytes(directory, u"_0.fdx"));
    EXPECT_EQ(ByteBuilder().vint(0).bytes, readFileBytes(directory, u"_0.fdt"));
    // a: document 0 twice -> 0, then 2; b: once -> 1.
    EXPECT_EQ(ByteBuilder().vint(0).vint(2).vint(1).bytes, readFileBytes(directory, u"_0.frq"));
    // a at 0 and 2 -> 0, 2; b at 1 -> 1.
    EXPECT_EQ(ByteBuilder().vint(0).vint(2).vint(1).bytes, readFileBytes(directory, u"_0.prx"));
    // 3 tokens: 1/sqrt(3) = 0.577, which truncates to 0.5 = byte 120.
    EXPECT_EQ(Bytes{120}, readFileBytes(directory, u"_0.f0"));
    // After the header, each term holds the length of the prefix shared with the term before, the
    // suffix length, the suffix, the field number, the document frequency and the differences of
    // the .frq and .prx pointers. For "b" both differences are 2, since "a" took two bytes in each
    // file (0 and 2).
    Bytes tis = ByteBuilder()
                    .int32(-2)   // format
                    .int64(2)    // terms
                    .int32(128)  // index interval
                    .int32(16)   // skip interval
                    .vint(0)
                    .vint(1)
                    .chars("a")
                    .vint(0)
                    .vint(1)
                    .vint(0)
                    .vint(0)
                    .vint(0)
                    .vint(1)
                    .chars("b")
                    .vint(0)
                    .vint(1)
                    .vint(2)
                    .vint(2)
                    .bytes;
    EXPECT_EQ(tis, readFileBytes(directory, u"_0.tis"));
    EXPECT_EQ((std::vector<ReadPosting>{{u"body", u"a", 2, {0, 2}}, {u"body", u"b", 1, {1}}}),
              readPostings());
}

TEST_F(DocumentWriterTest, MixedDocumentReadsBackThroughTheReaders) {
    // The first byte is zero, which would end a C string at once. That is why the length 3 is
    // passed explicitly when the field is built.
    const uint8_t binary[] = {0x00, 0xff, 0x10};
    Document document;
    document.add(new Field(u"id", u"New York", Field::StoreYes | Field::IndexUntokenized));
    document.add(new Field(u"note", u"kept only", Field::StoreYes | Field::IndexNo));
    document.add(new Field(
        u"bin", new jstreams::StringReader<char>(reinterpret_cast<const char*>(binary), 3, true),
        Field::StoreYes));
    document.add(
        new Field(u"title", u"to be or not to be",
                  StoredTokenized | Field::TermVectorYes | Field::TermVectorWithPositionsOffsets));
    document.add(new Field(u"plain", u"x y x", Tokenized | Field::TermVectorYes));
    invertWhitespace(document);

    FieldInfos fieldInfos(directory, u"_0.fnm");
    // Numbers in the document's list order, most recently added first.
    EXPECT_EQ(0, fieldInfos.numberOf(u"plain"));
    // Five fields were added in the order id, note, bin, title, plain, so counting from the last
    // one gives plain 0, title 1, bin 2, note 3 and id 4. The norms file names checked further
    // down follow from these numbers.
    EXPECT_EQ(1, fieldInfos.numberOf(u"title"));
    EXPECT_EQ(4, fieldInfos.numberOf(u"id"));

    {
        FieldsReader fields(directory, u"_0", &fieldInfos);
        Document back;
        ASSERT_TRUE(fields.doc(0, &back));
        EXPECT_EQ(std::u16string(u"New York"), back.get(u"id"));
        EXPECT_EQ(std::u16string(u"kept only"), back.get(u"note"));
        EXPECT_EQ(std::u16string(u"to be or not to be"), back.get(u"title"));
        // This field was indexed without being stored, so it is missing here although its terms
        // appear in the postings below.
        EXPECT_EQ(nullptr, back.getField(u"plain"));
        ASSERT_NE(nullptr, back.getField(u"bin"));
        EXPECT_TRUE(back.getField(u"bin")->isBinary());
        fields.close();
    }

    // The untokenized id stays one term with its space and capitals. In the title the tokens sit
    // at to 0, be 1, or 2, not 3, to 4, be 5, which puts "be" at 1 and 5. The fields are ordered
    // by name, although id has the highest number.
    EXPECT_EQ((std::vector<ReadPosting>{
                  {u"id", u"New York", 1, {0}},
                  {u"plain", u"x", 2, {0, 2}},
                  {u"plain", u"y", 1, {1}},
                  {u"title", u"be", 2, {1, 5}},
                  {u"title", u"not", 1, {3}},
                  {u"title", u"or", 1, {2}},
                  {u"title", u"to", 2, {0, 4}},
              }),
              readPostings());
    // Norms for the three indexed fields only: id (1 value), plain (3), title (6).
    std::vector<std::u16string> names = files();
    EXPECT_TRUE(std::count(names.begin(), names.end(), u"_0.f4"));
    EXPECT_FALSE(std::count(names.begin(), names.end(), u"_0.f2"));  // bin
    EXPECT_FALSE(std::count(names.begin(), names.end(), u"_0.f3"));  // note
    // A norm is one byte with coarse steps, and values between two steps go down to the lower one.
    // Bytes 120 and 121 stand for 0.5 and 0.625, so 0.577 becomes 120. Bytes 118 and 119 stand for
    // 0.375 and 0.4375, so 0.408 becomes 118.
    EXPECT_EQ(Bytes{124}, readFileBytes(directory, u"_0.f4"));       // 1/sqrt(1) = 1.0
    EXPECT_EQ(Bytes{120}, readFileBytes(directory, u"_0.f0"));       // 1/sqrt(3) -> 0.5
    EXPECT_EQ(Bytes{118}, readFileBytes(directory, u"_0.f1"));       // 1/sqrt(6) = 0.408 -> 0.375

    TermVectorsReader vectors(directory, u"_0", &fieldInfos);
    // get returns an object that the caller has to delete, hence the unique_ptr here and in the
    // other vector tests.
    std::unique_ptr<TermFreqVector> title(vectors.get(0, u"title"));
    ASSERT_NE(nullptr, title);
    ASSERT_EQ(4, title->size());
    // Terms in a vector are sorted by text: be 0, not 1, or 2, to 3. These indexes are the ones
    // passed to positionsAt and offsetsAt below.
    EXPECT_EQ(std::u16string(u"be"), title->terms()[0]);
    EXPECT_EQ(std::u16string(u"to"), title->terms()[3]);
    TermPositionVector* titlePositions = title->asPositionVector();
    ASSERT_NE(nullptr, titlePositions);
    const Array<int32_t>* toPositions = titlePositions->positionsAt(3);
    ASSERT_EQ(2, toPositions->length);
    EXPECT_EQ(4, toPositions->values[1]);
    // "to be or not to be": the second "be" spans 16..18.
    const Array<TermVectorOffsetInfo>* beOffsets = titlePositions->offsetsAt(0);
    ASSERT_EQ(2, beOffsets->length);
    EXPECT_EQ(TermVectorOffsetInfo(3, 5), beOffsets->values[0]);
    EXPECT_EQ(TermVectorOffsetInfo(16, 18), beOffsets->values[1]);

    std::unique_ptr<TermFreqVector> plain(vectors.get(0, u"plain"));
    ASSERT_NE(nullptr, plain);
    // This field asked for a vector without positions or offsets, so only terms and frequencies
    // exist and the position view is null. Index 0 is "x", which occurs twice.
    EXPECT_EQ(nullptr, plain->asPositionVector());
    EXPECT_EQ(2, plain->termFrequencies()->values[0]);
    // A field without a vector gives null. The temporary unique_ptr would still free a vector if
    // one were returned by mistake.
    EXPECT_EQ(nullptr, std::unique_ptr<TermFreqVector>(vectors.get(0, u"id")));
    Array<TermFreqVector*> all;
    ASSERT_TRUE(vectors.get(0, all));
    EXPECT_EQ(2, all.length);  // one document entry holding both vector fields
    // The elements are deleted one at a time first, and then deleteValues frees the array that
    // held their pointers. In the other order the pointers would be lost.
    for (int32_t i = 0; i < all.length; ++i) {
        delete all.values[i];
    }
    all.deleteValues();
    // Exactly one document in .tvx: the format and one pointer.
    EXPECT_EQ(12u, readFileBytes(directory, u"_0.tvx").size());
}

TEST_F(DocumentWriterTest, RepeatedFieldsContinuePositionsAndOffsets) {
    struct Row {
        const char* name;
        int32_t gap;
        // Two tokens per instance fill positions 0 and 1, so the next free position is 2. With a
        // gap of 10 the second instance starts at 2 + 10 = 12.
        std::vector<int32_t> positions;
    } rows[] = {
        {"no gap", 0, {0, 1, 2, 3}},
        {"gap of 10", 10, {0, 1, 12, 13}},
    };
    // Both rows write segment "_0" into the same directory, so the second row replaces the files
    // of the first. The readers are locals of the loop body and are gone before that happens.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The gap moves positions only. The offsets expected below are the same for both rows.
        ScriptedAnalyzer analyzer({{u"w", 1, 0, 3}, {u"w", 1, 4, 7}}, row.gap);
        Document document;
        int32_t config = Tokenized | Field::TermVectorYes | Field::TermVectorWithPositionsOffsets;
        document.add(new Field(u"f", u"ignored", config));
        document.add(new Field(u"f", u"ignored", config));
        invert(document, &analyzer);
        EXPECT_EQ((std::vector<ReadPosting>{{u"f", u"w", 4, row.positions}}), readPostings());

        FieldInfos fieldInfos(directory, u"_0.fnm");
        TermVectorsReader vectors(directory, u"_0", &fieldInfos);
        std::unique_ptr<TermFreqVector> vector(vectors.get(0, u"f"));
        // "w" is the only term, so index 0 holds the offsets of all four tokens from both
        // instances.
        const Array<TermVectorOffsetInfo>* offsets = vector->asPositionVector()->offsetsAt(0);
        ASSERT_EQ(4, offsets->length);
        // The second instance starts one past the first one's last end offset (7).
        EXPECT_EQ(TermVectorOffsetInfo(8, 11), offsets->values[2]);
        EXPECT_EQ(TermVectorOffsetInfo(12, 15), offsets->values[3]);
        // 4 tokens: 1/sqrt(4) = 0.5.
        EXPECT_EQ(Bytes{120}, readFileBytes(directory, u"_0.f0"));
    }
}

// Counting starts at -1 and each increment is added before the token is placed: a at -1 + 1 = 0, b
// at 0 + 0 = 0, c at 0 + 3 = 3. An increment of 0 stacks two terms on one position, and a larger
// one leaves a hole.
TEST_F(DocumentWriterTest, PositionIncrementsPlaceTokens) {
    ScriptedAnalyzer analyzer({{u"a", 1, 0, 1}, {u"b", 0, 0, 1}, {u"c", 3, 2, 3}});
    Document document;
    document.add(new Field(u"f", u"x", Tokenized));
    invert(document, &analyzer);
    EXPECT_EQ((std::vector<ReadPosting>{
                  {u"f", u"a", 1, {0}}, {u"f", u"b", 1, {0}}, {u"f", u"c", 1, {3}}}),
              readPostings());
}

TEST_F(DocumentWriterTest, MaxFieldLengthStopsAfterOneTokenMore) {
    Document document;
    document.add(new Field(u"f", u"t1 t2 t3 t4 t5", Tokenized));
    // The limit is 2, yet t3 is still indexed, because the field ends only once the count has gone
    // past the limit. t4 and t5 are dropped without an error.
    invertWhitespace(document, 2);
    std::vector<ReadPosting> postings = readPostings();
    ASSERT_EQ(3u, postings.size());
    EXPECT_EQ(u"t3", postings.back().text);
    // The norm counts the three indexed tokens: 1/sqrt(3) -> 0.5.
    EXPECT_EQ(Bytes{120}, readFileBytes(directory, u"_0.f0"));
}

// Makes "w0 w1 w2 " and so on. Each word is different, so the number of terms in the segment
// equals the number of tokens that were accepted.
std::u16string numberedTokens(int32_t count) {
    std::u16string text;
    for (int32_t i = 0; i < count; ++i) {
        std::string word = "w" + std::to_string(i) + " ";
        text.append(word.begin(), word.end());
    }
    return text;
}

TEST_F(DocumentWriterTest, WarningModeNeverTruncatesAndFailsPastTenThousandTokens) {
    // Regression (issue 6): -1 used to stop every field after its first token.
    {
        // Exactly 10000 tokens is the last count that passes. The second half of the test adds one
        // more and expects an error instead of a shortened field.
        Document document;
        std::u16string text = numberedTokens(10000);
        document.add(new Field(u"f", text.c_str(), Tokenized));
        invertWhitespace(document, DocumentWriter::WarningMode);
        EXPECT_EQ(10000u, readPostings().size());
    }
    Document document;
    std::u16string text = numberedTokens(10001);
    document.add(new Field(u"huge", text.c_str(), Tokenized));
    try {
        invertWhitespace(document, DocumentWriter::WarningMode);
        FAIL() << "the 10001st token was accepted";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorRuntime, e.number());
        // The complete text is compared, including the field name placed inside it, so a change to
        // the writer's wording has to be repeated here.
        EXPECT_EQ(std::string("Indexing a huge number of tokens from a single field (\"huge\", in "
                              "this case) can cause Kavrel to use memory excessively.  By "
                              "default, Kavrel will accept only 10000 tokens tokens from a "
                              "single field before forcing the client programmer to specify a "
                              "threshold at which to truncate the token stream.  You should set "
                              "this threshold via IndexReader::maxFieldLength (set to "
                              "VORNIX_INT32_MAX to disable truncation, or a value to specify "
                              "maximum number of fields)."),
                  e.narrowMessage());
    }
}

TEST_F(DocumentWriterTest, NormsFollowBoostsAndOmission) {
    Document document;
    // The document boost multiplies into the norm of its fields, together with each field's own
    // boost and the length factor.
    document.setBoost(2.0);
    Field* boosted = new Field(u"boosted", u"a b c d", Tokenized);
    boosted->setBoost(0.5);
    document.add(boosted);
    Field* bare = new Field(u"bare", u"a", Tokenized);
    // This field is still indexed, but it must not get a norms file. The stored field below gets
    // none either, because it is not indexed.
    bare->setOmitNorms(true);
    document.add(bare);
    document.add(new Field(u"stored", u"s", Field::StoreYes | Field::IndexNo));
    invertWhitespace(document);

    FieldInfos fieldInfos(directory, u"_0.fnm");
    int32_t boostedNumber = fieldInfos.numberOf(u"boosted");
    // Builds the name from one digit, which works for field numbers 0 to 9. Here the field was
    // added first of three, so its number is 2 and the file is "_0.f2".
    std::u16string boostedNorms = u"_0.f" + std::u16string(1, u'0' + boostedNumber);
    // 1/sqrt(4) x 0.5 x 2.0 = 0.5.
    EXPECT_EQ(Bytes{120}, readFileBytes(directory, boostedNorms));
    std::vector<std::u16string> names = files();
    int32_t normsFiles = 0;
    for (const std::u16string& name : names) {
        // The length test picks out norms files: "_0.f2" has five characters, while "_0.fnm",
        // "_0.fdt", "_0.fdx" and "_0.frq" share the prefix but have six.
        if (name.compare(0, 4, u"_0.f") == 0 && name.size() == 5) {
            ++normsFiles;
        }
    }
    EXPECT_EQ(1, normsFiles);
}

TEST_F(DocumentWriterTest, OffsetsFollowTheMergedFieldEntry) {
    // Regression (issue 6): two instances of one name, only one asking for offsets.
    Document document;
    document.add(new Field(u"f", u"b a", Tokenized | Field::TermVectorYes));
    document.add(new Field(
        u"f", u"a c", Tokenized | Field::TermVectorYes | Field::TermVectorWithPositionsOffsets));
    invertWhitespace(document);

    FieldInfos fieldInfos(directory, u"_0.fnm");
    // The flags of both instances are merged into one entry per name, so "b a" gets offsets too,
    // although it did not ask for them itself.
    ASSERT_TRUE(fieldInfos.infoFor(u"f")->storeOffsetWithTermVector);
    TermVectorsReader vectors(directory, u"_0", &fieldInfos);
    std::unique_ptr<TermFreqVector> vector(vectors.get(0, u"f"));
    ASSERT_NE(nullptr, vector);
    TermPositionVector* positions = vector->asPositionVector();
    ASSERT_NE(nullptr, positions);
    // The list order puts "a c" first (offsets 0..3), then "b a" from 4.
    const Array<TermVectorOffsetInfo>* a = positions->offsetsAt(vector->indexOf(u"a"));
    ASSERT_EQ(2, a->length);
    EXPECT_EQ(TermVectorOffsetInfo(0, 1), a->values[0]);
    // The first instance ends at offset 3, so the second starts at 3 + 1 = 4. There "b" spans 4..5
    // and "a" spans 6..7.
    EXPECT_EQ(TermVectorOffsetInfo(6, 7), a->values[1]);
    const Array<TermVectorOffsetInfo>* b = positions->offsetsAt(vector->indexOf(u"b"));
    ASSERT_EQ(1, b->length);
    EXPECT_EQ(TermVectorOffsetInfo(4, 5), b->values[0]);
}

TEST_F(DocumentWriterTest, VectorFieldBeforeAPlainFieldIsClosedFirst) {
    Document document;
    document.add(new Field(u"z", u"after", Tokenized));
    // Added last, so this field comes first in the document's list, and its name also sorts before
    // "z". The terms of "z" therefore follow directly after it.
    document.add(new Field(u"a", u"first", Tokenized | Field::TermVectorYes));
    invertWhitespace(document);
    FieldInfos fieldInfos(directory, u"_0.fnm");
    TermVectorsReader vectors(directory, u"_0", &fieldInfos);
    std::unique_ptr<TermFreqVector> a(vectors.get(0, u"a"));
    ASSERT_NE(nullptr, a);
    // A size of 1 shows that the term of the following field did not end up in this vector.
    ASSERT_EQ(1, a->size());
    EXPECT_EQ(std::u16string(u"first"), a->terms()[0]);
    EXPECT_EQ(nullptr, std::unique_ptr<TermFreqVector>(vectors.get(0, u"z")));
}

TEST_F(DocumentWriterTest, StoredReaderFieldIsReadOnceForBothUses) {
    Document document;
    // A Reader can be consumed only once, but this field needs its text twice, for the stored
    // value and for the tokens. Both are checked below.
    document.add(new Field(u"body", new util::StringReader(u"one two"), StoredTokenized));
    // Untokenized, so the whole content of the reader becomes a single term at position 0, with
    // its space and capitals kept.
    document.add(new Field(u"key", new util::StringReader(u"Whole Value"),
                           Field::StoreNo | Field::IndexUntokenized));
    document.add(new Field(u"stream", new util::StringReader(u"three"), Tokenized));
    invertWhitespace(document);

    FieldInfos fieldInfos(directory, u"_0.fnm");
    FieldsReader fields(directory, u"_0", &fieldInfos);
    Document back;
    ASSERT_TRUE(fields.doc(0, &back));
    EXPECT_EQ(std::u16string(u"one two"), back.get(u"body"));
    fields.close();
    EXPECT_EQ((std::vector<ReadPosting>{{u"body", u"one", 1, {0}},
                                        {u"body", u"two", 1, {1}},
                                        {u"key", u"Whole Value", 1, {0}},
                                        {u"stream", u"three", 1, {0}}}),
              readPostings());
}

TEST_F(DocumentWriterTest, IndexedFieldWithoutTextFailsWithError1) {
    // An untokenized byte-valued field has no text either (regression, issue 6: it used to
    // read from a reader that is not there).
    for (int32_t index : {Field::IndexTokenized, Field::IndexUntokenized}) {
        SCOPED_TRACE(index);
        Document document;
        document.add(new Field(u"bin", new jstreams::StringReader<char>("ab", 2, true),
                               Field::StoreYes | index));
        try {
            invertWhitespace(document);
            // ADD_FAILURE records the failure and lets the loop go on to the other index mode,
            // where FAIL would leave the test.
            ADD_FAILURE() << "accepted";
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorIo, e.number());
            EXPECT_EQ(std::string("field must have either String or Reader value"),
                      e.narrowMessage());
        }
    }
}

TEST_F(DocumentWriterTest, FailingDirectoryEndsEveryStepInError1) {
    // Fail (or stop) each creating or writing step in turn until the segment gets written;
    // every attempt before ends in a KavrelError and leaks nothing.
    for (testsupport::FaultyDirectory::Mode mode :
         {testsupport::FaultyDirectory::Mode::Fail, testsupport::FaultyDirectory::Mode::Kill}) {
        bool written = false;
        // n is the step at which the directory fails. It grows until an attempt finishes without
        // reaching its fault, and the bound of 200 keeps the loop finite if that never happens.
        for (int32_t n = 1; n < 200 && !written; ++n) {
            SCOPED_TRACE(n);
            // Every attempt starts with a new directory, so files left half written by the attempt
            // before cannot influence it.
            auto* inner = new store::RAMDirectory();
            auto* faulty = new testsupport::FaultyDirectory(inner);
            faulty->failAt(n, mode);
            Document document;
            document.add(new Field(u"id", u"7", Field::StoreYes | Field::IndexUntokenized));
            document.add(new Field(
                u"body", u"one two one",
                StoredTokenized | Field::TermVectorYes | Field::TermVectorWithPositionsOffsets));
            analysis::WhitespaceAnalyzer analyzer;
            DocumentWriter writer(faulty, &analyzer, nullptr, 10000, 128);
            try {
                writer.addDocument(u"_0", &document);
                // Returning normally counts as success only if no fault was triggered. The catch
                // block checks the reverse: an error is accepted only if the directory did fault.
                written = !faulty->faulted();
                EXPECT_TRUE(written) << "a fault was swallowed";
            } catch (const KavrelError& e) {
                EXPECT_EQ(ErrorIo, e.number()) << e.narrowMessage();
                EXPECT_TRUE(faulty->faulted());
            }
            // The wrapper is released before the directory it wraps. The test holds its own
            // reference to each, so both have to be dropped in every round, whether the attempt
            // succeeded or not.
            releaseRef(faulty);
            releaseRef(inner);
        }
        // Tells a loop that ended with a written segment from one that merely ran out of steps.
        EXPECT_TRUE(written);
    }
}

TEST_F(DocumentWriterTest, OneWriterInvertsManyDocumentsAlike) {
    analysis::WhitespaceAnalyzer analyzer;
    DocumentWriter writer(directory, &analyzer, nullptr, 10000, 128);
    // The first and third texts are equal, with a different one between them. Postings, counts or
    // buffers left over from the second document would make segment "_2" differ from "_0".
    const char16_t* texts[] = {u"a b a", u"c a c c", u"a b a"};
    for (int i = 0; i < 3; ++i) {
        Document document;
        document.add(new Field(u"body", texts[i], Tokenized));
        std::u16string segment = u"_" + std::u16string(1, u'0' + i);
        writer.addDocument(segment, &document);
    }
    EXPECT_EQ(readPostings(u"_0"), readPostings(u"_2"));
    EXPECT_EQ((std::vector<ReadPosting>{{u"body", u"a", 1, {1}}, {u"body", u"c", 3, {0, 2, 3}}}),
              readPostings(u"_1"));
    // Compares raw bytes as well, which also covers pointers and norms that readPostings does not
    // return.
    for (const char16_t* extension : {u".frq", u".prx", u".tis", u".f0"}) {
        EXPECT_EQ(readFileBytes(directory, std::u16string(u"_0") + extension),
                  readFileBytes(directory, std::u16string(u"_2") + extension));
    }
}

// A first token with increment 0 sits at position -1 (the first delta is -1); an increment of
// 0 later repeats the position. The reader reads back what the writer wrote, before and
// after a merge of the session's segments.
TEST_F(DocumentWriterTest, ZeroIncrementsRoundTripThroughReaderAndOptimize) {
    // Starting from -1, the increments 0, 1, 0, 1 give a at -1, b at 0, a again at 0 and c at 1.
    // So "a" has positions -1 and 0 in each document.
    ScriptedAnalyzer analyzer({{u"a", 0, 0, 1}, {u"b", 1, 2, 3}, {u"a", 0, 2, 3}, {u"c", 1, 4, 5}});
    // Returns one inner list per document that holds the term. A new reader is opened on each
    // call, so it sees the index as the last closed writer left it, and it is closed and released
    // again before the next writer opens.
    auto positionsOf = [&](const char16_t* text) {
        IndexReader* reader = IndexReader::open(directory);
        Term term(u"f", text);
        TermPositions* positions = reader->termPositions(&term);
        std::vector<std::vector<int32_t>> found;
        while (positions->next()) {
            found.emplace_back();
            // nextPosition may be called only freq() times per document, so the frequency bounds
            // the loop.
            for (int32_t i = 0; i < positions->freq(); ++i) {
                found.back().push_back(positions->nextPosition());
            }
        }
        positions->close();
        releaseRef(positions);
        reader->close();
        releaseRef(reader);
        return found;
    };
    {
        IndexWriter writer(directory, &analyzer, true);
        for (int i = 0; i < 2; ++i) {
            Document document;
            document.add(new Field(u"f", u"x", Tokenized));
            writer.addDocument(&document);
        }
        writer.close();
    }
    const std::vector<std::vector<int32_t>> a{{-1, 0}, {-1, 0}};
    const std::vector<std::vector<int32_t>> c{{1}, {1}};
    EXPECT_EQ(a, positionsOf(u"a"));
    EXPECT_EQ(c, positionsOf(u"c"));
    {
        // Passing false keeps the existing index and adds to it, where true above started a new
        // one. With the third document in place, optimize merges the segments.
        IndexWriter writer(directory, &analyzer, false);
        Document document;
        document.add(new Field(u"f", u"x", Tokenized));
        writer.addDocument(&document);
        writer.optimize();
        writer.close();
    }
    // Three documents now give three equal lists. The -1 has survived being read and written again
    // by the merge.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{-1, 0}, {-1, 0}, {-1, 0}}), positionsOf(u"a"));
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0}, {0}, {0}}), positionsOf(u"b"));
}

}  // namespace
}  // namespace index
}  // namespace vornix
