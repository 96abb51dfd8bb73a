// Index modifier: switching between writer and reader, settings, and the closed state.
#include "vornix/index/IndexModifier.h"

#include <gtest/gtest.h>

#include "support/IndexFixtures.h"
#include "support/ScratchFolder.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using testsupport::Owned;

// Gives each test an empty in-memory index and one analyzer. Modifiers are locals of the test
// bodies, so they are gone before TearDown gives back the fixture's reference to the directory.
class IndexModifierTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = new store::RAMDirectory(); }
    void TearDown() override { releaseRef(dir); }

    // The id is also a word of the body, so ids 7 and 8 share the term "text" but differ in their
    // number. Adding needs writer mode, so this call also forces the switch back after a deletion.
    void add(IndexModifier& modifier, int32_t id) {
        Owned<document::Document> doc(testsupport::makeDoc(id, u"text " + testsupport::number(id)));
        modifier.addDocument(doc.get());
    }

    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory* dir = nullptr;
};

TEST_F(IndexModifierTest, AddDeleteAddSwitchesWriterReaderWriter) {
    IndexModifier modifier(dir, &analyzer, true);
    EXPECT_EQ(modifier.docCount(), 0);
    add(modifier, 1);
    add(modifier, 2);
    EXPECT_EQ(modifier.docCount(), 2);
    // The writer holds the lock while in writer mode.
    EXPECT_TRUE(IndexReader::isLocked(dir));
    // Deleting needs a reader, which can only find document 1 if the switch has first written out
    // what the writer buffered. The result is the number of documents deleted.
    EXPECT_EQ(modifier.deleteDocuments(testsupport::idTerm(1).get()), 1);
    // In reader mode the deleted document is no longer counted: 2 added less 1 deleted.
    EXPECT_EQ(modifier.docCount(), 1);
    add(modifier, 3);
    modifier.close();
    EXPECT_FALSE(IndexReader::isLocked(dir));
    testsupport::expectIdList(dir, {2, 3});
}

TEST_F(IndexModifierTest, ReaderModeAnswersDocumentsAndTerms) {
    IndexModifier modifier(dir, &analyzer, true);
    add(modifier, 7);
    add(modifier, 8);
    // Documents are numbered from 0 in the order they were added, so number 1 is id 8 and number 0
    // is id 7.
    Owned<document::Document> doc(modifier.document(1));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(std::u16string(doc->get(u"id")), u"8");
    Owned<TermDocs> docs(modifier.termDocs(testsupport::idTerm(7).get()));
    ASSERT_TRUE(docs->next());
    EXPECT_EQ(docs->doc(), 0);
    docs->close();
    Owned<TermEnum> terms(modifier.terms(nullptr));
    int32_t count = 0;
    // Each distinct term is visited once, however many documents hold it: two ids, two body
    // numbers and one shared "text" make five.
    while (terms->next()) {
        ++count;
    }
    terms->close();
    EXPECT_EQ(count, 5);  // id:7 id:8 body:7 body:8 body:text
    modifier.close();
}

TEST_F(IndexModifierTest, SettingsReachTheNextWriter) {
    IndexModifier modifier(dir, &analyzer, true);
    add(modifier, 1);
    modifier.deleteDocument(0);  // reader mode
    // No writer is open at this point, so the modifier has to keep these four values itself and
    // hand them to the writer it opens later.
    modifier.setMergeFactor(5);
    modifier.setMaxBufferedDocs(3);
    modifier.setMaxFieldLength(2);
    modifier.setUseCompoundFile(false);
    // A getter switches to writer mode, committing the deletion.
    EXPECT_EQ(modifier.getMergeFactor(), 5);
    EXPECT_EQ(modifier.getMaxBufferedDocs(), 3);
    EXPECT_EQ(modifier.getMaxFieldLength(), 2);
    EXPECT_FALSE(modifier.getUseCompoundFile());
    EXPECT_EQ(modifier.docCount(), 1);  // the writer counts deleted documents
    // A refused value must leave the earlier one in force, which the getter confirms by still
    // answering 5.
    EXPECT_THROW(modifier.setMergeFactor(1), KavrelError);
    EXPECT_THROW(modifier.setMaxBufferedDocs(0), KavrelError);
    EXPECT_EQ(modifier.getMergeFactor(), 5);
    modifier.flush();
    EXPECT_EQ(modifier.getMaxBufferedDocs(), 3);
    modifier.close();
    // Empty although docCount() answered 1 above: the only document was deleted, and the writer's
    // count merely still included it.
    testsupport::expectIdList(dir, {});
}

TEST_F(IndexModifierTest, ClosedModifierRefusesWork) {
    auto* modifier = new IndexModifier(dir, &analyzer, true);
    modifier->close();
    // Closing twice is allowed and does nothing more, unlike the calls in the table below, which
    // must throw.
    modifier->close();
    EXPECT_EQ(modifier->toString(), u"Index@RAMDirectory");
    // The lambdas capture nothing, so they convert to plain function pointers and take the
    // modifier as an argument.
    struct Call {
        const char* name;
        void (*run)(IndexModifier*);
    };
    const Call calls[] = {
        {"addDocument",
         [](IndexModifier* m) {
             document::Document doc;
             m->addDocument(&doc);
         }},
        {"deleteDocuments", [](IndexModifier* m) { m->deleteDocuments(nullptr); }},
        {"deleteDocument", [](IndexModifier* m) { m->deleteDocument(0); }},
        {"docCount", [](IndexModifier* m) { m->docCount(); }},
        {"optimize", [](IndexModifier* m) { m->optimize(); }},
        {"flush", [](IndexModifier* m) { m->flush(); }},
        {"getMergeFactor", [](IndexModifier* m) { m->getMergeFactor(); }},
        {"setMergeFactor", [](IndexModifier* m) { m->setMergeFactor(4); }},
        {"document",
         [](IndexModifier* m) {
             // Reached past this line only if the call wrongly succeeds; the returned reference
             // would then belong to the caller.
             document::Document* doc = m->document(0);
             releaseRef(doc);
         }},
    };
    // ADD_FAILURE records a failure without leaving the loop, so one call that wrongly works does
    // not hide the others. The state must be checked before the arguments, since some are null or
    // name a missing document.
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        try {
            call.run(modifier);
            ADD_FAILURE() << "a closed modifier worked";
        } catch (const KavrelError& e) {
            EXPECT_EQ(e.number(), ErrorIllegalState);
            EXPECT_STREQ(e.what(), "Index is closed");
        }
    }
    releaseRef(modifier);
}

TEST_F(IndexModifierTest, FailedSwitchLeavesNeitherOpenAndRetries) {
    IndexModifier modifier(dir, &analyzer, true);
    add(modifier, 1);
    modifier.flush();
    EXPECT_EQ(modifier.docCount(), 1);
    modifier.deleteDocument(0);  // reader mode, holding the write lock for the deletion
    modifier.flush();            // commits; a new reader is open
    // Another writer takes the index; the switch to writer mode fails.
    IndexWriter* other = new IndexWriter(dir, &analyzer, false);
    // Document 2 never reaches a writer, because the switch fails on the lock before anything is
    // added.
    try {
        add(modifier, 2);
        ADD_FAILURE() << "switched to writer mode while another writer held the index";
    } catch (const KavrelError& e) {
        EXPECT_STREQ(e.what(), "Lock obtain timed out");
    }
    // The lock must be free before the next add, which tries the switch again from a state with
    // neither reader nor writer open.
    other->close();
    releaseRef(other);
    add(modifier, 3);
    modifier.close();
    // Id 1 was deleted and committed, id 2 was refused, so only the retried add remains.
    testsupport::expectIdList(dir, {3});
}

TEST(IndexModifierFolderTest, CreateInAFolderWithoutAnIndexStartsEmpty) {
    analysis::WhitespaceAnalyzer analyzer;
    testsupport::ScratchFolder scratch;
    const std::u16string path = scratch.widePath() + u"/new";
    // No index there yet: opening one fails, creating one starts empty in writer mode.
    EXPECT_THROW(IndexModifier(path, &analyzer, false), KavrelError);
    {
        // The inner scope ends this modifier before the folder is opened again, this time with
        // create false, which now succeeds because an index exists.
        IndexModifier modifier(path, &analyzer, true);
        EXPECT_EQ(modifier.docCount(), 0);
        Owned<document::Document> doc(testsupport::makeDoc(5, u"five"));
        modifier.addDocument(doc.get());
        EXPECT_GT(modifier.getCurrentVersion(), 0);
        modifier.close();
    }
    IndexModifier reopened(path, &analyzer, false);
    EXPECT_EQ(reopened.docCount(), 1);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(reopened.toString().rfind(u"Index@FSDirectory@", 0), 0u);
}

}  // namespace
}  // namespace index
}  // namespace vornix
