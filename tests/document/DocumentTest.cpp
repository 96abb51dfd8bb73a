// Documents: list order, lookups, removal and the text form; date texts.
#include "vornix/document/Document.h"

#include <gtest/gtest.h>
#include <string>

#include "support/TestText.h"
#include "vornix/document/DateField.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"

using vornix::document::DateField;
using vornix::document::Document;
using vornix::document::Field;
using vornix::testsupport::takeText;

namespace {

// Checks a document that keeps its newest field at the front, so lookups, enumeration and the text
// form run from the last field added back to the first. The fixture hands heap fields to the
// document by pointer and does not delete them itself. The date tests stand apart and check that
// times become fixed-width texts within a closed range.
constexpr int32_t Keyword = Field::StoreYes | Field::IndexUntokenized;

// Fields a=1, b=2, a=3 added in this order.
class DocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        doc.add(new Field(u"a", u"1", Keyword));
        doc.add(new Field(u"b", u"2", Keyword));
        doc.add(new Field(u"a", u"3", Keyword));
    }
    Document doc;
};

TEST_F(DocumentTest, LookupsSeeTheMostRecentFieldFirst) {
    EXPECT_EQ(u"3", std::u16string(doc.get(u"a")));
    EXPECT_EQ(u"3", std::u16string(doc.getField(u"a")->stringValue()));
    EXPECT_EQ(nullptr, doc.getField(u"c"));
    EXPECT_EQ(nullptr, doc.get(u"c"));

    // The array runs newest first and ends with a null pointer, here "3", "1", null. The caller
    // owns both levels, so the strings go before the array that points to them.
    TCHAR** values = doc.getValues(u"a");
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(u"3", std::u16string(values[0]));
    EXPECT_EQ(u"1", std::u16string(values[1]));
    EXPECT_EQ(nullptr, values[2]);
    for (TCHAR** v = values; *v != nullptr; ++v) {
        delete[] * v;
    }
    delete[] values;
    // An unknown name gives null, not an empty array, so a caller must check before walking it.
    EXPECT_EQ(nullptr, doc.getValues(u"c"));
}

TEST_F(DocumentTest, ToStringAndEnumerationFollowListOrder) {
    EXPECT_EQ(u"Document<stored,indexed<a:3> stored,indexed<b:2> stored,indexed<a:1>>",
              takeText(doc.toString()));
    vornix::document::DocumentFieldEnumeration* e = doc.fields();
    std::u16string seen;
    while (e->hasMore()) {
        seen += e->nextField()->stringValue();
    }
    // Past the end the enumeration answers null instead of failing.
    EXPECT_EQ(nullptr, e->nextField());
    delete e;
    EXPECT_EQ(u"321", seen);
}

TEST_F(DocumentTest, RemoveFieldTakesOnlyTheMostRecent) {
    // Only a:3 goes, which uncovers the older a:1 for get().
    doc.removeField(u"a");
    EXPECT_EQ(u"1", std::u16string(doc.get(u"a")));
    EXPECT_EQ(u"Document<stored,indexed<b:2> stored,indexed<a:1>>", takeText(doc.toString()));
    // A name that is not present changes nothing.
    doc.removeField(u"missing");
    doc.removeFields(u"a");
    EXPECT_EQ(u"Document<stored,indexed<b:2>>", takeText(doc.toString()));
    doc.clear();
    EXPECT_EQ(u"Document<>", takeText(doc.toString()));
}

TEST(DocumentAloneTest, ReaderOnlyFieldHasNoValues) {
    Document doc;
    doc.add(new Field(u"r", new vornix::util::StringReader(u"x"),
                      Field::StoreNo | Field::IndexTokenized));
    // The field exists but holds a reader and no string, so there is nothing to collect and the
    // result is null.
    EXPECT_EQ(nullptr, doc.getValues(u"r"));
    EXPECT_EQ(nullptr, doc.get(u"r"));
    EXPECT_DOUBLE_EQ(1.0, doc.getBoost());
    doc.add(new Field(u"id", u"7", Field::StoreNo | Field::IndexUntokenized));
    EXPECT_EQ(u"Document<indexed<id:7> indexed,tokenized<r:Reader>>", takeText(doc.toString()));
}

TEST(DocumentAloneTest, ManyFieldsAreReleasedWithoutRecursion) {
    Document doc;
    // With a release that nested one call per field, 200000 fields could exhaust the stack.
    for (int i = 0; i < 200000; ++i) {
        doc.add(new Field(u"f", u"v", Field::StoreYes));
    }
    doc.removeFields(u"f");
    EXPECT_EQ(nullptr, doc.fieldList());
    // This second batch is left for the document's destructor.
    for (int i = 0; i < 200000; ++i) {
        doc.add(new Field(u"f", u"v", Field::StoreYes));
    }
}

TEST(DateFieldTest, EncodesNineBase36Digits) {
    // 35 is the last single digit, z, and 36 carries to 10. The last row is 1000 years of 365 days
    // in milliseconds, 31536000000000, the largest time accepted.
    const struct {
        int64_t time;
        const char16_t* text;
    } cases[] = {
        {0, u"000000000"},
        {35, u"00000000z"},
        {36, u"000000010"},
        {1000LL * 365 * 24 * 3600 * 1000, u"b6ffs5xc0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(c.text, takeText(DateField::timeToText(c.time)));
    }
    // Texts sort as their times.
    EXPECT_LT(takeText(DateField::timeToText(1234567)), takeText(DateField::timeToText(1234568)));
}

TEST(DateFieldTest, RefusesTimesOutOfRange) {
    // Each value lies one step outside the accepted range.
    const struct {
        int64_t time;
        const char* message;
    } cases[] = {
        {-1, "time too early"},
        {31536000000001LL, "time too late (past DATEFIELD_DATE_MAX"},
    };
    for (const auto& c : cases) {
        try {
            delete[] DateField::timeToText(c.time);
            ADD_FAILURE() << c.time;
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorIllegalArgument, e.number());
            EXPECT_STREQ(c.message, e.narrowMessage());
        }
    }
}

}  // namespace
