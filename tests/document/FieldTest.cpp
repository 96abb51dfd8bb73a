// Fields: the flag word, its refusals, the text form and reader values.
#include "vornix/document/Field.h"

#include <gtest/gtest.h>
#include <string>

#include "support/TestText.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"

using vornix::document::Field;
using vornix::testsupport::takeText;

namespace {

// Checks how a field turns requested bits into one completed flag word, which requests it refuses,
// and how the word drives the predicates and the text form. The later tests cover the two sources
// of a value: text held in a buffer that can be rewritten in place, and a reader whose text is
// fetched on request and then kept. Each ConfigCase row pairs a request with the resulting word,
// or with -1 and the message of the refusal.
struct ConfigCase {
    int32_t requested;
    int32_t expected;  // -1: refused
    const char* message;
};

TEST(FieldTest, SetConfigBuildsTheFlagWordOrRefuses) {
    const char* neither =
        "it doesn't make sense to have a field that is neither indexed nor stored";
    const char* both = "it doesn't make sense to have an untokenised and tokenised field";
    const char* vector = "cannot store a term vector for fields that are not indexed.";
    // The word is completed as well as checked: 4 + 32 gains 1 and 256 and comes back as 293. Some
    // bits override others: 16 drops 32, and 256 drops 512. Asking for 1024 or 2048 beside an
    // index bit adds 512, while 32 and 64 together are refused. The bit 2 with 16 is refused
    // although 1 with 16 passes.
    const ConfigCase cases[] = {
        {0, -1, neither},
        {1, 1 + 16 + 256, nullptr},
        {4 + 32, 1 + 4 + 32 + 256, nullptr},
        {32 + 64, -1, both},
        {1 + 32 + 64, -1, both},
        {1 + 16 + 32, 1 + 16 + 256, nullptr},
        {2 + 32 + 1024, 2 + 32 + 512 + 1024, nullptr},
        {2 + 64 + 3072, 2 + 64 + 512 + 1024 + 2048, nullptr},
        {1 + 16 + 512, -1, vector},
        {1 + 2048, -1, vector},
        {1 + 128, 1 + 128 + 256, nullptr},
        {2 + 128, 2 + 128 + 256, nullptr},
        {2 + 16, -1, neither},
        {1 + 32 + 256 + 512, 1 + 32 + 256, nullptr},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.requested);
        // A fresh valid field for each row keeps one request from influencing the next and gives a
        // refusal a known word to preserve.
        Field field(u"f", u"v", Field::StoreYes | Field::IndexTokenized);
        int32_t before = field.getConfig();
        if (c.expected >= 0) {
            field.setConfig(c.requested);
            EXPECT_EQ(c.expected, field.getConfig());
        } else {
            try {
                field.setConfig(c.requested);
                ADD_FAILURE() << "accepted";
            } catch (const KavrelError& e) {
                EXPECT_EQ(ErrorIllegalArgument, e.number());
                EXPECT_STREQ(c.message, e.narrowMessage());
            }
            // A refused request must leave the old word whole, so checking has to finish before
            // anything is written.
            EXPECT_EQ(before, field.getConfig());
        }
    }
}

TEST(FieldTest, PredicatesFollowTheFlagWord) {
    // Asking for positions brings the term vector itself along, but not the offsets.
    Field positions(u"f", u"v",
                    Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithPositions);
    EXPECT_FALSE(positions.isStored());
    EXPECT_TRUE(positions.isIndexed());
    EXPECT_TRUE(positions.isTokenized());
    EXPECT_TRUE(positions.isTermVectorStored());
    EXPECT_TRUE(positions.isStorePositionWithTermVector());
    EXPECT_FALSE(positions.isStoreOffsetWithTermVector());

    // isIndexed() is false here although the IndexNo bit is clear, so the predicate alone does not
    // show that a field was declared unindexed.
    Field noNorms(u"f", u"v", Field::StoreYes | Field::IndexNoNorms);
    EXPECT_FALSE(noNorms.isIndexed());
    EXPECT_EQ(0, noNorms.getConfig() & Field::IndexNo);

    Field compressed(u"f", u"v", Field::StoreCompress | Field::IndexUntokenized);
    EXPECT_TRUE(compressed.isStored());
    EXPECT_TRUE(compressed.isCompressed());
    EXPECT_FALSE(compressed.isTokenized());
}

TEST(FieldTest, RefusedConstructionMakesNoField) {
    EXPECT_THROW(Field(u"f", u"v", 0), KavrelError);
    // The reader handed over is released by the refused constructor.
    auto* reader = new vornix::util::StringReader(u"text");
    // The extra reference keeps the reader alive past the refused constructor, so its count can
    // still be read. The constructor gives up the reference it was handed, and the one left
    // belongs to the test.
    reader->addRef();
    EXPECT_THROW(Field(u"f", reader, Field::StoreNo | Field::IndexNo), KavrelError);
    EXPECT_EQ(1, reader->getRefCount());
    vornix::releaseRef(reader);
}

TEST(FieldTest, ToStringListsFlagsNameAndValue) {
    Field title(u"title", u"Hello", Field::StoreYes | Field::IndexTokenized);
    EXPECT_EQ(u"stored,indexed,tokenized<title:Hello>", takeText(title.toString()));

    Field id(u"id", u"7", Field::StoreNo | Field::IndexUntokenized);
    EXPECT_EQ(u"indexed<id:7>", takeText(id.toString()));

    // The words come in a fixed order, with offsets ahead of positions, whatever order the flags
    // were requested in.
    Field vectors(u"v", u"x",
                  Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithPositionsOffsets);
    vectors.setOmitNorms(true);
    EXPECT_EQ(u"indexed,tokenized,termVector,termVectorOffsets,termVectorPosition,omitNorms<v:x>",
              takeText(vectors.toString()));

    // A reader value prints as the word Reader in place of its text.
    Field reader(u"r", new vornix::util::StringReader(u"abc"),
                 Field::StoreNo | Field::IndexTokenized);
    EXPECT_EQ(u"indexed,tokenized<r:Reader>", takeText(reader.toString()));
}

TEST(FieldTest, OmitNormsAloneStillGetsItsComma) {
    // Neither stored nor indexed words apply to an unstored no-norms field.
    Field field(u"n", u"x", Field::StoreNo | Field::IndexNoNorms);
    field.setOmitNorms(true);
    // The comma is written even with no word before it, so code that splits this text must accept
    // an empty first part.
    EXPECT_EQ(u",omitNorms<n:x>", takeText(field.toString()));
}

TEST(FieldTest, ReaderTextIsReadOnceInChunksAndKept) {
    // Longer than one chunk, so the text is assembled from several bounded reads.
    std::u16string text;
    for (int i = 0; i < 10000; ++i) {
        text += static_cast<char16_t>(u'a' + i % 26);
    }
    Field field(u"body", new vornix::util::StringReader(text.c_str()),
                Field::StoreYes | Field::IndexTokenized);
    // readerText() only reports what has already been read, so it is null until readReaderText()
    // has run.
    EXPECT_EQ(nullptr, field.readerText());
    const TCHAR* first = field.readReaderText();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(text, std::u16string(first));
    // The length counts code units without the terminator.
    EXPECT_EQ(10000, field.readerTextLength());
    // The reader is drained; asking again gives the kept text, not an empty one.
    EXPECT_EQ(first, field.readReaderText());
    EXPECT_EQ(first, field.readerText());

    Field plain(u"p", u"v", Field::StoreYes);
    // A field built from a string has no reader to read, which gives null and not the string
    // value.
    EXPECT_EQ(nullptr, plain.readReaderText());
}

TEST(FieldTest, TextRoomIsReusedUntilATextOutgrowsIt) {
    // The value is exactly 12 units long, so the request for 12 below fits the existing buffer.
    Field field(u"body", u"twelve units", Field::StoreYes | Field::IndexTokenized);
    // The constructor's text has room for its own length.
    TCHAR* room = field.textRoom(12);
    // The room is the field's own value buffer: writing through the pointer changes stringValue()
    // with no further call.
    EXPECT_EQ(room, field.stringValue());
    // copy() writes no terminator, so the caller adds it. A room for n units therefore has n + 1
    // places.
    std::u16string(u"short").copy(room, 5);
    room[5] = 0;
    EXPECT_EQ(u"short", std::u16string(field.stringValue()));
    // A smaller request returns the same buffer and leaves its size as it was.
    EXPECT_EQ(room, field.textRoom(0));
    // A longer text moves to a new room, which then takes it whole.
    const std::u16string longer(100, u'x');
    // 100 units exceed the room for 12, so the value now lives in another buffer and the test
    // stops using the old pointer.
    TCHAR* grown = field.textRoom(100);
    longer.copy(grown, longer.size());
    grown[longer.size()] = 0;
    EXPECT_EQ(longer, std::u16string(field.stringValue()));
    EXPECT_EQ(grown, field.textRoom(100));
    // The room for 100 is kept after a request for 7, so shorter texts cause no new move.
    EXPECT_EQ(grown, field.textRoom(7));

    // A negative length is a bad argument, whereas asking a reader field for text room is a bad
    // state, hence the two error numbers.
    try {
        field.textRoom(-1);
        ADD_FAILURE() << "accepted";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorIllegalArgument, e.number());
    }
    Field reader(u"r", new vornix::util::StringReader(u"abc"),
                 Field::StoreNo | Field::IndexTokenized);
    try {
        reader.textRoom(3);
        ADD_FAILURE() << "a reader field took a text";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorIllegalState, e.number());
    }
}

TEST(FieldTest, FieldNamesAreInterned) {
    // A local array has its own address, so a match between the two fields can only come from a
    // shared interned copy. Equal names can then be compared by pointer.
    TCHAR name[] = u"shared";
    Field a(name, u"1", Field::StoreYes);
    Field b(u"shared", u"2", Field::StoreYes);
    EXPECT_EQ(a.name(), b.name());
    EXPECT_NE(static_cast<const TCHAR*>(name), a.name());
    EXPECT_DOUBLE_EQ(1.0, a.getBoost());
}

}  // namespace
