// The multi-searcher: document numbering over sub-searchers, merged top-n and sorted results
// against one index holding the same documents, collection, documents, explanations, resolve
// and close.
#include "vornix/search/MultiSearcher.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "support/SortIndex.h"
#include "support/TestSeed.h"
#include "vornix/document/Document.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeFilter.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::FieldValues;
using testsupport::newTermQuery;
using testsupport::SortIndex;
using testsupport::takeText;
using testsupport::u16;

// Document d: "id" = "d<d>", a string "s" (sometimes none), an integer "n", and body words
// "tt" that always hold "all".
std::vector<FieldValues> randomDocs(std::mt19937& random, int32_t count) {
    std::vector<FieldValues> docs;
    for (int32_t d = 0; d < count; ++d) {
        // "n" runs from -4 to 4. The remainder is made signed before 4 is subtracted, because an
        // unsigned 1 - 4 would wrap around and not give -3.
        FieldValues doc{{u"id", u16("d" + std::to_string(d))},
                        {u"n", u16(std::to_string(static_cast<int32_t>(random() % 9) - 4))}};
        // About one document in four gets no "s", so sorting and filtering on that field also meet
        // documents without a value. The others hold one letter from "a" to "e".
        if (random() % 4 != 0) {
            doc[u"s"] = std::u16string(1, static_cast<char16_t>(u'a' + random() % 5));
        }
        std::u16string body = u"all";
        // Adds zero to two words from "a" to "c", possibly the same one twice. The count is drawn
        // once, before the loop, so the draws for the letters do not change it.
        for (uint32_t i = 0, words = random() % 3; i < words; ++i) {
            body += u" ";
            body.push_back(static_cast<char16_t>(u'a' + random() % 3));
        }
        doc[u"tt"] = body;
        docs.push_back(doc);
    }
    return docs;
}

// One index of all documents, and the same documents split into sub-indexes of the given
// sizes, each with its index searcher, under one multi-searcher.
class Split {
  public:
    Split(const std::vector<FieldValues>& docs, const std::vector<int32_t>& sizes)
        : whole(docs), wholeSearcher(whole.reader) {
        size_t first = 0;
        // The sizes must add up to the number of documents. A larger sum would run past the end of
        // docs, and a smaller one would leave documents that only the whole index holds.
        for (int32_t size : sizes) {
            // Takes the half-open range from first to first + size. Sizes 3, 0, 4 give 0 to 3, an
            // empty part at 3, and 3 to 7, so the parts in order keep the numbering of the whole
            // index.
            std::vector<FieldValues> part(docs.begin() + static_cast<std::ptrdiff_t>(first),
                                          docs.begin() + static_cast<std::ptrdiff_t>(first + size));
            // Indexes and searchers are held by pointer, so a growing vector does not move an
            // object that another one refers to.
            parts.emplace_back(new SortIndex(part));
            searchers.emplace_back(new IndexSearcher(parts.back()->reader));
            first += static_cast<size_t>(size);
        }
        std::vector<Searchable*> list;
        for (auto& searcher : searchers) {
            list.push_back(searcher.get());
        }
        // The multi-searcher is given no length, so a null pointer must end the list, even when
        // there are no searchers in it.
        list.push_back(nullptr);
        multi.reset(new MultiSearcher(list.data()));
    }

    // The order of these members matters. The whole index is built before the searcher that takes
    // its reader, and destruction runs backwards: the multi-searcher goes first, then the index
    // searchers, then the indexes they read.
    SortIndex whole;
    IndexSearcher wholeSearcher;
    std::vector<std::unique_ptr<SortIndex>> parts;
    std::vector<std::unique_ptr<IndexSearcher>> searchers;
    std::unique_ptr<MultiSearcher> multi;
};

// Lists the returned hits in rank order. It stops at topHitCount, since matchCount may be larger
// than the array when a limit applied.
std::vector<int32_t> docsOf(const TopDocs* result) {
    std::vector<int32_t> docs;
    for (int32_t i = 0; i < result->topHitCount; ++i) {
        docs.push_back(result->topHits[i].doc);
    }
    return docs;
}

TEST(MultiSearcherNumbering, StartsSubSearchersAndSubDocuments) {
    const testsupport::TestSeed seed(1u);
    std::mt19937 random(seed.value);
    Split split(randomDocs(random, 7), {3, 0, 4});
    MultiSearcher& multi = *split.multi;
    EXPECT_EQ(7, multi.maxDoc());
    ASSERT_EQ(3, multi.getSearchableCount());
    // There is one more start than there are sub-searchers. The last entry, 7, is the total, and
    // the empty second sub-searcher shares start 3 with the third.
    EXPECT_EQ((std::vector<int32_t>{0, 3, 3, 7}),
              std::vector<int32_t>(multi.getStarts(), multi.getStarts() + 4));
    // Document 3 belongs to sub-searcher 2, not to the empty one that also starts at 3.
    const int32_t expectedSub[] = {0, 0, 0, 2, 2, 2, 2};
    for (int32_t n = 0; n < 7; ++n) {
        EXPECT_EQ(expectedSub[n], multi.subSearcher(n)) << n;
        // The sub-document is the number less the start of its sub-searcher: 5 becomes 5 - 3 = 2.
        EXPECT_EQ(n < 3 ? n : n - 3, multi.subDoc(n)) << n;
    }
    // Runs past both ends on purpose: the two lookups must also agree on numbers that belong to no
    // document.
    for (int32_t n = -2; n < 12; ++n) {
        EXPECT_EQ(multi.subSearcher(n), multi.searcherIndex(n)) << n;
    }
    // Numbers at or beyond the total are not refused; they fall to the last sub-searcher.
    EXPECT_EQ(2, multi.subSearcher(7));
    EXPECT_EQ(2, multi.subSearcher(100));
    // Stored documents by global number.
    for (int32_t n = 0; n < 7; ++n) {
        // The parts were cut in order, so the stored id reveals the global number: global 3 is
        // document 0 of the third part and must still read "d3".
        RefGuard<document::Document> doc(multi.doc(n));
        ASSERT_NE(nullptr, doc.get());
        EXPECT_EQ(u16("d" + std::to_string(n)), std::u16string(doc->get(u"id"))) << n;
    }
}

TEST(MultiSearcherNumbering, SeveralEmptySubSearchersInARow) {
    const testsupport::TestSeed seed(2u);
    std::mt19937 random(seed.value);
    Split split(randomDocs(random, 5), {0, 2, 0, 0, 3, 0});
    MultiSearcher& multi = *split.multi;
    EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 2, 2, 5, 5}),
              std::vector<int32_t>(multi.getStarts(), multi.getStarts() + 7));
    // Where several sub-searchers share a start, the last of them owns the document: start 0 is
    // shared by 0 and 1, start 2 by 2, 3 and 4.
    const int32_t expectedSub[] = {1, 1, 4, 4, 4};
    for (int32_t n = 0; n < 5; ++n) {
        EXPECT_EQ(expectedSub[n], multi.subSearcher(n)) << n;
    }
    // The total, 5, is also the start of the empty last sub-searcher, so the lookup gives 5 and
    // not the last one that holds documents.
    EXPECT_EQ(5, multi.subSearcher(5));
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"all"));
    RefGuard<TopDocs> top(multi.searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(5, top->matchCount);
}

TEST(MultiSearcherSearch, TopHitsMergeTheSubResultsAndCountEveryMatch) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    const std::vector<FieldValues> docs = randomDocs(random, 45);
    Split split(docs, {10, 0, 20, 15});
    // "all" is in every document and "q" in none, so the merge is tried with every sub-searcher
    // contributing and with no hits at all.
    for (const char16_t* word : {u"all", u"a", u"c", u"q"}) {
        RefGuard<TermQuery> query(newTermQuery(u"tt", word));
        // What each sub-searcher finds on its own, in global numbers.
        std::vector<ScoredDoc> everything;
        int32_t matches = 0;
        for (size_t i = 0; i < split.searchers.size(); ++i) {
            // The limit of 100 is above the largest part, 20 documents, so no hit is cut off and
            // the list built here is complete.
            RefGuard<TopDocs> own(split.searchers[i]->searchTop(query.get(), nullptr, 100));
            matches += own->matchCount;
            for (int32_t j = 0; j < own->topHitCount; ++j) {
                // Adding the start turns a local number into a global one: the parts start at 0,
                // 10, 10 and 30, so document 4 of the last part is 34.
                everything.push_back(
                    {own->topHits[j].doc + split.multi->getStarts()[i], own->topHits[j].score});
            }
        }
        // The expected order is by falling score, then by rising global number. The scores are
        // those each sub-searcher gives by itself, so the merge must pass them on unchanged.
        std::stable_sort(everything.begin(), everything.end(),
                         [](const ScoredDoc& a, const ScoredDoc& b) {
                             return a.score > b.score || (a.score == b.score && a.doc < b.doc);
                         });
        for (int32_t n : {0, 1, 4, 100}) {
            SCOPED_TRACE("n " + std::to_string(n));
            RefGuard<TopDocs> merged(split.multi->searchTop(query.get(), nullptr, n));
            // The count is the sum over the sub-searchers whatever the limit, even for n = 0.
            EXPECT_EQ(matches, merged->matchCount);
            ASSERT_EQ(std::min<int32_t>(n, static_cast<int32_t>(everything.size())),
                      merged->topHitCount);
            for (int32_t i = 0; i < merged->topHitCount; ++i) {
                EXPECT_EQ(everything[static_cast<size_t>(i)].doc, merged->topHits[i].doc) << i;
                EXPECT_EQ(everything[static_cast<size_t>(i)].score, merged->topHits[i].score) << i;
            }
        }
    }
}

TEST(MultiSearcherSearch, EqualBestScoresGoToTheLowerStart) {
    // Every document scores the same in both halves.
    std::vector<FieldValues> docs(6, FieldValues{{u"tt", u"all"}, {u"n", u"1"}});
    Split split(docs, {3, 3});
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"all"));
    // Documents 0 and 3 are the best of their halves with equal scores. With room for one hit, the
    // merge has to prefer the lower global number.
    RefGuard<TopDocs> one(split.multi->searchTop(query.get(), nullptr, 1));
    ASSERT_EQ(1, one->topHitCount);
    EXPECT_EQ(0, one->topHits[0].doc);
    EXPECT_EQ(6, one->matchCount);
}

// Field criteria whose order does not depend on scores, so a split index sorts as one.
std::vector<std::vector<SortField*>> fieldSorts() {
    // The lists lack the closing null that Sort needs; the test that uses them appends it.
    return {
        {new SortField(u"s", SortField::ByString, false)},
        {new SortField(u"s", SortField::ByString, true), SortField::documentField()},
        {new SortField(u"n", SortField::Automatic, false)},
        {new SortField(u"n", SortField::ByInt, true),
         new SortField(u"s", SortField::ByString, false)},
        {new SortField(u"n", SortField::ByFloat, false),
         new SortField(nullptr, SortField::ByDocument, true)},
        {SortField::documentField()},
        {new SortField(nullptr, SortField::ByDocument, true)},
    };
}

TEST(MultiSearcherSearch, SortedResultsEqualOneIndexHoldingTheSameDocuments) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    const std::vector<FieldValues> docs = randomDocs(random, 60);
    // The first sub-index matches nothing: the criteria come from the next one.
    Split split(docs, {0, 14, 1, 25, 20});
    // The lower bound is included and the upper is not, so "b" and "c" pass. Documents without "s"
    // do not.
    RangeFilter filter(u"s", u"b", u"d", true, false);
    // Taken by reference, because the closing null is added to the list itself and Sort reads it
    // from there.
    for (std::vector<SortField*>& criteria : fieldSorts()) {
        criteria.push_back(nullptr);
        Sort sort(criteria.data());
        const std::u16string sortText = takeText(sort.toString());
        SCOPED_TRACE(std::string(sortText.begin(), sortText.end()));
        for (const char16_t* word : {u"all", u"b"}) {
            RefGuard<TermQuery> query(newTermQuery(u"tt", word));
            for (Filter* f : {static_cast<Filter*>(nullptr), static_cast<Filter*>(&filter)}) {
                // A limit of 1, one in the middle, and one above the 60 documents, so results are
                // compared both cut and complete.
                for (int32_t n : {1, 6, 100}) {
                    SCOPED_TRACE("n " + std::to_string(n) + (f != nullptr ? " filtered" : ""));
                    RefGuard<TopFieldDocs> single(
                        split.wholeSearcher.searchSorted(query.get(), f, n, &sort));
                    RefGuard<TopFieldDocs> merged(
                        split.multi->searchSorted(query.get(), f, n, &sort));
                    EXPECT_EQ(single->matchCount, merged->matchCount);
                    // "s" has five letters or no value and "n" nine values, so 60 documents are
                    // bound to tie. The lists agree only if the merge settles ties as the single
                    // index does.
                    EXPECT_EQ(docsOf(single.get()), docsOf(merged.get()));
                    ASSERT_NE(nullptr, merged->sortFields);
                    // Both lists of sort fields end with null. The types must match too, so a
                    // criterion given as Automatic has to be reported alike by the merged search
                    // and the single one.
                    for (int32_t i = 0; single->sortFields[i] != nullptr; ++i) {
                        ASSERT_NE(nullptr, merged->sortFields[i]);
                        EXPECT_EQ(single->sortFields[i]->getType(),
                                  merged->sortFields[i]->getType());
                    }
                    for (int32_t i = 0; i < merged->topHitCount; ++i) {
                        // A hit stands in both arrays at the same index. Both entries must carry
                        // the global number, so renumbering only one of them would fail here.
                        EXPECT_EQ(merged->topHits[i].doc, merged->sortedDocs[i]->doc);
                    }
                }
            }
        }
    }
}

TEST(MultiSearcherSearch, FilteredSortedResultsMatchAScanOfTheDocuments) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    const std::vector<FieldValues> docs = randomDocs(random, 50);
    Split split(docs, {17, 0, 33});
    RangeFilter filter(u"s", u"b", u"d", true, false);
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"b"));
    // Allowed and matching, by index order; and by n descending, then index order.
    std::vector<int32_t> byDoc;
    // Works out the expected hits from the field values alone, without any searcher, so an error
    // common to the single and the split index would show.
    for (int32_t d = 0; d < 50; ++d) {
        const FieldValues& doc = docs[static_cast<size_t>(d)];
        auto s = doc.find(u"s");
        // Repeats the filter's range by hand: "b" is included, "d" is not, and a document without
        // "s" is not allowed.
        const bool allowed = s != doc.end() && s->second >= u"b" && s->second < u"d";
        // The added space lets a word at the end be found as " b ". None is needed in front, since
        // each body starts with "all": "all b" becomes "all b ", which contains it.
        const bool matches = (doc.at(u"tt") + u" ").find(u" b ") != std::u16string::npos;
        if (allowed && matches) {
            byDoc.push_back(d);
        }
    }
    std::vector<int32_t> byN = byDoc;
    // Starting from index order, the stable sort keeps documents with equal "n" in that order,
    // which is the tie rule expected of the searchers.
    std::stable_sort(byN.begin(), byN.end(), [&](int32_t a, int32_t b) {
        // The values are compared as numbers, because text order would put "-4" after "-1". The
        // characters are copied to a narrow string since stoi takes no UTF-16 text.
        return std::stoi(std::string(docs[static_cast<size_t>(a)].at(u"n").begin(),
                                     docs[static_cast<size_t>(a)].at(u"n").end())) >
               std::stoi(std::string(docs[static_cast<size_t>(b)].at(u"n").begin(),
                                     docs[static_cast<size_t>(b)].at(u"n").end()));
    });
    Sort indexOrder(SortField::documentField());
    Sort nDescending(u"n", true);
    // The single index and the multi-searcher go through the same interface and must both give the
    // scanned result.
    for (Searchable* searcher : {static_cast<Searchable*>(&split.wholeSearcher),
                                 static_cast<Searchable*>(split.multi.get())}) {
        RefGuard<TopFieldDocs> first(
            searcher->searchSorted(query.get(), &filter, 100, &indexOrder));
        // The limit of 100 exceeds the 50 documents, so the hits are complete and the count equals
        // their number.
        EXPECT_EQ(static_cast<int32_t>(byDoc.size()), first->matchCount);
        EXPECT_EQ(byDoc, docsOf(first.get()));
        RefGuard<TopFieldDocs> second(
            searcher->searchSorted(query.get(), &filter, 100, &nDescending));
        EXPECT_EQ(byN, docsOf(second.get()));
    }
}

TEST(MultiSearcherSearch, SortedSearchWithoutSubSearchersIsEmpty) {
    // A list of nothing but its closing null is valid and makes a multi-searcher over no
    // documents.
    Searchable* none[] = {nullptr};
    MultiSearcher multi(none);
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"all"));
    RefGuard<TopFieldDocs> sorted(
        multi.searchSorted(query.get(), nullptr, 5, Sort::relevanceSort()));
    // Without sub-searchers there are no sub-results to merge, yet the search must still return a
    // result object, with both counts zero.
    EXPECT_EQ(0, sorted->matchCount);
    EXPECT_EQ(0, sorted->topHitCount);
    RefGuard<TopDocs> top(multi.searchTop(query.get(), nullptr, 5));
    EXPECT_EQ(0, top->topHitCount);
    EXPECT_EQ(0, multi.maxDoc());
}

// Records what it is given.
class Recorder : public HitCollector {
  public:
    void collect(int32_t doc, double score) override { hits.emplace_back(doc, score); }
    std::vector<std::pair<int32_t, double>> hits;
};

TEST(MultiSearcherSearch, CollectionReportsGlobalNumbersSubSearcherBySubSearcher) {
    std::vector<FieldValues> docs(10, FieldValues{{u"tt", u"all"}});
    // Document 7 is document 2 of the second half, so the collector must be told 5 + 2 = 7.
    docs[7][u"tt"] = u"all x";
    docs[1][u"tt"] = u"x all";
    Split split(docs, {5, 5});
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"x"));
    Recorder recorder;
    split.multi->searchCollect(query.get(), nullptr, &recorder);
    ASSERT_EQ(2u, recorder.hits.size());
    // The recorder keeps arrival order, so this also shows that the first sub-searcher reports
    // before the second.
    EXPECT_EQ(1, recorder.hits[0].first);
    EXPECT_EQ(7, recorder.hits[1].first);
    // With a filter that leaves only the second.
    RangeFilter filter(u"tt", u"all", u"all", true, true);
    Recorder filtered;
    RefGuard<TermQuery> all(newTermQuery(u"tt", u"all"));
    split.multi->searchCollect(all.get(), &filter, &filtered);
    // Every document holds "all", and a range from "all" to "all" with both ends included lets
    // them all through. The last number, 9, is the second half's document 4 plus its start 5, so
    // filtered hits are renumbered too.
    EXPECT_EQ(10u, filtered.hits.size());
    EXPECT_EQ(9, filtered.hits.back().first);
}

TEST(MultiSearcherStatistics, DocFreqSumsAndExplanationsUseTheSubDocument) {
    std::vector<FieldValues> docs(8, FieldValues{{u"tt", u"all"}});
    docs[6][u"tt"] = u"all y";
    docs[2][u"tt"] = u"y";
    Split split(docs, {5, 3});
    RefGuard<index::Term> y(new index::Term(u"tt", u"y"));
    // Each half has one document with "y", 2 and 6, and the frequencies add up to 2.
    EXPECT_EQ(2, split.multi->docFreq(y.get()));
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"y"));
    Explanation mine;
    // Global document 6 lies in the second half, which starts at 5, so the call must reach that
    // searcher as document 1. The text is compared with what it says when asked directly.
    split.multi->explain(query.get(), 6, &mine);
    Explanation own;
    split.searchers[1]->explain(query.get(), 1, &own);
    EXPECT_EQ(takeText(own.toText()), takeText(mine.toText()));
    // The explanation names the document by its number in the sub-index, 1, and not by the global
    // 6.
    EXPECT_NE(std::u16string::npos, takeText(mine.toText()).find(u" in 1)"));
}

TEST(MultiSearcherStatistics, ResolveCombinesOnlyQueriesThatCanBeCombined) {
    std::vector<FieldValues> docs(4, FieldValues{{u"tt", u"ab ac"}});
    docs[3][u"tt"] = u"ad";
    Split split(docs, {2, 2});
    RefGuard<TermQuery> term(newTermQuery(u"tt", u"ab"));
    // resolve brings the sub-searchers' results together through combine, which a term query does
    // not provide, so even a query that needs no rewriting is refused.
    VORNIX_EXPECT_ERROR(split.multi->resolve(term.get()), ErrorUnsupportedOperation,
                        "UnsupportedOperationException: Query::combine");
    RefGuard<index::Term> prefix(new index::Term(u"tt", u"a"));
    RefGuard<PrefixQuery> query(new PrefixQuery(prefix.get()));
    // The prefix "a" stands for different terms in each half: "ab" and "ac" in the first, and "ad"
    // as well in the second. The combined query has to cover them all.
    RefGuard<Query> combined(split.multi->resolve(query.get()));
    ASSERT_NE(nullptr, combined.get());
    EXPECT_NE(static_cast<Query*>(query.get()), combined.get());
    // Document 3 holds only "ad", a term the first half lacks. A count of 4 on the whole index
    // shows that no half's terms were lost.
    RefGuard<TopDocs> top(split.wholeSearcher.searchTop(combined.get(), nullptr, 10));
    EXPECT_EQ(4, top->matchCount);
}

TEST(MultiSearcherLifecycle, CloseClosesTheSubSearchersButLeavesTheirReadersOpen) {
    std::vector<FieldValues> docs(4, FieldValues{{u"tt", u"all"}});
    Split split(docs, {1, 3});
    split.multi->close();
    // Closing clears the entries of the multi-searcher's list, but the searcher objects themselves
    // belong to Split and live on.
    EXPECT_EQ(nullptr, split.multi->getSearchables()[0]);
    EXPECT_EQ(nullptr, split.multi->getSearchables()[1]);
    // The index searchers borrowed their readers: still usable.
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"all"));
    RefGuard<TopDocs> top(split.searchers[1]->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(3, top->matchCount);
    // With its entries cleared, the multi-searcher itself refuses to search, although the index
    // searcher still answers.
    VORNIX_EXPECT_ERROR(split.multi->searchTop(query.get(), nullptr, 1), ErrorIllegalState,
                        nullptr);
}

TEST(MultiSearcherLifecycle, NestedMultiSearchersNumberThroughout) {
    const testsupport::TestSeed seed(3u);
    std::mt19937 random(seed.value);
    std::vector<FieldValues> docs = randomDocs(random, 9);
    Split split(docs, {2, 3, 4});
    // The nested searcher covers the parts of 3 and 4 documents and so counts as one sub-searcher
    // with 7, numbered from 0 within itself.
    Searchable* inner[] = {split.searchers[1].get(), split.searchers[2].get(), nullptr};
    MultiSearcher nested(inner);
    Searchable* outer[] = {split.searchers[0].get(), &nested, nullptr};
    // The starts here are 0, 2 and 9. Global document 8 is number 6 in the nested searcher, which
    // starts its second part at 3, so it ends up as document 3 there.
    MultiSearcher multi(outer);
    EXPECT_EQ(9, multi.maxDoc());
    Sort byDoc(SortField::documentField());
    RefGuard<TermQuery> query(newTermQuery(u"tt", u"all"));
    RefGuard<TopFieldDocs> sorted(multi.searchSorted(query.get(), nullptr, 20, &byDoc));
    // An unbroken run from 0 to 8 needs the start added at both levels; a missing one would give
    // repeated numbers.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}), docsOf(sorted.get()));
    for (int32_t n = 0; n < 9; ++n) {
        RefGuard<document::Document> doc(multi.doc(n));
        EXPECT_EQ(u16("d" + std::to_string(n)), std::u16string(doc->get(u"id"))) << n;
    }
}

}  // namespace
}  // namespace search
}  // namespace vornix
