// Search handles: index searchers on a path and on a reader, hit lists paged past their
// first fetch, sorted searches and the documents of hits.
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

#include "support/ExpectError.h"
#include "support/ScratchFolder.h"
#include "vornix/vornix.h"

namespace {

// Writes indexes whose contents follow from the document number, so that counts, orders and ranks
// of hits can be worked out by hand, and then searches them. A searcher opens a folder itself or
// works on a reader it is given, and in the latter case closing it leaves the reader open. A
// search returns a hit list that fetches further hits and documents on demand, so its searcher has
// to stay open while the list is read. A multi-searcher puts several searchers behind one
// numbering and is searched in the same way.
HxString number(int32_t i) {
    return hxFromUtf8(std::to_string(i));
}

// An index of `count` documents: id and num hold the document's number i, contents holds
// "common", "even" or "odd", and "first" for i below 3.
void writeIndex(const HxString& folder, int32_t count) {
    HxIndexWriter writer(folder, HxWhitespaceAnalyzer(), true);
    writer.setMaxBufferedDocs(100);
    for (int32_t i = 0; i < count; ++i) {
        HxDocument doc;
        HxString text = i % 2 == 0 ? u"common even" : u"common odd";
        if (i < 3) {
            // A third word makes the field longer, and a longer field scores lower for a word it
            // shares with others. Several expected orders below rest on this.
            text += u" first";
        }
        doc.add(new HxField(u"id", number(i), HxField::StoreYes | HxField::IndexUntokenized));
        // Sorting and searching need only the indexed term. Since the value is not stored, a
        // document loaded from a hit has an empty num.
        doc.add(new HxField(u"num", number(i), HxField::StoreNo | HxField::IndexUntokenized));
        doc.add(new HxField(u"parity", i % 2 == 0 ? u"even" : u"odd",
                            HxField::StoreNo | HxField::IndexUntokenized));
        doc.add(new HxField(u"contents", text, HxField::StoreNo | HxField::IndexTokenized));
        writer.addDocument(doc, writer.getAnalyzer());
    }
    writer.close();
}

class HxSearchTest : public ::testing::Test {
  protected:
    // Large enough to need more than the first fetch of hits, and even, so that both parities have
    // 125 documents.
    static constexpr int32_t DocCount = 250;

    void SetUp() override {
        folder = scratch.widePath() + u"/index";
        writeIndex(folder, DocCount);
    }

    HxTermQuery contents(const HxString& text) { return HxTermQuery(HxTerm(u"contents", text)); }

    vornix::testsupport::ScratchFolder scratch;
    HxString folder;
};

TEST_F(HxSearchTest, HitsPageBeyondTheFirstFetchWithScaledScores) {
    HxIndexSearcher searcher(folder);
    EXPECT_EQ(searcher.maxDoc(), DocCount);
    // The query is a temporary: the hit list keeps it for the fetches that follow.
    HxHits hits = searcher.search(contents(u"even"));
    ASSERT_EQ(hits.length(), DocCount / 2);
    // Collects distinct numbers: a hit repeated or skipped at the border between two fetches would
    // leave the set smaller than 125.
    std::set<int32_t> seen;
    for (int32_t n = 0; n < hits.length(); ++n) {
        const int32_t id = hits.id(n);
        EXPECT_EQ(id % 2, 0) << n;
        seen.insert(id);
        EXPECT_GT(hits.score(n), 0.0);
        EXPECT_LE(hits.score(n), 1.0);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(DocCount / 2));
    // Valid hit numbers run from 0 to 124, so the length itself is the first one refused.
    VORNIX_EXPECT_ERROR(hits.id(hits.length()), ErrorOutOfBounds, "Not a valid hit number: 125");
    VORNIX_EXPECT_ERROR(hits.score(-1), ErrorOutOfBounds, "Not a valid hit number: -1");
    VORNIX_EXPECT_ERROR(hits.document(125), ErrorOutOfBounds, nullptr);

    HxHits all = searcher.search(contents(u"common"));
    EXPECT_EQ(all.length(), DocCount);
    // The three longer documents score lowest; equal scores come in document order, also
    // after the second fetch.
    EXPECT_EQ(all.id(0), 3);
    // Documents 3 to 249 have two words and equal scores, so they fill positions 0 to 246 in
    // order. Documents 0, 1 and 2 take the last three places.
    EXPECT_EQ(all.id(DocCount - 4), DocCount - 1);
    EXPECT_EQ(all.id(DocCount - 1), 2);
    EXPECT_EQ(searcher.search(contents(u"absent")).length(), 0);
    searcher.close();
}

TEST_F(HxSearchTest, HitDocumentsAreCachedAndOutliveTheirEviction) {
    HxIndexSearcher searcher(folder);
    HxTermQuery query = contents(u"common");
    // Held by pointer so that the list can be destroyed before the end of the test, while the
    // document taken from it is still in use.
    std::unique_ptr<HxHits> hits(new HxHits(searcher.search(query)));
    HxDocument first = hits->document(0);
    EXPECT_EQ(first.get(u"id"), u"3");
    // Asking for the same hit again is served from the cache: both handles have the same core
    // document.
    EXPECT_EQ(hits->document(0).coreDocument(), first.coreDocument());
    // Loading 200 other documents evicts the first from the cache; the handle stays valid.
    for (int32_t n = 1; n <= 200; ++n) {
        EXPECT_EQ(hits->document(n).get(u"id"), number(hits->id(n)));
    }
    // The hit was loaded again into a new object. Because the first handle still holds the old
    // one, its address cannot have been reused, which makes this comparison reliable.
    EXPECT_NE(hits->document(0).coreDocument(), first.coreDocument());
    hits.reset();
    EXPECT_EQ(first.get(u"id"), u"3");
    EXPECT_EQ(first.get(u"num"), u"");
    searcher.close();
}

TEST_F(HxSearchTest, SortedSearchesOrderByFieldValues) {
    HxIndexSearcher searcher(folder);
    HxTermQuery query = contents(u"common");
    // The values are ordered as numbers. As text, "99" would come before "249" in descending order
    // and the loop below would fail.
    HxHits descending = searcher.search(query, HxSort(u"num", true));
    ASSERT_EQ(descending.length(), DocCount);
    for (int32_t n = 0; n < DocCount; ++n) {
        ASSERT_EQ(descending.id(n), DocCount - 1 - n) << n;
    }
    // Odd documents first, by number descending within each parity.
    HxSort byParity;
    byParity.setSort(HxStringList{u"parity", u"num"}, {true, true});
    HxHits mixed = searcher.search(query, byParity);
    // Both keys are descending, and "odd" is greater than "even". Positions 0 to 124 therefore
    // hold 249 down to 1, and positions 125 to 249 hold 248 down to 0.
    EXPECT_EQ(mixed.id(0), DocCount - 1);
    EXPECT_EQ(mixed.id(DocCount / 2 - 1), 1);
    EXPECT_EQ(mixed.id(DocCount / 2), DocCount - 2);
    EXPECT_EQ(mixed.id(DocCount - 1), 0);
    // By relevance: the short documents holding "first" score higher.
    HxBooleanQuery either;
    either.add(new HxTermQuery(HxTerm(u"contents", u"first")), true, false, false);
    either.add(new HxTermQuery(HxTerm(u"contents", u"odd")), true, false, false);
    HxHits relevant = searcher.search(either, HxSort());
    // Document 1 alone matches both clauses and so leads. Scores are scaled to a best value of
    // 1.0.
    EXPECT_EQ(relevant.id(0), 1);
    EXPECT_DOUBLE_EQ(relevant.score(0), 1.0);
    // The 125 odd documents include number 1, so the word "first" adds only 0 and 2: 125 + 2 =
    // 127.
    EXPECT_EQ(relevant.length(), DocCount / 2 + 2);
    searcher.close();
}

TEST_F(HxSearchTest, SearcherOnAReaderLeavesItOpenAfterClose) {
    HxIndexReader reader = HxIndexReader::open(folder);
    {
        HxIndexSearcher searcher(reader);
        EXPECT_EQ(searcher.getReader().coreReader(), reader.coreReader());
        HxDocument doc;
        ASSERT_TRUE(searcher.doc(7, doc));
        EXPECT_EQ(doc.get(u"id"), u"7");
        EXPECT_EQ(searcher.search(contents(u"odd")).length(), DocCount / 2);
        searcher.close();
    }
    // The searcher is closed and gone by now; reading through the reader shows that neither step
    // closed it.
    EXPECT_EQ(reader.maxDoc(), DocCount);
    HxDocument doc;
    ASSERT_TRUE(reader.document(3, doc));
    EXPECT_EQ(doc.get(u"id"), u"3");
    // A deleted document cannot be read through a searcher.
    reader.deleteDocument(4);
    HxIndexSearcher again(reader);
    HxDocument deleted;
    VORNIX_EXPECT_ERROR(again.doc(4, deleted), ErrorInvalidState,
                        "attempt to access a deleted document");
    // Deleted documents no longer count as hits: 125 even ones less number 4.
    EXPECT_EQ(again.search(contents(u"even")).length(), DocCount / 2 - 1);
    reader.close();
}

TEST_F(HxSearchTest, SearcherCopiesShareTheCoreSearcherAndItsReader) {
    auto* searcher = new HxIndexSearcher(folder);
    HxIndexSearcher copy(*searcher);
    EXPECT_EQ(copy.coreSearchable(), searcher->coreSearchable());
    EXPECT_EQ(copy.getReader().coreReader(), searcher->getReader().coreReader());
    // Deleted without being closed first. The copy has to keep the core searcher and its reader
    // working.
    delete searcher;
    EXPECT_EQ(copy.search(contents(u"first")).length(), 3);
    copy.close();
    // Closing through the copy closes the shared searcher, and using it afterwards is an error.
    VORNIX_EXPECT_ERROR(copy.maxDoc(), ErrorIllegalState, nullptr);
}

TEST(HxMultiSearcherTest, NumbersDocumentsEndToEndAndSearchesEveryIndex) {
    vornix::testsupport::ScratchFolder scratch;
    const HxString first = scratch.widePath() + u"/first";
    const HxString second = scratch.widePath() + u"/second";
    writeIndex(first, 10);
    writeIndex(second, 5);
    auto* a = new HxIndexSearcher(first);
    // The reader handle is a temporary, but the searcher keeps the reader. Since it was opened
    // outside the searcher, the test has to close it itself at the end.
    HxIndexSearcher b(HxIndexReader::open(second));
    HxMultiSearcher multi({a, &b});
    // The multi-searcher keeps its own copies of the sub-searcher handles.
    delete a;
    EXPECT_EQ(multi.maxDoc(), 15);
    // The first index takes numbers 0 to 9 and the second 10 to 14. Number 12 is thus in
    // sub-searcher 1, as its document 12 - 10 = 2, while 9 is the last number of the first index.
    EXPECT_EQ(multi.subSearcher(12), 1);
    EXPECT_EQ(multi.searcherIndex(12), 1);
    EXPECT_EQ(multi.subDoc(12), 2);
    EXPECT_EQ(multi.subSearcher(9), 0);
    EXPECT_EQ(multi.subDoc(9), 9);
    HxDocument doc;
    ASSERT_TRUE(multi.doc(12, doc));
    EXPECT_EQ(doc.get(u"id"), u"2");

    HxHits hits = multi.search(HxTermQuery(HxTerm(u"contents", u"first")));
    // Documents 0, 1 and 2 of each index hold the word, 3 + 3 hits, and those of the second index
    // are reported with 10 added.
    ASSERT_EQ(hits.length(), 6);
    std::set<int32_t> ids;
    for (int32_t n = 0; n < hits.length(); ++n) {
        ids.insert(hits.id(n));
        EXPECT_LE(hits.score(n), 1.0);
    }
    EXPECT_EQ(ids, (std::set<int32_t>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(hits.document(5).get(u"id"), u"2");

    HxHits sorted = multi.search(HxTermQuery(HxTerm(u"contents", u"odd")), HxSort(u"num", true));
    // Five odd documents in the first index and two in the second. Sorted by num in descending
    // order the global numbers are 9, 7, 5, 3, 13, 1, 11.
    ASSERT_EQ(sorted.length(), 7);
    EXPECT_EQ(sorted.id(0), 9);
    EXPECT_EQ(sorted.id(1), 7);
    // Both 3s (global 3 and 13), then both 1s: equal values in document order.
    EXPECT_EQ(sorted.id(3), 3);
    EXPECT_EQ(sorted.id(4), 13);
    EXPECT_EQ(sorted.id(6), 11);
    multi.close();
    // The sub-searcher on a reader handle leaves that reader open.
    EXPECT_EQ(b.maxDoc(), 5);
    b.getReader().close();
}

TEST(HxMultiSearcherTest, RefusesAMissingSearchable) {
    // A default-constructed handle has no core searcher and is refused with the same error as a
    // null pointer in the list.
    HxSearcher none;
    VORNIX_EXPECT_ERROR(HxMultiSearcher({&none}), ErrorNullArgument, "searchable cannot be null");
    VORNIX_EXPECT_ERROR(HxMultiSearcher({nullptr}), ErrorNullArgument, "searchable cannot be null");
    // An empty list is allowed, unlike a missing entry in one: it acts as a searcher over no
    // documents.
    HxMultiSearcher empty({});
    EXPECT_EQ(empty.maxDoc(), 0);
    EXPECT_EQ(empty.search(HxTermQuery(HxTerm(u"f", u"x"))).length(), 0);
}

TEST(HxSearcherTest, MissingIndexAndMissingSearcherFail) {
    vornix::testsupport::ScratchFolder scratch;
    VORNIX_EXPECT_ERROR(HxIndexSearcher(scratch.widePath() + u"/none"), ErrorIo, nullptr);
    const HxString emptyPath;
    VORNIX_EXPECT_ERROR(HxIndexSearcher{emptyPath}, ErrorIo, nullptr);
    HxSearcher none;
    EXPECT_EQ(none.coreSearchable(), nullptr);
    HxTermQuery query(HxTerm(u"f", u"x"));
    VORNIX_EXPECT_ERROR(none.search(query), ErrorNullArgument, "searcher cannot be null");
    VORNIX_EXPECT_ERROR(none.search(query, HxSort()), ErrorNullArgument, "searcher cannot be null");
}

}  // namespace
