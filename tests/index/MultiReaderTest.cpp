// The multi-reader: numbering across sub-readers, empty sub-readers, merged terms, caches.
#include "vornix/index/MultiReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/FileBytes.h"
#include "support/IndexBuilder.h"
#include "support/TestText.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::DocPlan;
using testsupport::u16;

std::vector<DocPlan> numberedDocs(int32_t count) {
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < count; ++d) {
        docs.push_back(
            {{u"id", u16("d" + std::to_string(d)), Field::StoreYes | Field::IndexUntokenized},
             {u"body", u16("every w" + std::to_string(d % 3)),
              Field::StoreNo | Field::IndexTokenized}});
    }
    return docs;
}

// Segment readers of an index built with the given segment sizes; one reference each.
class SegmentsFixture : public ::testing::Test {
  protected:
    void build(const std::vector<int32_t>& sizes) {
        int32_t total = 0;
        for (int32_t size : sizes) {
            total += size;
        }
        testsupport::buildIndex(&directory, numberedDocs(total), sizes, false);
        infos.read(&directory);
    }
    SegmentReader* segment(int32_t i) { return new SegmentReader(infos.info(i)); }

    store::RAMDirectory directory;
    SegmentInfos infos;
};

std::u16string idOf(IndexReader* reader, int32_t n) {
    std::unique_ptr<Document> doc(reader->document(n));
    return doc != nullptr && doc->get(u"id") != nullptr ? std::u16string(doc->get(u"id")) : u"";
}

TEST(MultiReaderEmpty, ReadsNothingAndRefusesDocumentNumbers) {
    IndexReader* none[] = {nullptr};
    MultiReader* reader = new MultiReader(none);
    EXPECT_EQ(0, reader->maxDoc());
    EXPECT_EQ(0, reader->numDocs());
    EXPECT_EQ(nullptr, reader->directory());
    EXPECT_FALSE(reader->hasDeletions());
    EXPECT_FALSE(reader->isDeleted(0));
    std::unique_ptr<Document> doc(reader->document(0));
    EXPECT_EQ(nullptr, doc);
    VORNIX_EXPECT_ERROR(reader->deleteDocument(0), ErrorOutOfBounds, nullptr);
    Term term(u"body", u"every");
    TermDocs* docs = reader->termDocs(&term);
    EXPECT_FALSE(docs->next());
    EXPECT_FALSE(docs->skipTo(0));
    int32_t d[4];
    int32_t f[4];
    EXPECT_EQ(0, docs->read(d, f, 4));
    docs->close();
    releaseRef(docs);
    TermEnum* terms = reader->terms();
    EXPECT_FALSE(terms->next());
    EXPECT_EQ(nullptr, terms->term(false));
    terms->close();
    releaseRef(terms);
    EXPECT_EQ(0, reader->docFreq(&term));
    reader->close();
    releaseRef(reader);
}

TEST_F(SegmentsFixture, EmptySubReaderInTheMiddleIsPassedOver) {
    build({5, 4});
    IndexReader* none[] = {nullptr};
    IndexReader* subs[] = {segment(0), new MultiReader(none), segment(1), nullptr};
    MultiReader* reader = new MultiReader(subs);
    ASSERT_EQ(9, reader->maxDoc());
    // starts are 0, 5, 5, 9: document 5 is the third reader's first.
    EXPECT_EQ(0, reader->readerIndex(4));
    EXPECT_EQ(2, reader->readerIndex(5));
    EXPECT_EQ(2, reader->readerIndex(8));
    EXPECT_EQ(u"d4", idOf(reader, 4));
    EXPECT_EQ(u"d5", idOf(reader, 5));
    EXPECT_EQ(u"d8", idOf(reader, 8));

    // One bulk read never mixes two sub-readers; 0 comes only at the very end.
    Term every(u"body", u"every");
    TermDocs* docs = reader->termDocs(&every);
    int32_t d[100];
    int32_t f[100];
    EXPECT_EQ(5, docs->read(d, f, 100));
    EXPECT_EQ(0, d[0]);
    EXPECT_EQ(4, docs->read(d, f, 100));
    EXPECT_EQ(5, d[0]);
    EXPECT_EQ(8, d[3]);
    EXPECT_EQ(0, docs->read(d, f, 100));
    // A later seek reuses the sub-iterators and skips across readers.
    docs->seek(&every);
    ASSERT_TRUE(docs->skipTo(6));
    EXPECT_EQ(6, docs->doc());
    ASSERT_TRUE(docs->skipTo(2));
    EXPECT_EQ(7, docs->doc());
    EXPECT_FALSE(docs->skipTo(9));
    docs->close();
    releaseRef(docs);
    reader->close();
    releaseRef(reader);
}

TEST_F(SegmentsFixture, OneTermStepSumsTheSubReadersDocFreq) {
    build({3, 3, 3});
    IndexReader* subs[] = {segment(0), segment(1), segment(2), nullptr};
    MultiReader* reader = new MultiReader(subs);
    TermEnum* terms = reader->terms();
    std::vector<std::pair<std::u16string, int32_t>> seen;
    while (terms->next()) {
        seen.push_back({std::u16string(terms->term(false)->text()), terms->docFreq()});
    }
    terms->close();
    releaseRef(terms);
    // body: every w0 w1 w2, then the nine ids.
    ASSERT_EQ(13u, seen.size());
    EXPECT_EQ(std::make_pair(std::u16string(u"every"), 9), seen[0]);
    EXPECT_EQ(std::make_pair(std::u16string(u"w0"), 3), seen[1]);

    Term beyond(u"zz", u"zz");
    TermEnum* none = reader->terms(&beyond);
    EXPECT_EQ(nullptr, none->term(false));
    EXPECT_FALSE(none->next());
    none->close();
    releaseRef(none);
    Term w1(u"body", u"w1");
    TermEnum* from = reader->terms(&w1);
    ASSERT_NE(nullptr, from->term(false));
    EXPECT_EQ(u"w1", std::u16string(from->term(false)->text()));
    EXPECT_EQ(3, from->docFreq());
    from->close();
    releaseRef(from);
    reader->close();
    releaseRef(reader);
}

// Terms remembered during a walk (what a query expanded into terms does) are then looked up
// from the segments' caches: every document frequency and postings list must be the one a
// reader that remembered nothing gives, through nested multi-readers too.
TEST_F(SegmentsFixture, RememberedTermsGiveWhatLookupsGive) {
    build({3, 4, 2});
    auto open = [this]() {
        IndexReader* inner[] = {segment(1), segment(2), nullptr};
        IndexReader* subs[] = {segment(0), new MultiReader(inner), nullptr};
        return new MultiReader(subs);
    };
    auto postings = [](IndexReader* reader, Term* term) {
        std::vector<int32_t> docs;
        TermDocs* td = reader->termDocs(term);
        while (td->next()) {
            docs.push_back(td->doc() * 100 + td->freq());
        }
        td->close();
        releaseRef(td);
        return docs;
    };
    MultiReader* remembering = open();
    MultiReader* plain = open();
    std::vector<Term*> walked;
    TermEnum* terms = remembering->terms();
    while (terms->next()) {
        terms->rememberTerm();
        walked.push_back(terms->term());
    }
    terms->close();
    releaseRef(terms);
    ASSERT_EQ(13u, walked.size());  // every, w0, w1, w2 and nine ids
    // In reverse, so no lookup goes on from where the walk stopped.
    for (auto t = walked.rbegin(); t != walked.rend(); ++t) {
        SCOPED_TRACE(std::string((*t)->text(), (*t)->text() + (*t)->textLength()));
        EXPECT_EQ(plain->docFreq(*t), remembering->docFreq(*t));
        EXPECT_EQ(postings(plain, *t), postings(remembering, *t));
        releaseRef(*t);
    }
    for (MultiReader* reader : {remembering, plain}) {
        reader->close();
        releaseRef(reader);
    }
}

// One postings iterator sought to term after term, some in every segment, some in one or
// none, walked by next() and skipTo() in turns, with positions: each term's own documents.
TEST_F(SegmentsFixture, ReusedIteratorsFollowEachTermAcrossSegments) {
    build({3, 4, 2});
    IndexReader* subs[] = {segment(0), segment(1), segment(2), nullptr};
    MultiReader* reader = new MultiReader(subs);
    // Document d holds id "d<d>" and body "every w<d % 3>" (positions 0 and 1).
    const struct {
        const char16_t* field;
        const char16_t* text;
        std::vector<int32_t> docs;
        int32_t position;
    } steps[] = {
        {u"body", u"every", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {u"id", u"d5", {5}, 0},
        {u"body", u"w1", {1, 4, 7}, 1},
        {u"body", u"nothing", {}, 0},
        {u"id", u"d0", {0}, 0},
        {u"body", u"w2", {2, 5, 8}, 1},
        {u"body", u"every", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
    };
    TermPositions* positions = reader->termPositions();
    for (int round = 0; round < 2; ++round) {
        for (const auto& step : steps) {
            SCOPED_TRACE(::testing::Message()
                         << "round " << round << " " << std::string(step.text, step.text + 2));
            // The iterator keeps a reference to its term.
            RefGuard<Term> t(new Term(step.field, step.text));
            positions->seek(t.get());
            std::vector<int32_t> seen;
            // Round 1 skips to each expected document in turn instead.
            if (round == 0) {
                while (positions->next()) {
                    seen.push_back(positions->doc());
                    EXPECT_EQ(step.position, positions->nextPosition());
                }
            } else {
                for (int32_t doc : step.docs) {
                    ASSERT_TRUE(positions->skipTo(doc));
                    seen.push_back(positions->doc());
                }
                EXPECT_FALSE(positions->skipTo(9));
            }
            EXPECT_EQ(step.docs, seen);
        }
    }
    positions->close();
    releaseRef(positions);
    reader->close();
    releaseRef(reader);
}

// A damaged dictionary whose document frequency would carry the sum over the segments past
// 2^31-1 is error 1, through the term walk and through docFreq alike.
TEST_F(SegmentsFixture, DocFreqSumPastTheRangeIsError1) {
    build({3, 3});
    const std::u16string tis = infos.info(1)->name + u".tis";
    std::vector<uint8_t> bytes = testsupport::readFileBytes(&directory, tis);
    // After the 20-byte header: prefix 0, "every" (5 units), field, docFreq 3.
    ASSERT_GT(bytes.size(), 29u);
    ASSERT_EQ((std::vector<uint8_t>{0x00, 0x05, 'e', 'v', 'e', 'r', 'y'}),
              std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 27));
    ASSERT_EQ(0x03, bytes[28]);
    bytes.erase(bytes.begin() + 28);
    bytes.insert(bytes.begin() + 28, {0xFF, 0xFF, 0xFF, 0xFF, 0x07});  // 2^31-1
    testsupport::writeFileBytes(&directory, tis, bytes);

    IndexReader* subs[] = {segment(0), segment(1), nullptr};
    MultiReader* reader = new MultiReader(subs);
    VORNIX_EXPECT_ERROR(
        {
            TermEnum* terms = reader->terms();
            try {
                terms->next();
            } catch (...) {
                terms->close();
                releaseRef(terms);
                throw;
            }
            terms->close();
            releaseRef(terms);
        },
        ErrorIo, "term dictionary is damaged");
    Term every(u"body", u"every");
    VORNIX_EXPECT_ERROR(reader->docFreq(&every), ErrorIo, "term dictionary is damaged");
    // Positioned on the term, the enumerator fails while it is made; the term it took is
    // dropped (the sanitizer build reports a leak).
    VORNIX_EXPECT_ERROR(
        {
            TermEnum* positioned = reader->terms(&every);
            releaseRef(positioned);
        },
        ErrorIo, "term dictionary is damaged");
    reader->close();
    releaseRef(reader);
}

// The postings of a term right after its document frequency, in one multi-reader and in
// another sharing a segment with it, on the same thread: each finds its own segments' entries,
// whichever asked for the document frequency last.
TEST_F(SegmentsFixture, PostingsAfterDocFreqAreEachReadersOwn) {
    build({2, 3, 4});  // d0-d1, d2-d4, d5-d8; "w1" in d1, d4, d7 and "w2" in d2, d5, d8
    IndexReader* firstSubs[] = {segment(0), segment(1), nullptr};
    IndexReader* secondSubs[] = {segment(1), segment(2), nullptr};
    MultiReader* first = new MultiReader(firstSubs);
    MultiReader* second = new MultiReader(secondSubs);
    auto ids = [](IndexReader* reader, Term* term) {
        std::vector<std::u16string> found;
        TermDocs* docs = reader->termDocs(term);
        while (docs->next()) {
            found.push_back(idOf(reader, docs->doc()));
        }
        docs->close();
        releaseRef(docs);
        return found;
    };
    Term w1(u"body", u"w1");
    Term w2(u"body", u"w2");
    using Ids = std::vector<std::u16string>;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(2, first->docFreq(&w1));
        EXPECT_EQ((Ids{u"d1", u"d4"}), ids(first, &w1));
        EXPECT_EQ((Ids{u"d4", u"d7"}), ids(second, &w1));
        EXPECT_EQ(2, second->docFreq(&w1));
        EXPECT_EQ((Ids{u"d1", u"d4"}), ids(first, &w1));
        EXPECT_EQ((Ids{u"d4", u"d7"}), ids(second, &w1));
        // Absent from the first reader's first segment.
        EXPECT_EQ(1, first->docFreq(&w2));
        EXPECT_EQ((Ids{u"d2", u"d5", u"d8"}), ids(second, &w2));
        EXPECT_EQ((Ids{u"d2"}), ids(first, &w2));
    }
    first->close();
    releaseRef(first);
    second->close();
    releaseRef(second);
}

TEST_F(SegmentsFixture, ReplacedNormsStayReadableUntilClose) {
    build({4, 4});
    IndexReader* subs[] = {segment(0), segment(1), nullptr};
    MultiReader* reader = new MultiReader(subs);
    const uint8_t* before = reader->norms(u"body");
    const uint8_t old = before[6];
    reader->setNorm(6, u"body", static_cast<uint8_t>(3));
    // A scorer still holding the old array reads it safely.
    EXPECT_EQ(old, before[6]);
    const uint8_t* after = reader->norms(u"body");
    EXPECT_EQ(3, after[6]);
    EXPECT_EQ(before[0], after[0]);
    std::vector<uint8_t> copy(8);
    reader->norms(u"body", copy.data());
    EXPECT_EQ(3, copy[6]);
    reader->close();
    releaseRef(reader);
}

TEST_F(SegmentsFixture, DeletionThroughTheMultiReaderReachesTheSubReader) {
    build({4, 4});
    SegmentReader* second = segment(1);
    IndexReader* subs[] = {segment(0), second, nullptr};
    MultiReader* reader = new MultiReader(subs);
    EXPECT_EQ(8, reader->numDocs());
    reader->deleteDocument(5);
    EXPECT_TRUE(reader->hasDeletions());
    EXPECT_TRUE(second->isDeleted(1));
    EXPECT_EQ(7, reader->numDocs());
    reader->undeleteAll();
    EXPECT_FALSE(reader->hasDeletions());
    EXPECT_EQ(8, reader->numDocs());
    reader->close();
    releaseRef(reader);
}

TEST_F(SegmentsFixture, IteratorsKeepTheDeletionSetTheyStartedWith) {
    build({6});
    SegmentReader* reader = segment(0);
    reader->deleteDocument(2);
    Term every(u"body", u"every");
    TermDocs* docs = reader->termDocs(&every);
    ASSERT_TRUE(docs->next());
    EXPECT_EQ(0, docs->doc());
    reader->undeleteAll();
    // The iterator still reads the set it was made with, which undeleteAll left alive.
    ASSERT_TRUE(docs->next());
    EXPECT_EQ(1, docs->doc());
    ASSERT_TRUE(docs->next());
    EXPECT_EQ(3, docs->doc());
    docs->close();
    releaseRef(docs);
    EXPECT_FALSE(reader->isDeleted(2));
    reader->close();
    releaseRef(reader);
}

TEST_F(SegmentsFixture, DeletionAfterUndeleteAllWritesANewDeletionsFile) {
    build({6});
    SegmentReader* reader = segment(0);
    reader->deleteDocument(2);
    reader->commit();
    ASSERT_TRUE(directory.fileExists(infos.info(0)->name + u".del"));
    const std::vector<std::u16string> withDeletions = reader->files();
    EXPECT_NE(withDeletions.end(),
              std::find(withDeletions.begin(), withDeletions.end(), infos.info(0)->name + u".del"));
    reader->undeleteAll();
    reader->commit();
    EXPECT_FALSE(directory.fileExists(infos.info(0)->name + u".del"));
    reader->deleteDocument(2);
    reader->undeleteAll();
    // A deletion after undeleteAll cancels the removal and is written on its own.
    reader->deleteDocument(4);
    reader->close();
    releaseRef(reader);
    SegmentReader* reopened = segment(0);
    EXPECT_FALSE(reopened->isDeleted(2));
    EXPECT_TRUE(reopened->isDeleted(4));
    EXPECT_EQ(5, reopened->numDocs());
    const std::vector<std::u16string> files = reopened->files();
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), infos.info(0)->name + u".del"));
    reopened->close();
    releaseRef(reopened);
}

TEST_F(SegmentsFixture, OpenChoosesTheReaderBySegmentCount) {
    build({2, 3});
    IndexReader* reader = IndexReader::open(&directory);
    EXPECT_NE(nullptr, dynamic_cast<MultiReader*>(reader));
    EXPECT_EQ(5, reader->maxDoc());
    reader->close();
    releaseRef(reader);

    store::RAMDirectory single;
    testsupport::buildIndex(&single, numberedDocs(3), {3}, false);
    reader = IndexReader::open(&single);
    EXPECT_NE(nullptr, dynamic_cast<SegmentReader*>(reader));
    reader->close();
    releaseRef(reader);

    store::RAMDirectory empty;
    SegmentInfos none;
    none.write(&empty);
    reader = IndexReader::open(&empty);
    EXPECT_NE(nullptr, dynamic_cast<MultiReader*>(reader));
    EXPECT_EQ(0, reader->maxDoc());
    reader->close();
    releaseRef(reader);
}

}  // namespace
}  // namespace index
}  // namespace vornix
