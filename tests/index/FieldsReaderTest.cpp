// Stored fields: the ".fdx"/".fdt" layout, rebuilt documents, binary and compressed values.
#include "vornix/index/FieldsReader.h"

#include <gtest/gtest.h>
#include <string>

#include "support/DamagedFiles.h"
#include "support/FileBytes.h"
#include "vornix/document/Document.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/FieldsWriter.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"

using vornix::document::Document;
using vornix::document::Field;
using vornix::index::FieldInfos;
using vornix::index::FieldsReader;
using vornix::index::FieldsWriter;
using vornix::store::RAMDirectory;
using vornix::testsupport::Bytes;
using vornix::testsupport::readFileBytes;
using vornix::testsupport::writeFileBytes;

namespace {

// A byte stream over a copy of some bytes, delivering at most `step` bytes per read.
class BytesStream : public jstreams::StreamBase<char> {
  public:
    // Copies the bytes, so the caller's vector may go away; size must be set here because read
    // works out what is left as size minus position.
    BytesStream(const Bytes& bytes, int32_t step_) : data(bytes.begin(), bytes.end()), step(step_) {
        size = static_cast<int64_t>(data.size());
    }
    // Ignores the minimum and returns the smallest of what is left, step and a positive max; a max
    // of 0 means no cap. With 3 bytes left, step 8 and max 0 it returns 3. The returned pointer
    // leads into data, so it is valid only while this stream lives.
    int32_t read(const char*& start, int32_t, int32_t max) override {
        int64_t left = size - position;
        if (left <= 0) {
            status = jstreams::Eof;
            return -1;
        }
        int32_t n = static_cast<int32_t>(left < step ? left : step);
        if (max > 0 && n > max) {
            n = max;
        }
        start = data.data() + position;
        position += n;
        return n;
    }
    // Does no range check: a position at or beyond size makes the next read return -1, and a
    // negative one must not be passed, since read adds it to the data pointer.
    int64_t reset(int64_t pos) override {
        position = pos;
        return pos;
    }

  private:
    std::string data;
    int32_t step;
};

// Drains the stream from its current position in pieces of up to 3 bytes, copying each piece
// before the next read may replace it. The stream is left at its end, so reading a value twice
// needs a reset in between.
Bytes streamBytes(jstreams::StreamBase<char>* stream) {
    Bytes out;
    const char* start;
    int32_t n;
    while ((n = stream->read(start, 1, 3)) > 0) {
        out.insert(out.end(), start, start + n);
    }
    // The loop also stops on 0, so this check tells a proper end of stream, -1, from a read that
    // delivered nothing.
    EXPECT_EQ(-1, n);
    return out;
}

class FieldsTest : public ::testing::Test {
  protected:
    // Runs after the test body has returned, so readers and writers that are locals there are
    // destroyed before this reference to the directory is given up.
    void TearDown() override { vornix::releaseRef(dir); }

    // Takes an array ended by a null pointer and writes segment _0 in two passes: the first
    // registers the fields of the whole array in infos, the second writes. Field numbers are thus
    // settled before the first entry, and the same infos later serves the reader.
    void writeDocuments(Document** docs) {
        for (Document** d = docs; *d != nullptr; ++d) {
            infos.add(*d);
        }
        FieldsWriter writer(dir, u"_0", &infos);
        for (Document** d = docs; *d != nullptr; ++d) {
            writer.addDocument(*d);
        }
        writer.close();
    }

    RAMDirectory* dir = new RAMDirectory();
    FieldInfos infos;
};

// Document 0: id (stored keyword "7"), body (stored tokenized "hi"), skip (unstored);
// document 1: nothing stored; document 2: bin (binary 00 FF).
TEST_F(FieldsTest, WritesTheDocumentedBytesAndRebuildsDocuments) {
    Document first;
    first.add(new Field(u"id", u"7", Field::StoreYes | Field::IndexUntokenized));
    first.add(new Field(u"body", u"hi",
                        Field::StoreYes | Field::IndexTokenized | Field::TermVectorWithPositions));
    first.add(new Field(u"skip", u"x", Field::StoreNo | Field::IndexTokenized));
    Document second;
    second.add(new Field(u"skip", u"y", Field::StoreNo | Field::IndexTokenized));
    Document third;
    // Step 1 hands the value over one byte at a time, so the writer has to read more than once to
    // store both bytes.
    third.add(new Field(u"bin", new BytesStream({0x00, 0xFF}, 1), Field::StoreYes));
    Document* docs[] = {&first, &second, &third, nullptr};
    writeDocuments(docs);
    // Numbers follow the document's field list, where the field added last comes first: skip 0,
    // body 1, id 2, then bin 3 from the third document. The bytes below depend on these numbers,
    // hence the assertion.
    ASSERT_EQ(0, infos.numberOf(u"skip"));
    ASSERT_EQ(3, infos.numberOf(u"bin"));

    // Each field entry is number, bits, length, data; skip takes a number but no entry and is not
    // counted. Document 0 takes 1 + 5 + 4 = 10 bytes and document 1 one byte, which gives the
    // offsets 10 and 11 in the index file.
    const Bytes fdt = {
        0x02,                          // document 0: 2 stored fields
        0x01, 0x01, 0x02, 0x68, 0x69,  // body (1): tokenized, "hi"
        0x02, 0x00, 0x01, 0x37,        // id (2): "7"
        0x00,                          // document 1: none
        0x01,                          // document 2: 1 stored field
        0x03, 0x02, 0x02, 0x00, 0xFF,  // bin (3): binary, 2 bytes
    };
    // One big-endian Int64 per document, so the entry for document n starts at byte 8 * n.
    const Bytes fdx = {
        0, 0, 0, 0, 0, 0, 0, 0,   // document 0 at 0
        0, 0, 0, 0, 0, 0, 0, 10,  // document 1 at 10
        0, 0, 0, 0, 0, 0, 0, 11,  // document 2 at 11
    };
    EXPECT_EQ(fdt, readFileBytes(dir, u"_0.fdt"));
    EXPECT_EQ(fdx, readFileBytes(dir, u"_0.fdx"));

    FieldsReader reader(dir, u"_0", &infos);
    EXPECT_EQ(3, reader.size());
    Document back;
    ASSERT_TRUE(reader.doc(0, &back));
    EXPECT_EQ(nullptr, back.getField(u"skip"));
    Field* body = back.getField(u"body");
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(u"hi", std::u16string(body->stringValue()));
    // The stored bits byte of body is 0x01, tokenized only, so the indexed and term vector flags
    // expected here have to come from infos.
    EXPECT_EQ(Field::StoreYes | Field::IndexTokenized | Field::TermVectorYes |
                  Field::TermVectorWithPositions,
              body->getConfig());
    Field* id = back.getField(u"id");
    EXPECT_EQ(Field::StoreYes | Field::IndexUntokenized | Field::TermVectorNo, id->getConfig());
    // Stored fields come back in the order they were written: body first, so id is the head.
    EXPECT_EQ(id, back.fieldList()->field);

    Document empty;
    // A document without stored fields is still a success with a null field list, unlike a number
    // out of range, which returns false.
    ASSERT_TRUE(reader.doc(1, &empty));
    EXPECT_EQ(nullptr, empty.fieldList());

    Document binary;
    ASSERT_TRUE(reader.doc(2, &binary));
    Field* bin = binary.getField(u"bin");
    ASSERT_NE(nullptr, bin);
    EXPECT_TRUE(bin->isBinary());
    EXPECT_TRUE(bin->isStored());
    // Another document read in between does not disturb the value's own stream.
    Document again;
    reader.doc(0, &again);
    EXPECT_EQ((Bytes{0x00, 0xFF}), streamBytes(bin->streamValue()));
    // The previous pass left the stream at its end, so it must be rewound; reset answers the
    // position it moved to.
    EXPECT_EQ(0, bin->streamValue()->reset(0));
    EXPECT_EQ((Bytes{0x00, 0xFF}), streamBytes(bin->streamValue()));

    Document none;
    // Valid numbers run from 0 to size() - 1; the neighbours on both sides, 3 and -1, are refused
    // by the return value and not by an exception.
    EXPECT_FALSE(reader.doc(3, &none));
    EXPECT_FALSE(reader.doc(-1, &none));
    reader.close();
    // The value stream stays readable after the reader is closed.
    bin->streamValue()->reset(1);
    EXPECT_EQ((Bytes{0xFF}), streamBytes(bin->streamValue()));
}

TEST_F(FieldsTest, StoredUnindexedAndEmptyValues) {
    Document doc;
    doc.add(new Field(u"note", u"", Field::StoreYes | Field::IndexNo));
    Document* docs[] = {&doc, nullptr};
    writeDocuments(docs);
    // Count 1, field number 0, no bits, length 0: an empty value keeps its entry and simply has no
    // character bytes, so it reads back as an empty string and not as a missing field.
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00}), readFileBytes(dir, u"_0.fdt"));
    FieldsReader reader(dir, u"_0", &infos);
    Document back;
    ASSERT_TRUE(reader.doc(0, &back));
    Field* note = back.getField(u"note");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(u"", std::u16string(note->stringValue()));
    EXPECT_EQ(Field::StoreYes | Field::IndexNo | Field::TermVectorNo, note->getConfig());
}

TEST_F(FieldsTest, ReaderValueIsStoredWholeAndKeptForInversion) {
    std::u16string text(20000, u'q');
    Document doc;
    // The pointer is kept so that the original field, not the one rebuilt into back, can be asked
    // for its text after writing.
    Field* field = new Field(u"body", new vornix::util::StringReader(text.c_str()),
                             Field::StoreYes | Field::IndexTokenized);
    doc.add(field);
    Document* docs[] = {&doc, nullptr};
    writeDocuments(docs);
    FieldsReader reader(dir, u"_0", &infos);
    Document back;
    ASSERT_TRUE(reader.doc(0, &back));
    EXPECT_EQ(text, std::u16string(back.get(u"body")));
    // The text the writer read stays with the field for the inverter.
    ASSERT_NE(nullptr, field->readerText());
    EXPECT_EQ(text, std::u16string(field->readerText()));
}

TEST_F(FieldsTest, BinaryValueLongerThanOneReadIsStoredWhole) {
    Bytes value(200000);
    for (size_t i = 0; i < value.size(); ++i) {
        // The cast keeps the low 8 bits, so i = 37 gives 259 - 256 = 3. As 7 is odd, 256
        // consecutive bytes take on each byte value once, zero and those above 0x7F included.
        value[i] = static_cast<uint8_t>(i * 7);
    }
    Document doc;
    // With 4096 bytes at most per read the writer needs at least 49 reads: 48 full ones make
    // 196608 bytes and 3392 remain.
    doc.add(new Field(u"bin", new BytesStream(value, 4096), Field::StoreYes));
    Document* docs[] = {&doc, nullptr};
    writeDocuments(docs);
    FieldsReader reader(dir, u"_0", &infos);
    Document back;
    ASSERT_TRUE(reader.doc(0, &back));
    jstreams::StreamBase<char>* stream = back.getField(u"bin")->streamValue();
    EXPECT_EQ(200000, stream->getSize());
    const char* start;
    // Asking for a minimum of 200000 with no cap must yield the whole value in one contiguous
    // buffer.
    ASSERT_EQ(200000, stream->read(start, 200000, 0));
    EXPECT_EQ(value, Bytes(start, start + 200000));
}

TEST_F(FieldsTest, CompressedFieldsAreRefusedAfterTheirBits) {
    Document doc;
    doc.add(new Field(u"z", u"text", Field::StoreCompress | Field::IndexNo));
    infos.add(&doc);
    FieldsWriter writer(dir, u"_0", &infos);
    try {
        writer.addDocument(&doc);
        ADD_FAILURE() << "accepted";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorRuntime, e.number());
        EXPECT_STREQ(
            "Kavrel does not directly support compressed fields. Write a compressed "
            "byte array instead",
            e.narrowMessage());
    }
    // The writer must still close after the refused document, and the file is compared only after
    // that.
    writer.close();
    // The partial entry: count, number and the bits byte.
    EXPECT_EQ((Bytes{0x01, 0x00, 0x04}), readFileBytes(dir, u"_0.fdt"));
}

TEST_F(FieldsTest, CompressedValuesReadBackAsRawBytes) {
    // The first name registered gets number 0, which the handwritten entry below refers to.
    infos.add(u"z", true);
    writeFileBytes(dir, u"_0.fdx", {0, 0, 0, 0, 0, 0, 0, 0});
    // One field z: tokenized and compressed, 3 raw bytes.
    writeFileBytes(dir, u"_0.fdt", {0x01, 0x00, 0x05, 0x03, 0x78, 0x9C, 0x01});
    FieldsReader reader(dir, u"_0", &infos);
    Document back;
    ASSERT_TRUE(reader.doc(0, &back));
    Field* z = back.getField(u"z");
    ASSERT_NE(nullptr, z);
    EXPECT_TRUE(z->isCompressed());
    EXPECT_TRUE(z->isTokenized());
    // The bits byte 0x05 is tokenized 0x01 plus compressed 0x04, without the binary bit 0x02; a
    // compressed value counts as binary all the same, because it is handed out undecoded.
    EXPECT_TRUE(z->isBinary());
    EXPECT_EQ((Bytes{0x78, 0x9C, 0x01}), streamBytes(z->streamValue()));
}

TEST_F(FieldsTest, UnknownFieldNumberIsInvalid) {
    infos.add(u"a", true);
    writeFileBytes(dir, u"_0.fdx", {0, 0, 0, 0, 0, 0, 0, 0});
    // The entry is well formed except for its field number 5, while infos knows only number 0.
    writeFileBytes(dir, u"_0.fdt", {0x01, 0x05, 0x00, 0x01, 0x61});
    FieldsReader reader(dir, u"_0", &infos);
    Document back;
    try {
        reader.doc(0, &back);
        ADD_FAILURE() << "accepted";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorIo, e.number());
        EXPECT_STREQ("Field stream is invalid", e.narrowMessage());
    }
}

TEST_F(FieldsTest, DamagedFilesFailCleanly) {
    Document doc;
    doc.add(new Field(u"id", u"7", Field::StoreYes | Field::IndexUntokenized));
    doc.add(new Field(u"bin", new BytesStream({1, 2, 3}, 8), Field::StoreYes));
    // The accented letter takes two bytes, so a cut or a changed byte can also fall inside a
    // character.
    doc.add(new Field(u"body", u"h\u00e9llo", Field::StoreYes | Field::IndexTokenized));
    infos.add(&doc);
    {
        FieldsWriter writer(dir, u"_0", &infos);
        writer.addDocument(&doc);
        writer.close();
    }
    // These intact copies are taken first because readAll overwrites both files in the directory
    // on each call.
    const Bytes fdt = readFileBytes(dir, u"_0.fdt");
    const Bytes fdx = readFileBytes(dir, u"_0.fdx");
    // Writes both files afresh, so damage from an earlier call cannot linger, then reads each
    // document through a new reader. It catches nothing: an exception passes on to the helper that
    // supplied the bytes.
    auto readAll = [this](const Bytes& damagedFdt, const Bytes& damagedFdx) {
        writeFileBytes(dir, u"_0.fdt", damagedFdt);
        writeFileBytes(dir, u"_0.fdx", damagedFdx);
        FieldsReader reader(dir, u"_0", &infos);
        for (int32_t n = 0; n < reader.size(); ++n) {
            Document back;
            reader.doc(n, &back);
            Field* bin = back.getField(u"bin");
            // Changed bytes can turn bin into a different field or a text value, so both the field
            // and its stream may be missing.
            if (bin != nullptr && bin->streamValue() != nullptr) {
                const char* start;
                bin->streamValue()->read(start, 1, 0);
            }
        }
    };
    // Each of the four passes damages one file and pairs it with the intact copy of the other, so
    // a failure can be traced to one file.
    vornix::testsupport::expectTruncationsFailCleanly(
        fdt, [&](const Bytes& bytes) { readAll(bytes, fdx); });
    vornix::testsupport::expectTruncationsFailCleanly(
        fdx, [&](const Bytes& bytes) { readAll(fdt, bytes); });
    vornix::testsupport::expectByteChangesFailCleanly(
        fdt, [&](const Bytes& bytes) { readAll(bytes, fdx); });
    vornix::testsupport::expectByteChangesFailCleanly(
        fdx, [&](const Bytes& bytes) { readAll(fdt, bytes); });
}

}  // namespace
