// Index handles: who owns which field handle, term handles, and a writer and reader
// round trip through a folder.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "vornix/vornix.h"

namespace {

// Checks documents, fields and terms in memory first, then writes small indexes into a scratch
// folder and reads them back. Field handles are made with new and passed to a document, which
// deletes those it still holds at its end; the raw pointers kept beside it serve to compare
// identity, or to delete a handle the document gave up. The folder tests share a fixture that sets
// the path and adds two-field documents. In them the writer has to be closed, directly or through
// a copy, before a reader opened on the folder is expected to see its documents.
HxField* stored(const char16_t* name, const char16_t* value) {
    return new HxField(name, value, HxField::StoreYes | HxField::IndexTokenized);
}

TEST(HxDocumentTest, GetFieldFindsTheFirstHandleAndGetValuesTheNewestValue) {
    HxDocument doc;
    HxField* a1 = stored(u"a", u"one");
    HxField* b = stored(u"b", u"two");
    HxField* a2 = stored(u"a", u"three");
    doc.add(a1);
    doc.add(b);
    doc.add(a2);
    // The lookups disagree on order: getField and get take the handle added first, while getValues
    // lists the newest value first, so "three" comes before "one".
    EXPECT_EQ(doc.getField(u"a"), a1);
    EXPECT_EQ(doc.get(u"a"), u"one");
    EXPECT_EQ(doc.getValues(u"a"), (HxStringList{u"three", u"one"}));
    EXPECT_EQ(doc.get(u"missing"), u"");
    EXPECT_TRUE(doc.getValues(u"missing").empty());
    EXPECT_EQ(doc.getField(u"missing"), nullptr);
    // Removing a name no field has rebuilds the list in the core order, newest first.
    doc.removeField(u"missing");
    // After the rebuild the first match for a is the one added last, so a removal can change what
    // getField returns even when it removed nothing.
    EXPECT_EQ(doc.getField(u"a"), a2);
    EXPECT_EQ(doc.getField(u"b"), b);
}

TEST(HxDocumentTest, RemoveFieldDropsTheNewestAndRemoveFieldsAll) {
    HxDocument doc;
    HxField* a1 = stored(u"a", u"one");
    doc.add(a1);
    HxField* a2 = stored(u"a", u"two");
    doc.add(a2);
    doc.add(stored(u"b", u"three"));
    doc.removeField(u"a");
    // The newest a went; its handle left the document, which no longer deletes it.
    EXPECT_EQ(doc.getField(u"a"), a1);
    EXPECT_EQ(doc.getValues(u"a"), HxStringList{u"one"});
    // From here the test is the owner of a2 and has to free it, while a1 still belongs to the
    // document and must not be deleted by hand.
    delete a2;
    doc.removeFields(u"b");
    EXPECT_EQ(doc.getField(u"b"), nullptr);
    EXPECT_EQ(doc.get(u"a"), u"one");
    doc.clear();
    EXPECT_EQ(doc.getField(u"a"), nullptr);
    EXPECT_EQ(doc.toString(), u"Document<>");
}

TEST(HxDocumentTest, CopiesShareFieldsAndDeleteThemOnce) {
    auto* first = new HxDocument();
    first->add(stored(u"a", u"x"));
    HxDocument second(*first);
    second.add(stored(u"b", u"y"));
    // The field b was added through the copy and is found through the original, so a copy is a
    // second handle on one document and not a snapshot. The boost below is shared the same way.
    EXPECT_EQ(first->get(u"b"), u"y");
    EXPECT_EQ(second.getField(u"a"), first->getField(u"a"));
    first->setBoost(2.5);
    EXPECT_DOUBLE_EQ(second.getBoost(), 2.5);
    delete first;
    // The second copy still owns every field (the sanitizer build checks the single
    // deletion at its end).
    EXPECT_EQ(second.get(u"a"), u"x");
    // Fields print newest first: b was added after a and leads the text.
    EXPECT_EQ(second.toString(),
              u"Document<stored,indexed,tokenized<b:y> stored,indexed,tokenized<a:x>>");
}

TEST(HxFieldTest, FlagsAndErrorsReachTheHost) {
    HxField field(u"title", u"Hello", HxField::StoreYes | HxField::IndexTokenized);
    EXPECT_EQ(field.name(), u"title");
    EXPECT_EQ(field.stringValue(), u"Hello");
    EXPECT_TRUE(field.isStored());
    EXPECT_TRUE(field.isTokenized());
    EXPECT_FALSE(field.isTermVectorStored());
    EXPECT_EQ(field.readerValue(), nullptr);
    EXPECT_EQ(field.toString(), u"stored,indexed,tokenized<title:Hello>");
    try {
        // Stored no and indexed no would leave a field without any use. The try block is there to
        // check the error number, and the line after this call is reached only if nothing was
        // thrown.
        field.setConfig(HxField::StoreNo | HxField::IndexNo);
        ADD_FAILURE() << "accepted a field neither indexed nor stored";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIllegalArgument);
    }
    // A refused setConfig must change nothing: the call asked for StoreNo, yet the field is still
    // stored.
    EXPECT_TRUE(field.isStored());
    EXPECT_THROW(HxField(u"x", u"y", HxField::IndexTokenized | HxField::IndexUntokenized),
                 KavrelError);
}

TEST(HxFieldTest, ReaderValueBelongsToTheField) {
    auto* reader = new HxStringReader(u"some text here");
    HxDocument doc;
    auto* field = new HxField(u"body", reader, HxField::StoreNo | HxField::IndexTokenized);
    EXPECT_EQ(field->readerValue(), reader);
    // A field holds either a string or a reader. The other accessor answers with an empty string
    // here, and with null for the string field in the test above.
    EXPECT_EQ(field->stringValue(), u"");
    // From this call on the chain of ownership is document, field, reader, so nothing allocated
    // here is deleted by hand; all of it goes when doc leaves scope.
    doc.add(field);
    EXPECT_EQ(doc.getField(u"body")->readerValue(), reader);
}

TEST(HxTermTest, TermsOfOneFieldAndTextAgree) {
    auto* first = new HxTerm(u"f", u"x");
    // Takes the field f from the first term and only the text from the argument. It must not
    // depend on that term afterwards, which the delete below puts to the test.
    HxTerm second(*first, u"x");
    EXPECT_TRUE(first->equals(second));
    EXPECT_EQ(first->hashCode(), second.hashCode());
    EXPECT_EQ(first->compareTo(second), 0);
    delete first;
    EXPECT_EQ(second.field(), u"f");
    EXPECT_EQ(second.text(), u"x");
    EXPECT_EQ(second.textLength(), 1u);
    EXPECT_EQ(second.toString(), u"f:x");
    HxTerm later(u"f", u"y");
    // Within one field the text decides the order: x sorts before y, so the result is negative.
    EXPECT_LT(second.compareTo(later), 0);
    second.set(u"g", u"a", false);
    EXPECT_TRUE(second.equals(HxTerm(u"g", u"a")));
    HxTerm empty;
    EXPECT_EQ(empty.field(), u"");
    EXPECT_EQ(empty.text(), u"");
}

class HxIndexTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = scratch.widePath() + u"/index"; }
    // The id is indexed as a single untokenized term, which lets a delete by the term id:1 hit
    // exactly one book; the title is split into words. The document and its fields are gone when
    // the method returns, so addDocument has to be finished with them by then.
    void addBook(HxIndexWriter& writer, const HxString& id, const HxString& title) {
        HxDocument doc;
        doc.add(new HxField(u"id", id, HxField::StoreYes | HxField::IndexUntokenized));
        doc.add(new HxField(u"title", title, HxField::StoreYes | HxField::IndexTokenized));
        writer.addDocument(doc, writer.getAnalyzer());
    }

    vornix::testsupport::ScratchFolder scratch;
    HxString folder;
};

TEST_F(HxIndexTest, WriterAndReaderRoundTrip) {
    {
        HxIndexWriter writer(folder, HxWhitespaceAnalyzer(), true);
        writer.setMaxBufferedDocs(50);
        // Both names reach one setting: the 50 set as the buffer limit comes back as the minimum
        // merge count.
        EXPECT_EQ(writer.getMinMergeDocs(), 50);
        addBook(writer, u"1", u"the quick fox");
        addBook(writer, u"2", u"a lazy dog");
        // This document is never added, so the count below stays at 2. Clearing a document that
        // has no fields has to work as well.
        HxDocument empty;
        empty.clear();
        EXPECT_EQ(writer.docCount(), 2);
        writer.close();
    }
    EXPECT_TRUE(HxIndexReader::indexExists(folder));
    EXPECT_FALSE(HxIndexReader::isLocked(folder));
    EXPECT_GT(HxIndexReader::getCurrentVersion(folder), 0);
    HxIndexReader reader = HxIndexReader::open(folder);
    EXPECT_EQ(reader.numDocs(), 2);
    HxDocument doc;
    // Documents are numbered from 0 in the order they were added, so number 1 is the lazy dog.
    ASSERT_TRUE(reader.document(1, doc));
    EXPECT_EQ(doc.get(u"id"), u"2");
    EXPECT_EQ(doc.get(u"title"), u"a lazy dog");
    HxField* title = doc.getField(u"title");
    // A second lookup has to return the same handle, so a pointer from an earlier getField stays
    // usable.
    EXPECT_EQ(doc.getField(u"title"), title);
    EXPECT_EQ(reader.deleteDocuments(HxTerm(u"id", u"1")), 1);
    // Deleting through a reader takes the index lock. Closing the reader then makes the deletion
    // visible to the next one opened.
    EXPECT_TRUE(HxIndexReader::isLocked(folder));
    reader.close();
    HxIndexReader again = HxIndexReader::open(folder);
    // The deleted document leaves the count, 2 - 1 = 1, but keeps its number: 0 is still there and
    // marked as deleted.
    EXPECT_EQ(again.numDocs(), 1);
    EXPECT_TRUE(again.isDeleted(0));
    try {
        HxDocument deleted;
        again.document(0, deleted);
        ADD_FAILURE() << "read a deleted document";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorInvalidState);
    }
    again.close();
}

TEST_F(HxIndexTest, SecondWriterFailsAndAddIndexesKeepsReaders) {
    HxIndexWriter writer(folder, HxWhitespaceAnalyzer(), true);
    addBook(writer, u"1", u"first book");
    try {
        // Even opening the existing index without creating it needs the lock, which the first
        // writer still holds.
        HxIndexWriter second(folder, HxWhitespaceAnalyzer(), false);
        ADD_FAILURE() << "a second writer opened";
    } catch (const KavrelError& e) {
        EXPECT_EQ(e.number(), ErrorIo);
        EXPECT_STREQ(e.what(), "Lock obtain timed out");
    }
    // Creating anew over a held index fails the same way and erases nothing.
    EXPECT_THROW(HxIndexWriter(folder, HxWhitespaceAnalyzer(), true), KavrelError);
    EXPECT_TRUE(HxIndexReader::indexExists(folder));
    const HxString other = folder + u"-other";
    {
        HxIndexWriter source(other, HxWhitespaceAnalyzer(), true);
        addBook(source, u"7", u"other book");
        source.close();
    }
    HxIndexReader reader = HxIndexReader::open(other);
    // Takes the addresses of open readers and adds their documents to the writer's own, 1 + 1 = 2.
    // Closing the reader remains the caller's job.
    writer.addIndexes({&reader});
    EXPECT_EQ(writer.docCount(), 2);
    EXPECT_EQ(reader.numDocs(), 1);  // still open and usable
    reader.close();
    // An empty list is accepted and adds nothing, so the final count is still 2.
    writer.addIndexes({});
    HxIndexWriter copy(writer);
    // The copy shares the core writer, so closing it finishes the index: the reader opened next
    // sees both books although close is never called on the first handle.
    copy.close();
    HxIndexReader result = HxIndexReader::open(folder);
    EXPECT_EQ(result.numDocs(), 2);
    HxDocument doc;
    // Added documents follow those already present: book 1 is number 0 and book 7 is number 1.
    result.document(1, doc);
    EXPECT_EQ(doc.get(u"id"), u"7");
    result.close();
}

}  // namespace
