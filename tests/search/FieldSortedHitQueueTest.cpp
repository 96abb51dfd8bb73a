// Sorted hit queues: every sort type against a brute-force order of a seeded random corpus,
// reversing, several criteria, custom comparators, score normalisation, the comparator cache,
// errors, and merging the sorted hits of several readers.
#include "vornix/search/FieldSortedHitQueue.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "support/SortIndex.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/index/IndexReader.h"
#include "vornix/search/FieldCache.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/FieldDocSortedHitQueue.h"
#include "vornix/search/ScoreDocComparator.h"
#include "vornix/search/Sort.h"
#include "vornix/search/SortComparator.h"
#include "vornix/util/Equators.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::FieldValues;
using testsupport::narrow;
using testsupport::SortIndex;
using testsupport::takeText;
using testsupport::u16;

// Orders texts by their reversed code units ("ba" before "ab").
class ReversedText : public SortComparator {
  public:
    // Keeps the text already reversed, so that comparing is a plain string comparison: "ba" is
    // kept as "ab" and "ab" as "ba", which puts "ba" first.
    class Value : public util::Comparable {
      public:
        explicit Value(const TCHAR* text) : reversed(text) {
            std::reverse(reversed.begin(), reversed.end());
        }
        int32_t compareTo(const Comparable* other) const override {
            // The cast is unchecked and needs the other object to be a Value too, which holds
            // while one comparator supplies all the comparables of a criterion.
            const std::u16string& theirs = static_cast<const Value*>(other)->reversed;
            return reversed < theirs ? -1 : (theirs < reversed ? 1 : 0);
        }
        std::u16string reversed;
    };

    const TCHAR* name() override { return u"reversed"; }
    int32_t hashCode() override { return 5; }
    util::Comparable* getComparable(const TCHAR* termText) override {
        ++made;
        return new Value(termText);
    }
    // Atomic because the concurrency test lets several threads build queues with one comparator.
    std::atomic<int32_t> made{0};
};

// A document of the random corpus: its raw field values and the score it gets.
struct Doc {
    // When false, s still holds random letters, but the field is left out of the index and the
    // comparisons ignore it.
    bool hasString;
    std::u16string s;
    int32_t n;
    double f;
    // The score is not indexed; runQueue passes it to the queue with the record.
    double score;
};

// The same seed gives the same corpus as long as the draws keep their order, since each draw moves
// the generator on.
std::vector<Doc> randomCorpus(std::mt19937& random, int32_t count) {
    std::vector<Doc> docs;
    const double scores[] = {0.25, 0.5, 0.75, 1.0};
    for (int32_t d = 0; d < count; ++d) {
        Doc doc;
        doc.hasString = random() % 5 != 0;
        doc.s.clear();
        // One to three letters out of three allow 3 + 9 + 27 = 39 different texts, so equal
        // strings are common in a corpus of 60.
        for (uint32_t i = 0, len = 1 + random() % 3; i < len; ++i) {
            doc.s.push_back(static_cast<char16_t>(u'a' + random() % 3));
        }
        // Gives -20 to 20. The cast comes before the subtraction, because an unsigned value would
        // wrap instead of going below zero.
        doc.n = static_cast<int32_t>(random() % 41) - 20;
        // Gives -125.0 to 125.0 in steps of 0.125. Eighths are exact in binary and need three
        // decimals, so they survive the six decimals of std::to_string and the values read back
        // can be compared for equality.
        doc.f = static_cast<double>(static_cast<int32_t>(random() % 2001) - 1000) / 8.0;
        // No score is above 1.0, so a queue leaves them as they are, and four values for many
        // documents produce ties.
        doc.score = scores[random() % 4];
        docs.push_back(doc);
    }
    return docs;
}

std::vector<FieldValues> fieldValuesOf(const std::vector<Doc>& docs) {
    std::vector<FieldValues> values;
    for (const Doc& doc : docs) {
        FieldValues v{{u"n", u16(std::to_string(doc.n))}, {u"f", u16(std::to_string(doc.f))}};
        if (doc.hasString) {
            // A document without a string has no "s" field at all, which is not the same as an
            // empty text.
            v[u"s"] = doc.s;
        }
        values.push_back(v);
    }
    return values;
}

// One criterion of a test sort: what the queue is given and how brute force compares.
enum class Key { Score, Doc, String, Int, Float, Custom, AutoString, AutoInt, AutoFloat };

// The direction belongs to this criterion alone, so one sort can mix ascending and descending
// criteria.
struct Criterion {
    Key key;
    bool reverse;
};

// Brute-force comparison of two documents by one criterion, from the raw values.
int32_t compareBy(Key key, const std::vector<Doc>& docs, int32_t a, int32_t b) {
    const Doc& x = docs[static_cast<size_t>(a)];
    const Doc& y = docs[static_cast<size_t>(b)];
    auto threeWay = [](auto p, auto q) { return p < q ? -1 : (q < p ? 1 : 0); };
    switch (key) {
        case Key::Score:
            // The arguments are swapped so that the higher score comes first; the other keys put
            // the smaller value first.
            return threeWay(y.score, x.score);
        case Key::Doc:
            return threeWay(a, b);
        case Key::String:
        case Key::AutoString:
            if (!x.hasString || !y.hasString) {
                // False is less than true, so a document without a string comes before one that
                // has it, and two without are equal. This matches the order number 0 that the
                // string index gives them.
                return threeWay(x.hasString, y.hasString);
            }
            return threeWay(x.s, y.s);
        case Key::Int:
        case Key::AutoInt:
            return threeWay(x.n, y.n);
        case Key::Float:
        case Key::AutoFloat:
            return threeWay(x.f, y.f);
        case Key::Custom: {
            if (!x.hasString || !y.hasString) {
                return threeWay(x.hasString, y.hasString);
            }
            // Reversed here from the raw text, independently of ReversedText, so that a mistake in
            // the comparable would not be repeated.
            std::u16string rx(x.s.rbegin(), x.s.rend());
            std::u16string ry(y.s.rbegin(), y.s.rend());
            return threeWay(rx, ry);
        }
    }
    return 0;
}

std::vector<int32_t> bruteForceOrder(const std::vector<Doc>& docs,
                                     const std::vector<Criterion>& sort) {
    std::vector<int32_t> order;
    for (int32_t d = 0; d < static_cast<int32_t>(docs.size()); ++d) {
        order.push_back(d);
    }
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        for (const Criterion& c : sort) {
            // Reversing swaps the two documents inside the criterion. The final tie break stays
            // outside it.
            int32_t r = c.reverse ? compareBy(c.key, docs, b, a) : compareBy(c.key, docs, a, b);
            if (r != 0) {
                return r < 0;
            }
        }
        // Documents equal by all criteria go by the lower number, even in a reversed sort. It also
        // leaves no two documents equal, so std::sort has a single possible result to compare
        // with.
        return a < b;
    });
    return order;
}

// Returns a new field for the caller to hand on. The custom comparator is passed by pointer and
// stays the test's own.
SortField* newSortField(const Criterion& c, ReversedText* custom) {
    switch (c.key) {
        case Key::Score:
            // Score and document order use no field, so the name is null.
            return new SortField(nullptr, SortField::ByScore, c.reverse);
        case Key::Doc:
            return new SortField(nullptr, SortField::ByDocument, c.reverse);
        case Key::String:
            return new SortField(u"s", SortField::ByString, c.reverse);
        case Key::Int:
            return new SortField(u"n", SortField::ByInt, c.reverse);
        case Key::Float:
            return new SortField(u"f", SortField::ByFloat, c.reverse);
        case Key::Custom:
            return new SortField(u"s", custom, c.reverse);
        case Key::AutoString:
            // The queue has to find the type from the first term. Letters give strings, texts such
            // as "-12" integers and texts such as "-0.125000" floats, so brute force treats these
            // keys like the explicit ones.
            return new SortField(u"s", SortField::Automatic, c.reverse);
        case Key::AutoInt:
            return new SortField(u"n", SortField::Automatic, c.reverse);
        case Key::AutoFloat:
            return new SortField(u"f", SortField::Automatic, c.reverse);
    }
    return nullptr;
}

// The sort of the criteria (owns its fields).
std::unique_ptr<Sort> makeSort(const std::vector<Criterion>& criteria, ReversedText* custom) {
    std::vector<SortField*> fields;
    for (const Criterion& c : criteria) {
        fields.push_back(newSortField(c, custom));
    }
    // The list handed to Sort ends at this null.
    fields.push_back(nullptr);
    return std::unique_ptr<Sort>(new Sort(fields.data()));
}

// Offers docs[first..] (numbered from 0 in the reader) to a queue of `size` and returns the
// popped records, best first, with their values filled. Caller owns the records.
std::vector<FieldDoc*> runQueue(FieldSortedHitQueue& queue, const std::vector<Doc>& docs,
                                size_t first, size_t count) {
    for (size_t d = 0; d < count; ++d) {
        // Numbers start at 0 while the data starts at first: with first = 18, the record of
        // document 2 gets the score of docs[20].
        auto* record = new FieldDoc(static_cast<int32_t>(d), docs[first + d].score);
        // A refused record was not taken over and must be released here; an accepted one belongs
        // to the queue until it is popped.
        if (!queue.insert(record)) {
            releaseRef(record);
        }
    }
    std::vector<FieldDoc*> popped(static_cast<size_t>(queue.size()));
    // Popping gives the worst record first, so the vector is filled from its end. The decrement
    // sits in the condition because i is unsigned and could not go below zero to end the loop.
    for (size_t i = popped.size(); i-- > 0;) {
        popped[i] = queue.pop();
        // The values are filled in while the queue exists, since the records outlive it.
        queue.fillSortValues(popped[i]);
    }
    return popped;
}

// Entries may be null: the merging test clears those it has handed over before calling this.
void releaseAll(std::vector<FieldDoc*>& records) {
    for (FieldDoc*& record : records) {
        releaseRef(record);
    }
}

// The sort value a record must carry for a criterion.
void expectSortValue(Key key, const Doc& doc, int32_t docNumber, util::Comparable* value) {
    // A failed assertion leaves this function but not the calling test, which goes on to its next
    // value.
    ASSERT_NE(nullptr, value);
    switch (key) {
        case Key::Score:
            // Casting to a reference throws when the value has another type, so a wrong type fails
            // the test as well.
            EXPECT_EQ(doc.score, dynamic_cast<util::Compare::Float&>(*value).getValue());
            break;
        case Key::Doc:
            EXPECT_EQ(docNumber, dynamic_cast<util::Compare::Int32&>(*value).getValue());
            break;
        case Key::String:
        case Key::AutoString: {
            const TCHAR* text = dynamic_cast<util::Compare::TChar&>(*value).getValue();
            if (doc.hasString) {
                ASSERT_NE(nullptr, text);
                EXPECT_EQ(doc.s, std::u16string(text));
            } else {
                // A missing string still has a value object, with null as its text.
                EXPECT_EQ(nullptr, text);
            }
            break;
        }
        case Key::Int:
        case Key::AutoInt:
            EXPECT_EQ(doc.n, dynamic_cast<util::Compare::Int32&>(*value).getValue());
            break;
        case Key::Float:
        case Key::AutoFloat:
            EXPECT_EQ(doc.f, dynamic_cast<util::Compare::Float&>(*value).getValue());
            break;
        case Key::Custom:
            if (doc.hasString) {
                auto& reversed = dynamic_cast<ReversedText::Value&>(*value);
                EXPECT_EQ(std::u16string(doc.s.rbegin(), doc.s.rend()), reversed.reversed);
            } else {
                // A missing custom value is one shared object and is compared by address, unlike a
                // missing string, which gets an object with a null text.
                EXPECT_EQ(ScoreDocComparatorImpl::missingValue(), value);
            }
            break;
    }
}

// Rows without a document criterion depend on the queue's own tie break. The rows with automatic
// keys repeat orders of the explicit ones, and the last row needs three criteria to be compared in
// turn.
const std::vector<std::vector<Criterion>>& sortTable() {
    static const std::vector<std::vector<Criterion>> table = {
        {{Key::String, false}},
        {{Key::String, true}},
        {{Key::Int, false}},
        {{Key::Int, true}, {Key::Doc, false}},
        {{Key::Float, false}},
        {{Key::Float, true}},
        {{Key::Score, false}, {Key::Doc, false}},
        {{Key::Score, true}},
        {{Key::Doc, true}},
        {{Key::AutoString, false}, {Key::AutoInt, true}},
        {{Key::AutoFloat, true}},
        {{Key::Custom, false}},
        {{Key::Custom, true}, {Key::Score, false}},
        {{Key::Int, false}, {Key::String, true}, {Key::Float, false}},
    };
    return table;
}

std::string describe(const std::vector<Criterion>& criteria) {
    std::string text;
    for (const Criterion& c : criteria) {
        // Keys print as their position in the enum, with "!" for reversed: n descending and then
        // document order reads "3! 1 ".
        text += std::to_string(static_cast<int>(c.key)) + (c.reverse ? "! " : " ");
    }
    return text;
}

TEST(FieldSortedHitQueueTest, EverySortTypeMatchesABruteForceOrder) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    const std::vector<Doc> docs = randomCorpus(random, 60);
    // Several segments, so the reader is a multi-reader.
    SortIndex index(fieldValuesOf(docs), {25, 20, 15});
    ReversedText custom;
    for (const auto& criteria : sortTable()) {
        SCOPED_TRACE(describe(criteria));
        const std::vector<int32_t> expected = bruteForceOrder(docs, criteria);
        std::unique_ptr<Sort> sort = makeSort(criteria, &custom);
        // Size 1 keeps just the best hit, 7 makes the queue drop hits, and 65 is more than the 60
        // documents, so it does not fill up.
        for (int32_t size : {1, 7, 65}) {
            SCOPED_TRACE("size " + std::to_string(size));
            FieldSortedHitQueue queue(index.reader, sort->getSort(), size);
            std::vector<FieldDoc*> popped = runQueue(queue, docs, 0, docs.size());
            // An assertion, because the loop below reads expected at each popped position.
            ASSERT_EQ(std::min<size_t>(static_cast<size_t>(size), docs.size()), popped.size());
            for (size_t i = 0; i < popped.size(); ++i) {
                ASSERT_EQ(expected[i], popped[i]->doc) << "rank " << i;
                const Doc& doc = docs[static_cast<size_t>(popped[i]->doc)];
                for (size_t c = 0; c < criteria.size(); ++c) {
                    expectSortValue(criteria[c].key, doc, popped[i]->doc, popped[i]->sortValues[c]);
                }
                // The values are in the order of the criteria, with a null behind the last.
                EXPECT_EQ(nullptr, popped[i]->sortValues[criteria.size()]);
                // No score above 1.0 was compared: scores stay as they were.
                EXPECT_EQ(doc.score, popped[i]->score);
            }
            releaseAll(popped);
        }
    }
    // One comparable per distinct term, made once for the reader whatever the queues.
    EXPECT_LE(custom.made, 3 + 9 + 27);
}

TEST(FieldSortedHitQueueTest, ResolvedFieldsCarryTheComparatorsTypes) {
    SortIndex index(std::vector<FieldValues>{{{u"n", u"3"}, {u"f", u"1.5"}, {u"s", u"x"}}});
    ReversedText custom;
    std::unique_ptr<Sort> sort = makeSort({{Key::AutoInt, true},
                                           {Key::AutoFloat, false},
                                           {Key::AutoString, false},
                                           {Key::Custom, false},
                                           {Key::Score, false},
                                           {Key::Doc, true}},
                                          &custom);
    FieldSortedHitQueue queue(index.reader, sort->getSort(), 3);
    // Taking the fields moves them to the caller: the queue then has none, and the loop at the end
    // releases the six fields before the array itself.
    SortField** fields = queue.takeFields();
    EXPECT_EQ(nullptr, queue.getFields());
    // The three automatic criteria come back as the types found in the index: "3" as integer,
    // "1.5" as float and "x" as string.
    const int32_t types[] = {SortField::ByInt,    SortField::ByFloat, SortField::ByString,
                             SortField::ByCustom, SortField::ByScore, SortField::ByDocument};
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_NE(nullptr, fields[i]);
        EXPECT_EQ(types[i], fields[i]->getType()) << i;
        EXPECT_EQ(sort->getSort()[i]->getReverse(), fields[i]->getReverse()) << i;
        // This compares pointers and not text, so the resolved field must carry the very name
        // pointer of the original, which is null for score and document.
        EXPECT_EQ(sort->getSort()[i]->getField(), fields[i]->getField()) << i;
    }
    EXPECT_EQ(nullptr, fields[6]);
    for (SortField** field = fields; *field != nullptr; ++field) {
        releaseRef(*field);
    }
    delete[] fields;
}

TEST(FieldSortedHitQueueTest, ScoresAreNormalisedOnlyWhenACompredHitScoredAboveOne) {
    SortIndex index({{{u"n", u"1"}}, {{u"n", u"2"}}, {{u"n", u"3"}}});
    struct Case {
        std::vector<double> scores;
        std::vector<double> filled;  // in document order
    };
    // In the first case the highest score is 0.8 and nothing changes. In the second it is 2.0, and
    // the scores are divided by it: 0.5 becomes 0.25, 2.0 becomes 1.0 and 1.0 becomes 0.5.
    const Case cases[] = {
        {{0.5, 0.8, 0.2}, {0.5, 0.8, 0.2}},
        {{0.5, 2.0, 1.0}, {0.25, 1.0, 0.5}},
    };
    for (const Case& c : cases) {
        FieldSortedHitQueue queue(index.reader, Sort::indexOrderSort()->getSort(), 3);
        for (int32_t d = 0; d < 3; ++d) {
            // The queue has room for all three, so no record is refused and none has to be
            // released here.
            queue.insert(new FieldDoc(d, c.scores[static_cast<size_t>(d)]));
        }
        while (queue.size() > 0) {
            RefGuard<FieldDoc> record(queue.pop());
            queue.fillSortValues(record.get());
            // Records are popped from the last document to the first, so the expected score is
            // looked up by document number.
            EXPECT_DOUBLE_EQ(c.filled[static_cast<size_t>(record->doc)], record->score);
        }
    }
}

TEST(FieldSortedHitQueueTest, EqualHitsComeOutLowerDocumentFirst) {
    SortIndex index({{{u"n", u"5"}}, {{u"n", u"5"}}, {{u"n", u"5"}}, {{u"n", u"1"}}});
    Sort byN(u"n", true);
    // Criteria: n descending, then document order. Without the document criterion the
    // queue still breaks ties by the lower number.
    SortField* only[] = {new SortField(u"n", SortField::ByInt, true), nullptr};
    Sort onlyN(only);
    for (Sort* sort : {&byN, &onlyN}) {
        FieldSortedHitQueue queue(index.reader, sort->getSort(), 2);
        // The queue holds two. It starts with 2 and 3; document 0 pushes out 3, whose n is lower,
        // and then document 1 pushes out 2, which is equal but has the higher number. Offering the
        // lower numbers last makes the tie break do the work.
        for (int32_t d : {2, 3, 0, 1}) {
            FieldDoc* record = new FieldDoc(d, 1.0);
            if (!queue.insert(record)) {
                releaseRef(record);
            }
        }
        // The first record popped is the worse of the two.
        RefGuard<FieldDoc> second(queue.pop());
        RefGuard<FieldDoc> first(queue.pop());
        EXPECT_EQ(0, first->doc);
        EXPECT_EQ(1, second->doc);
    }
}

TEST(FieldSortedHitQueueTest, ASecondQueueBuildsNoNewComparatorOrCacheEntry) {
    ReversedText custom;
    {
        SortIndex index({{{u"s", u"ab"}}, {{u"s", u"ba"}}, {{u"n", u"1"}}});
        std::unique_ptr<Sort> sort =
            makeSort({{Key::Custom, false}, {Key::AutoString, true}}, &custom);
        const int32_t readersBefore = FieldSortedHitQueue::comparatorCacheReaders();
        // Holds a reference of its own, taken inside the block below, so it outlives the queue
        // there and later the reader.
        ScoreDocComparator* first;
        {
            FieldSortedHitQueue queue(index.reader, sort->getSort(), 2);
            first = FieldSortedHitQueue::getCachedComparator(index.reader, u"s",
                                                             SortField::Automatic, nullptr);
        }
        // Two criteria on one reader add one reader to the count, as it counts readers and not
        // comparators.
        EXPECT_EQ(readersBefore + 1, FieldSortedHitQueue::comparatorCacheReaders());
        // The terms "ab" and "ba" have one comparable each; document 2 has no "s" and needs none.
        EXPECT_EQ(2, custom.made);
        FieldCacheAuto* entry = FieldCache::DEFAULT()->getStringIndex(index.reader, u"s");
        { FieldSortedHitQueue again(index.reader, sort->getSort(), 5); }
        EXPECT_EQ(2, custom.made);
        EXPECT_EQ(entry, FieldCache::DEFAULT()->getStringIndex(index.reader, u"s"));
        ScoreDocComparator* second = FieldSortedHitQueue::getCachedComparator(
            index.reader, u"s", SortField::Automatic, nullptr);
        EXPECT_EQ(first, second);
        // The second request returned the same object with another reference, which goes back here
        // while first keeps its own.
        releaseRef(second);
        // The caller's reference keeps the comparator alive after the reader closes.
        index.closeReader();
        EXPECT_EQ(readersBefore, FieldSortedHitQueue::comparatorCacheReaders());
        ScoredDoc a{0, 1.0};
        ScoredDoc b{1, 1.0};
        // The closed reader's cache entries are gone, so the comparator has to hold on to the data
        // it reads here.
        EXPECT_LT(first->compare(a, b), 0);  // "ab" before "ba"
        releaseRef(first);
    }
}

TEST(FieldSortedHitQueueTest, SharedComparatorsOfScoreAndDocument) {
    ScoreDocComparator* relevance = ScoreDocComparator::relevance();
    ScoreDocComparator* indexOrder = ScoreDocComparator::indexOrder();
    EXPECT_EQ(SortField::ByScore, relevance->sortType());
    EXPECT_EQ(SortField::ByDocument, indexOrder->sortType());
    EXPECT_LT(relevance->compare({4, 2.0}, {1, 1.0}), 0);
    EXPECT_GT(relevance->compare({1, 1.0}, {4, 2.0}), 0);
    // Equal scores compare as 0 whatever the document numbers are; breaking the tie is left to the
    // queue.
    EXPECT_EQ(0, relevance->compare({1, 1.0}, {4, 1.0}));
    EXPECT_LT(indexOrder->compare({1, 1.0}, {4, 2.0}), 0);
    SortIndex index(std::vector<FieldValues>{{{u"n", u"1"}}});
    ScoreDocComparator* cached = FieldSortedHitQueue::getCachedComparator(
        index.reader, nullptr, SortField::ByScore, nullptr);
    EXPECT_EQ(relevance, cached);
    // The shared comparator is handed out with a reference for the caller, like a cached one, so
    // it is released here. The pointers taken directly above are not.
    releaseRef(cached);
}

TEST(FieldSortedHitQueueTest, ErrorsOfCriteria) {
    SortIndex index(std::vector<FieldValues>{{{u"n", u"1"}, {u"s", u"x"}}});
    struct Case {
        SortField* field;
        int32_t number;
        const char* message;
    };
    ReversedText custom;
    // The index has the fields "n" and "s". "zz" sorts after both and "a" before both, which leads
    // to different messages for the automatic type.
    Case cases[] = {
        {new SortField(u"n", 7, false), ErrorRuntime, "unknown field type"},
        {new SortField(u"n", -1, false), ErrorRuntime, "unknown field type"},
        {new SortField(u"zz", SortField::Automatic, false), ErrorRuntime,
         "no terms in field - cannot determine sort type"},
        {new SortField(u"a", SortField::Automatic, false), ErrorRuntime,
         "field \"a\" does not appear to be indexed"},
        {new SortField(u"zz", SortField::ByInt, false), ErrorRuntime, "no terms in field"},
        {new SortField(u"zz", &custom, false), ErrorRuntime, "no terms in field "},
        {new SortField(nullptr, SortField::ByString, false), ErrorNullArgument, nullptr},
        {new SortField(u"n", static_cast<SortComparatorSource*>(nullptr), false), ErrorNullArgument,
         nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(narrow(takeText(c.field->toString())));
        // The failing criterion comes after a good one, which must be released.
        SortField* fields[] = {new SortField(u"n", SortField::ByInt, false), c.field, nullptr};
        // The sort takes over both fields, so c.field is gone after this round and each case can
        // be used once.
        Sort sort(fields);
        // The error comes out of the constructor, so no queue destructor runs. What was built for
        // the good criterion has to be released on the way out.
        VORNIX_EXPECT_ERROR(FieldSortedHitQueue(index.reader, sort.getSort(), 3), c.number,
                            c.message);
    }
}

TEST(FieldSortedHitQueueTest, CustomComparatorOverAnEntryOfAnotherKindIsRefused) {
    SortIndex index(std::vector<FieldValues>{{{u"n", u"1"}}});
    // The entry stays with the process-wide cache and goes when the index is destroyed.
    FieldCacheAuto* ints = FieldCache::DEFAULT()->getInts(index.reader, u"n");
    // This constructor expects an entry of comparables and is given one of integers.
    VORNIX_EXPECT_ERROR(ScoreDocComparatorImpl comparator(ints), ErrorInvalidCast,
                        "Invalid field cache auto type");
}

TEST(FieldSortedHitQueueConcurrency, SearchesOnOneFreshReaderShareOneComparator) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    const std::vector<Doc> docs = randomCorpus(random, 200);
    ReversedText custom;
    const std::vector<Criterion> criteria = {{Key::Custom, false}, {Key::Int, true}};
    const std::vector<int32_t> expected = bruteForceOrder(docs, criteria);
    // Each round opens a new index, so the threads meet a reader for which nothing is cached yet.
    for (int32_t round = 0; round < 4; ++round) {
        SortIndex index(fieldValuesOf(docs), {120, 80});
        std::unique_ptr<Sort> sort = makeSort(criteria, &custom);
        // Both vectors get their full size before the threads start, and a thread writes its own
        // slot only.
        std::vector<ScoreDocComparator*> seen(8, nullptr);
        std::vector<std::vector<int32_t>> orders(seen.size());
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                // Reader and sort are shared by all the threads; the queue and its records belong
                // to one.
                FieldSortedHitQueue queue(index.reader, sort->getSort(), 20);
                std::vector<FieldDoc*> popped = runQueue(queue, docs, 0, docs.size());
                for (FieldDoc* record : popped) {
                    orders[t].push_back(record->doc);
                }
                releaseAll(popped);
                // Each call returns a reference of its own, so the same pointer is released eight
                // times after the join.
                seen[t] = FieldSortedHitQueue::getCachedComparator(index.reader, u"s",
                                                                   SortField::ByCustom, &custom);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t t = 0; t < seen.size(); ++t) {
            EXPECT_EQ(seen[0], seen[t]);
            // The queue holds 20 of the 200 documents, so the threads must agree with the first 20
            // places of the full order.
            EXPECT_EQ(std::vector<int32_t>(expected.begin(), expected.begin() + 20), orders[t]);
        }
        for (ScoreDocComparator*& comparator : seen) {
            releaseRef(comparator);
        }
    }
}

// ---- merging

// Sorted records of one reader, their doc numbers moved by `start`.
std::vector<FieldDoc*> sortedPart(index::IndexReader* reader, Sort* sort,
                                  const std::vector<Doc>& docs, size_t first, size_t count,
                                  int32_t size, SortField*** resolved) {
    FieldSortedHitQueue queue(reader, sort->getSort(), size);
    std::vector<FieldDoc*> part = runQueue(queue, docs, first, count);
    for (FieldDoc* record : part) {
        // The number moves after the sort values were filled, so the value of a document criterion
        // still holds the reader's own number: for document 2 of a part starting at 18, doc
        // becomes 20 and the value stays 2.
        record->doc += static_cast<int32_t>(first);
    }
    *resolved = queue.takeFields();
    return part;
}

TEST(FieldDocSortedHitQueueTest, MergingTwoReadersEqualsOneIndexHoldingAll) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    const std::vector<Doc> docs = randomCorpus(random, 50);
    // The second index has 50 - 18 = 32 documents, in segments of 12 and 20.
    const size_t split = 18;
    std::vector<Doc> head(docs.begin(), docs.begin() + split);
    std::vector<Doc> tail(docs.begin() + split, docs.end());
    SortIndex first(fieldValuesOf(head));
    SortIndex second(fieldValuesOf(tail), {12, 20});
    ReversedText custom;
    for (const auto& criteria : sortTable()) {
        SCOPED_TRACE(describe(criteria));
        const std::vector<int32_t> expected = bruteForceOrder(docs, criteria);
        std::unique_ptr<Sort> sort = makeSort(criteria, &custom);
        // 60 is more than all the documents together, so nothing is dropped in the parts or in the
        // merge.
        for (int32_t size : {1, 9, 60}) {
            SCOPED_TRACE("size " + std::to_string(size));
            SortField** resolved = nullptr;
            SortField** unused = nullptr;
            std::vector<FieldDoc*> a =
                sortedPart(first.reader, sort.get(), docs, 0, split, size, &resolved);
            std::vector<FieldDoc*> b = sortedPart(second.reader, sort.get(), docs, split,
                                                  docs.size() - split, size, &unused);
            // The merge queue takes over the resolved criteria and compares the parts by values
            // already in the records, so no reader is needed.
            FieldDocSortedHitQueue merge(resolved, size);
            {
                // The second part's criteria are not used.
                FieldDocSortedHitQueue discard(unused, 1);
            }
            for (std::vector<FieldDoc*>* part : {&a, &b}) {
                for (FieldDoc*& record : *part) {
                    if (!merge.insert(record)) {
                        // The part is sorted best first, so once a record is refused those after
                        // it cannot get in either.
                        break;
                    }
                    // The queue owns an accepted record. Clearing the pointer keeps releaseAll
                    // below from releasing it a second time, while the refused record and those
                    // not offered are released there.
                    record = nullptr;
                }
                releaseAll(*part);
            }
            std::vector<FieldDoc*> merged(static_cast<size_t>(merge.size()));
            for (size_t i = merged.size(); i-- > 0;) {
                merged[i] = merge.pop();
            }
            ASSERT_EQ(std::min<size_t>(static_cast<size_t>(size), docs.size()), merged.size());
            for (size_t i = 0; i < merged.size(); ++i) {
                // The moved numbers are those of the single corpus, so brute force over all 50
                // documents gives the expected order.
                EXPECT_EQ(expected[i], merged[i]->doc) << "rank " << i;
            }
            releaseAll(merged);
        }
    }
}

TEST(FieldDocSortedHitQueueTest, RefusesAutomaticAndUnknownCriteria) {
    struct Case {
        int32_t type;
        const char* message;
    };
    const Case cases[] = {
        {SortField::Automatic, "FieldDocSortedHitQueue cannot use an AUTO SortField"},
        {7, "invalid SortField type"},
        {-1, "invalid SortField type"},
    };
    for (const Case& c : cases) {
        SortField** fields = new SortField* [2] { new SortField(u"n", c.type, false), nullptr };
        // Creating the queue with such a type raises no error; the type matters when two records
        // are first compared.
        FieldDocSortedHitQueue queue(fields, 3);
        util::Comparable** one = new util::Comparable* [2] { new util::Compare::Int32(1), nullptr };
        util::Comparable** two = new util::Comparable* [2] { new util::Compare::Int32(2), nullptr };
        // The queue is empty at this point, so there is nothing to compare and the insert
        // succeeds.
        queue.insert(new FieldDoc(0, 1.0, one));
        FieldDoc* other = new FieldDoc(1, 1.0, two);
        // The record is in the heap when the comparison fails, so the queue releases it.
        VORNIX_EXPECT_ERROR(queue.insert(other), ErrorRuntime, c.message);
    }
}

TEST(FieldDocSortedHitQueueTest, SetSortFieldsTakesOnlyWhenEmptyAndNullClears) {
    SortField** fields =
        new SortField* [2] { new SortField(u"n", SortField::ByInt, false), nullptr };
    // A queue may start without criteria and get them later through setSortFields.
    FieldDocSortedHitQueue queue(nullptr, 2);
    EXPECT_EQ(nullptr, queue.getFields());
    queue.setSortFields(fields);
    EXPECT_EQ(fields, queue.getFields());
    SortField** ignored = new SortField* [1] { nullptr };
    // Criteria are already set, so this call takes nothing and the test still has to delete its
    // array.
    queue.setSortFields(ignored);
    EXPECT_EQ(fields, queue.getFields());
    delete[] ignored;
    // Taken by the caller, then cleared: the queue releases nothing.
    SortField** taken = queue.getFields();
    queue.setSortFields(nullptr);
    EXPECT_EQ(nullptr, queue.getFields());
    // Clearing with null left the field and the array to the test, which frees them here, the
    // field before the array that holds it.
    releaseRef(taken[0]);
    delete[] taken;
}

}  // namespace
}  // namespace search
}  // namespace vornix
