// Sorted searches through the index searcher: the order of every sort type, sort values and
// resolved criteria, score normalisation, comparator reuse, custom comparators; text forms.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "vornix/document/Field.h"
#include "vornix/search/FieldCacheImpl.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/FieldSortedHitQueue.h"
#include "vornix/search/Hits.h"
#include "vornix/search/Sort.h"
#include "vornix/search/SortComparator.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using document::Field;
using testsupport::DocPlan;
using testsupport::newTermQuery;
using testsupport::SearchIndex;
using testsupport::takeText;
using testsupport::u16;

// Numbers are kept as text because that is how they are indexed. It is the sort that has to read
// them as integers or floats.
struct Row {
    std::string key;    // string field, may be empty (no term)
    std::string num;    // integer field
    std::string price;  // float field
    std::string body;
};

std::vector<DocPlan> docsOf(const std::vector<Row>& rows) {
    std::vector<DocPlan> docs;
    for (const Row& row : rows) {
        // The sort fields are untokenised, so each value is one whole term and a document has one
        // term to be ordered by. The body is tokenised for the query and not stored.
        DocPlan doc = {{u"body", u16(row.body), Field::StoreNo | Field::IndexTokenized},
                       {u"num", u16(row.num), Field::StoreYes | Field::IndexUntokenized},
                       {u"price", u16(row.price), Field::StoreYes | Field::IndexUntokenized}};
        // An empty key adds no field at all. The document then has no term to sort by, which is
        // how the tests get a missing value.
        if (!row.key.empty()) {
            doc.push_back({u"key", u16(row.key), Field::StoreYes | Field::IndexUntokenized});
        }
        docs.push_back(doc);
    }
    return docs;
}

// Six documents, all holding "x"; x's frequency (so the score) differs.
std::vector<Row> sixRows() {
    // Each body has four tokens, with z as filler, so length does not affect the score and only
    // the count of x does. The repeated values (apple, 10 and 7, each twice, and 2.5) are there to
    // make ties.
    return {
        {"pear", "10", "2.5", "x x z z"},     // 0
        {"apple", "-4", "10.25", "x z z z"},  // 1
        {"", "7", "0.5", "x x x z"},          // 2
        {"fig", "10", "-1.0", "x z z z"},     // 3
        {"apple", "300", "3.0", "x x x x"},   // 4
        {"kiwi", "7", "2.5", "x x z z"},      // 5
    };
}

// The default of 10 is more than the six documents of sixRows(), so the full order comes back
// unless a test asks for less. A null sort is allowed.
std::vector<int32_t> sortedDocs(SearchIndex& index, Sort* sort, int32_t n = 10) {
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    RefGuard<TopFieldDocs> top(index.searcher->searchSorted(query.get(), nullptr, n, sort));
    std::vector<int32_t> docs;
    for (int32_t i = 0; i < top->topHitCount; ++i) {
        docs.push_back(top->topHits[i].doc);
        // The two arrays of the result run in parallel. Each order test checks this along the way.
        EXPECT_EQ(top->sortedDocs[i]->doc, top->topHits[i].doc);
    }
    return docs;
}

TEST(SortedSearchOrders, EachTypeOrdersTheDocumentsAndTiesGoToTheLowerDocument) {
    SearchIndex index(docsOf(sixRows()), {2, 4});
    // By string, document 2 has no key and comes first, then apple (1 and 4), fig, kiwi and pear.
    // Reversing moves it to the end but leaves the tie as 1 before 4. By integer, -4 comes before
    // 7, 10 and 300, where text order would put 10 before 7. By float, 2.5 comes before 10.25 for
    // the same reason. The automatic rows must find the right type from the terms and give the
    // same orders.
    struct Case {
        const char* name;
        SortField* field;
        std::vector<int32_t> expected;
    } cases[] = {
        // Scores: tf 4 > tf 3 > tf 2 > tf 1 (norms equal: 4 tokens each).
        {"score", SortField::scoreField(), {4, 2, 0, 5, 1, 3}},
        {"document", SortField::documentField(), {0, 1, 2, 3, 4, 5}},
        {"string", new SortField(u"key", SortField::ByString, false), {2, 1, 4, 3, 5, 0}},
        {"string reversed", new SortField(u"key", SortField::ByString, true), {0, 5, 3, 1, 4, 2}},
        {"int", new SortField(u"num", SortField::ByInt, false), {1, 2, 5, 0, 3, 4}},
        {"int reversed", new SortField(u"num", SortField::ByInt, true), {4, 0, 3, 2, 5, 1}},
        {"float", new SortField(u"price", SortField::ByFloat, false), {3, 2, 0, 5, 4, 1}},
        {"automatic int", new SortField(u"num"), {1, 2, 5, 0, 3, 4}},
        {"automatic string", new SortField(u"key"), {2, 1, 4, 3, 5, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sort sort(c.field);
        // The score and document criteria are shared objects that the table did not create, so it
        // has no reference of its own to give up. The others were made with new and are released
        // once the sort holds them.
        if (c.field != SortField::scoreField() && c.field != SortField::documentField()) {
            releaseRef(c.field);  // the sort holds its own reference
        }
        EXPECT_EQ(c.expected, sortedDocs(index, &sort));
    }
}

TEST(SortedSearchOrders, DefaultSortsAndFieldThenDocumentCriteria) {
    SearchIndex index(docsOf(sixRows()), {6});
    Sort relevance;
    EXPECT_EQ((std::vector<int32_t>{4, 2, 0, 5, 1, 3}), sortedDocs(index, &relevance));
    // No sort and a default Sort both mean best score first.
    EXPECT_EQ((std::vector<int32_t>{4, 2, 0, 5, 1, 3}), sortedDocs(index, nullptr));
    // Descending by num, then ascending by document.
    Sort byNum(u"num", true);
    EXPECT_EQ((std::vector<int32_t>{4, 0, 3, 2, 5, 1}), sortedDocs(index, &byNum));
    // num, then price: 10 ties between 0 (2.5) and 3 (-1.0); 7 between 2 (0.5) and 5 (2.5).
    const TCHAR* names[] = {u"num", u"price", nullptr};
    // The array of names ends with a null pointer, which is how the sort finds its length.
    Sort two(names);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5, 3, 0, 4}), sortedDocs(index, &two));
    // A smaller limit has to give the start of the same order, so the documents left out must be
    // the ones that sort last.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5}), sortedDocs(index, &two, 3));
}

TEST(SortedSearchResults, CarrySortValuesAndResolvedFields) {
    SearchIndex index(docsOf(sixRows()), {6});
    Sort sort(u"num", false);
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    RefGuard<TopFieldDocs> top(index.searcher->searchSorted(query.get(), nullptr, 2, &sort));
    // All six matches are counted although only two hits were asked for.
    EXPECT_EQ(6, top->matchCount);
    ASSERT_EQ(2, top->topHitCount);
    ASSERT_NE(nullptr, top->sortFields);
    // The automatic criterion resolved to integers, then the document criterion.
    EXPECT_EQ(SortField::ByInt, top->sortFields[0]->getType());
    EXPECT_EQ(SortField::ByDocument, top->sortFields[1]->getType());
    // The criteria end with a null pointer, as do the sort values of a hit, checked below.
    EXPECT_EQ(nullptr, top->sortFields[2]);
    FieldDoc* first = top->sortedDocs[0];
    EXPECT_EQ(1, first->doc);
    // The cast is right only because the criterion was resolved to integers, as checked above. A
    // string criterion would need another type. Document 1 leads with -4, the lowest num.
    EXPECT_EQ(-4, static_cast<util::Compare::Int32*>(first->sortValues[0])->getValue());
    // The second value belongs to the document criterion and is the document number itself, 1.
    EXPECT_EQ(1, static_cast<util::Compare::Int32*>(first->sortValues[1])->getValue());
    EXPECT_EQ(nullptr, first->sortValues[2]);
}

TEST(SortedSearchResults, ScoresAreDividedByTheHighestComparedScoreOnlyAboveOne) {
    // Alone, a term query's scores are idf-sized: above 1.0 for a rare term.
    std::vector<Row> rows = sixRows();
    // These rows do not hold x, so they make it rare without matching the query. With 6 of 36
    // documents, idf is ln(36/7) + 1, about 2.64, which lifts the best score above 1.0.
    for (int32_t i = 0; i < 30; ++i) {
        rows.push_back({"", "1", "1", "z"});
    }
    SearchIndex index(docsOf(rows), {36});
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    // The unsorted search gives the scores as they are, best first, so its first hit is the
    // highest score and the divisor to expect.
    RefGuard<TopDocs> plain(index.searcher->searchTop(query.get(), nullptr, 10));
    const double best = plain->topHits[0].score;
    ASSERT_GT(best, 1.0);
    Sort byDoc(SortField::documentField());
    RefGuard<TopFieldDocs> sorted(index.searcher->searchSorted(query.get(), nullptr, 10, &byDoc));
    ASSERT_EQ(6, sorted->topHitCount);
    for (int32_t i = 0; i < 6; ++i) {
        double expected = 0.0;
        for (int32_t j = 0; j < plain->topHitCount; ++j) {
            // The two results list the documents in different orders, so scores are matched up by
            // document number. A document not found keeps the expected 0.0 and fails the
            // comparison.
            if (plain->topHits[j].doc == sorted->topHits[i].doc) {
                expected = plain->topHits[j].score / best;
            }
        }
        EXPECT_DOUBLE_EQ(expected, sorted->topHits[i].score);
    }
    // A hit list over the sorted search: document order, scores at most 1.0.
    Hits hits(index.searcher.get(), query.get(), nullptr, &byDoc);
    EXPECT_EQ(6, hits.length());
    EXPECT_EQ(0, hits.id(0));
    for (int32_t i = 0; i < hits.length(); ++i) {
        EXPECT_LE(hits.score(i), 1.0);
    }

    // Every document holds x: idf = ln(6/7) + 1 keeps every score below 1.0, unchanged.
    SearchIndex common(docsOf(sixRows()), {6});
    RefGuard<TopDocs> low(common.searcher->searchTop(query.get(), nullptr, 10));
    ASSERT_LT(low->topHits[0].score, 1.0);
    RefGuard<TopFieldDocs> lowSorted(
        common.searcher->searchSorted(query.get(), nullptr, 10, &byDoc));
    for (int32_t i = 0; i < lowSorted->topHitCount; ++i) {
        for (int32_t j = 0; j < low->topHitCount; ++j) {
            if (low->topHits[j].doc == lowSorted->topHits[i].doc) {
                // Exact equality on purpose: below 1.0 the scores must not be touched, not even by
                // a division that rounds.
                EXPECT_EQ(low->topHits[j].score, lowSorted->topHits[i].score);
            }
        }
    }
}

TEST(SortedSearchCaching, ASecondSearchReusesTheComparatorsAndClosingDropsThem) {
    FieldCacheImpl& fieldCache = static_cast<FieldCacheImpl&>(*FieldCache::DEFAULT());
    // The caches are shared by the whole process, so the test compares with the counts found at
    // the start and does not expect zero.
    const int32_t readersBefore = FieldSortedHitQueue::comparatorCacheReaders();
    const int32_t cachesBefore = fieldCache.readerCount();
    {
        SearchIndex index(docsOf(sixRows()), {6});
        Sort sort(u"key", false);
        sortedDocs(index, &sort);
        // The first sort has already filled this entry. The pointer is kept to show that the
        // second sort did not build a new one.
        FieldCacheAuto* entry = fieldCache.getStringIndex(index.reader, u"key");
        EXPECT_EQ(readersBefore + 1, FieldSortedHitQueue::comparatorCacheReaders());
        sortedDocs(index, &sort);
        EXPECT_EQ(entry, fieldCache.getStringIndex(index.reader, u"key"));
        // Still one more than at the start: a second search over the same reader adds no entry of
        // its own.
        EXPECT_EQ(readersBefore + 1, FieldSortedHitQueue::comparatorCacheReaders());
        EXPECT_EQ(cachesBefore + 1, fieldCache.readerCount());
    }
    // The index went out of scope with the block above, and closing its reader must have removed
    // what both caches held for it.
    EXPECT_EQ(readersBefore, FieldSortedHitQueue::comparatorCacheReaders());
    EXPECT_EQ(cachesBefore, fieldCache.readerCount());
}

TEST(SortedSearchErrors, UnknownTypesAndMissingFieldsFail) {
    SearchIndex index(docsOf(sixRows()), {6});
    // An unknown type is accepted when the criterion is made. The error comes from the search,
    // when a comparator has to be chosen.
    Sort unknown(new SortField(u"num", 7, false));
    unknown.getSort()[0]->decRef();  // the sort holds the only reference now
    RefGuard<TermQuery> query(newTermQuery(u"body", u"x"));
    VORNIX_EXPECT_ERROR(index.searcher->searchSorted(query.get(), nullptr, 5, &unknown),
                        ErrorRuntime, "unknown field type");
    // No document has this field. The type is left to be found from the terms, and there are none
    // to judge by.
    Sort missing(u"zzz", false);
    VORNIX_EXPECT_ERROR(index.searcher->searchSorted(query.get(), nullptr, 5, &missing),
                        ErrorRuntime, "no terms in field - cannot determine sort type");
}

// Orders keys by length, then by text.
class ByLength : public SortComparator {
  public:
    // Holds its own copy of the term's text, so it does not depend on the buffer it was made from.
    class Length : public util::Comparable {
      public:
        explicit Length(const TCHAR* text) : value(text) {}
        int32_t compareTo(const util::Comparable* other) const override {
            // Takes for granted that both sides come from this comparator, which holds as long as
            // values of one criterion are compared with each other.
            const std::u16string& that = static_cast<const Length*>(other)->value;
            if (value.size() != that.size()) {
                return value.size() < that.size() ? -1 : 1;
            }
            // Reached for equal lengths only: kiwi and pear are ordered by their letters, and two
            // equal texts give 0, which leaves the tie to the document number.
            return value.compare(that);
        }
        std::u16string value;
    };
    const TCHAR* name() override { return u"length"; }
    int32_t hashCode() override { return 99; }
    util::Comparable* getComparable(const TCHAR* termText) override {
        // Counts the objects made, so the test can tell one for each term from one for each
        // document.
        ++made;
        return new Length(termText);
    }
    int32_t made = 0;
};

TEST(SortedSearchCustom, OrdersByTheHostsComparablesWithMissingTermsFirst) {
    SearchIndex index(docsOf(sixRows()), {6});
    ByLength* comparator = new ByLength();
    Sort sort(new SortField(u"key", comparator, false));
    // Ownership is a chain: the sort holds the criterion, and the criterion holds the comparator.
    // After these two releases the sort alone keeps both alive, and the checks below reach them
    // through it.
    sort.getSort()[0]->decRef();
    releaseRef(comparator);  // the sort field holds it
    // Lengths: fig 3, kiwi 4, pear 4, apple 5 (documents 1 and 4); document 2 has no key.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 5, 0, 1, 4}), sortedDocs(index, &sort));
    // The word after the field name comes from the comparator's name().
    EXPECT_EQ(u"<custom:\"key\": length>", takeText(sort.toString()));
    // One comparable per distinct term.
    EXPECT_EQ(4, static_cast<ByLength*>(sort.getSort()[0]->getFactory())->made);
}

TEST(SortText, CriteriaAndSortsWriteTheirTextForms) {
    struct Case {
        SortField* field;
        const char16_t* expected;
    } cases[] = {
        {SortField::scoreField(), u"<score>"},
        {SortField::documentField(), u"<doc>"},
        {new SortField(u"f", SortField::ByString, true), u"\"f\"!"},
        {new SortField(u"g"), u"\"g\""},
        {new SortField(nullptr, SortField::ByScore, true), u"<score>!"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(std::u16string(c.expected), takeText(c.field->toString()));
        // As in the order test, the shared criteria are not the table's to release.
        if (c.field != SortField::scoreField() && c.field != SortField::documentField()) {
            releaseRef(c.field);
        }
    }
    Sort reversed(u"f", true);
    // The sort adds the document criterion by itself. The reversal applies to the field and not to
    // this one, so ties still go to the lower document.
    EXPECT_EQ(u"\"f\"!,<doc>", takeText(reversed.toString()));
    Sort relevance;
    EXPECT_EQ(u"<score>,<doc>", takeText(relevance.toString()));
    EXPECT_EQ(u"<doc>", takeText(Sort::indexOrderSort()->toString()));
    const TCHAR* names[] = {u"a", u"b", nullptr};
    // Setting names replaces the criteria the sort had and, unlike the constructor with a single
    // name, adds no document criterion after them.
    relevance.setSort(names);
    EXPECT_EQ(u"\"a\",\"b\"", takeText(relevance.toString()));
}

}  // namespace
}  // namespace search
}  // namespace vornix
