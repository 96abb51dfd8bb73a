// The field cache: values per document, type detection, errors, identity per reader and
// release at close.
#include "vornix/search/FieldCache.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/IndexBuilder.h"
#include "support/SearchIndex.h"
#include "support/SortIndex.h"
#include "vornix/index/IndexReader.h"
#include "vornix/search/CachingWrapperFilter.h"
#include "vornix/search/FieldCacheImpl.h"
#include "vornix/search/FieldSortedHitQueue.h"
#include "vornix/search/PrefixFilter.h"
#include "vornix/search/ScoreDocComparator.h"
#include "vornix/search/Sort.h"
#include "vornix/search/SortComparator.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/Equators.h"

namespace vornix {
namespace search {
namespace {

using testsupport::FieldValues;
using testsupport::SortIndex;

// Checks a cache that turns the terms of an index field into one value per document, against small
// indexes whose values are worked out by hand. A SortIndex supplies the reader, the cache loads an
// entry for a reader, a field and a kind of value, and the tests read the entry's array by
// document number. Entries belong to the cache and go when their reader is closed or destroyed, so
// the tests compare entry pointers to see whether a request was answered from the cache.
// CountingComparator counts its comparables to show that they are shared per term and released
// with the entry.
std::u16string textOf(const TCHAR* text) {
    return text == nullptr ? u"<null>" : std::u16string(text);
}

// Counts how many of its comparables are alive.
class CountingComparator : public SortComparator {
  public:
    // Owns a duplicate of the term text, which the destructor frees through getValue(), and
    // reports its birth and death to the comparator's counter.
    class Value : public util::Compare::TChar {
      public:
        Value(const TCHAR* text, std::atomic<int32_t>* alive_)
            : util::Compare::TChar(util::duplicateText(text)), alive(alive_) {
            ++*alive;
        }
        ~Value() override {
            --*alive;
            delete[] getValue();
        }

      private:
        // Points into the comparator that made this value, so the comparator has to outlive the
        // cache entry holding the value.
        std::atomic<int32_t>* alive;
    };

    const TCHAR* name() override { return u"counting"; }
    // All objects of this class share one name and one hash code, so a cache has to tell two of
    // them apart by other means, such as their address.
    int32_t hashCode() override { return 77; }
    util::Comparable* getComparable(const TCHAR* termText) override {
        ++made;
        return new Value(termText, &alive);
    }

    std::atomic<int32_t> alive{0};
    // Counts the comparables ever made and does not fall, while alive drops as they are destroyed.
    int32_t made = 0;
};

// Fields: "n" integers (document 3 has none, document 4 a trailing letter), "f" floats,
// "s" strings with document 2 empty-handed, "t" several terms per document.
std::vector<FieldValues> smallDocs() {
    // Documents 3 and 4 have no "tt", and document 4 has no "f" either. In document 0 "tt" yields
    // the two terms "x" and "y".
    return {
        {{u"n", u"7"}, {u"f", u"1.5"}, {u"s", u"b"}, {u"tt", u"x y"}},
        {{u"n", u"-3"}, {u"f", u"-2e1"}, {u"s", u"a"}, {u"tt", u"y"}},
        {{u"n", u"12"}, {u"f", u"0.25"}, {u"tt", u"w"}},
        {{u"f", u"3"}, {u"s", u"a"}},
        {{u"n", u"42x"}, {u"s", u"c"}},
    };
}

class FieldCacheTest : public ::testing::Test {
  protected:
    FieldCacheTest() : index(smallDocs()), reader(index.reader) {}

    // Declared before reader, because members are initialised in this order and reader is copied
    // from it.
    SortIndex index;
    index::IndexReader* reader;
    // As the last member it is destroyed first, while the index and its reader still exist.
    FieldCacheImpl cache;
};

TEST_F(FieldCacheTest, IntsReadEachDocumentsTermAndZeroWithout) {
    FieldCacheAuto* entry = cache.getInts(reader, u"n");
    ASSERT_EQ(FieldCacheAuto::IntArray, entry->contentType);
    ASSERT_EQ(5, entry->contentLen);
    // Document 4 holds "42x": reading stops at the letter and gives 42. Document 3 has no term and
    // gets 0, which cannot be told from a stored zero.
    const int32_t expected[] = {7, -3, 12, 0, 42};
    for (int32_t d = 0; d < 5; ++d) {
        EXPECT_EQ(expected[d], entry->intArray[d]) << d;
    }
}

TEST_F(FieldCacheTest, FloatsReadDecimalsWithExponents) {
    FieldCacheAuto* entry = cache.getFloats(reader, u"f");
    ASSERT_EQ(FieldCacheAuto::FloatArray, entry->contentType);
    // "-2e1" reads as -2 times 10, so -20. Document 4 has no "f" and gets 0.
    const double expected[] = {1.5, -20.0, 0.25, 3.0, 0.0};
    for (int32_t d = 0; d < 5; ++d) {
        EXPECT_DOUBLE_EQ(expected[d], entry->floatArray[d]) << d;
    }
}

TEST_F(FieldCacheTest, StringsAreCopiesAndNullWithoutATerm) {
    FieldCacheAuto* entry = cache.getStrings(reader, u"s");
    ASSERT_EQ(FieldCacheAuto::StringArray, entry->contentType);
    EXPECT_TRUE(entry->ownContents);
    // Six values for five documents: the array has one more slot, at index 5, holding null. textOf
    // turns null into "<null>" so that a missing string can be compared like the others.
    const char16_t* expected[] = {u"b", u"a", u"<null>", u"a", u"c", u"<null>"};
    for (int32_t d = 0; d <= 5; ++d) {
        EXPECT_EQ(std::u16string(expected[d]), textOf(entry->stringArray[d])) << d;
    }
    // Two documents with the same term hold separate copies.
    EXPECT_NE(entry->stringArray[1], entry->stringArray[3]);
}

TEST_F(FieldCacheTest, StringIndexOrdersTermsAndGivesZeroToDocumentsWithout) {
    FieldCacheAuto* entry = cache.getStringIndex(reader, u"s");
    ASSERT_EQ(FieldCacheAuto::StringIndexType, entry->contentType);
    FieldCache::StringIndex* si = entry->stringIndex;
    // Three distinct terms plus the null at slot 0 make 4. The lookup array has a further null
    // behind them, at index 4.
    EXPECT_EQ(4, si->count);
    EXPECT_EQ(nullptr, si->lookup[0]);
    EXPECT_EQ(u"a", textOf(si->lookup[1]));
    EXPECT_EQ(u"b", textOf(si->lookup[2]));
    EXPECT_EQ(u"c", textOf(si->lookup[3]));
    EXPECT_EQ(nullptr, si->lookup[4]);
    // The numbers are positions in the lookup array: "b" is 2, "a" is 1, "c" is 3. Comparing two
    // of them orders the documents by their strings without reading text, with documents that have
    // no term in front.
    const int32_t expected[] = {2, 1, 0, 1, 3};
    for (int32_t d = 0; d < 5; ++d) {
        EXPECT_EQ(expected[d], si->order[d]) << d;
    }
}

TEST(FieldCacheStringIndex, ThreeDocumentsTwoTermsOneWithout) {
    // The terms are numbered by their sort order and not by document: "b" of document 0 gets 2,
    // "a" of document 1 gets 1. Document 2 has another field only, and keeps 0.
    SortIndex index({{{u"s", u"b"}}, {{u"s", u"a"}}, {{u"other", u"z"}}});
    FieldCacheImpl cache;
    FieldCache::StringIndex* si = cache.getStringIndex(index.reader, u"s")->stringIndex;
    EXPECT_EQ(3, si->count);
    EXPECT_EQ(nullptr, si->lookup[0]);
    EXPECT_EQ(u"a", textOf(si->lookup[1]));
    EXPECT_EQ(u"b", textOf(si->lookup[2]));
    EXPECT_EQ(2, si->order[0]);
    EXPECT_EQ(1, si->order[1]);
    EXPECT_EQ(0, si->order[2]);
}

// A document holding several terms of the field (a tokenized field) cannot be sorted:
// every kind of entry refuses it, naming the field, and stores nothing.
TEST_F(FieldCacheTest, RefusesAFieldWhoseDocumentsHoldSeveralTerms) {
    const char* message =
        "cannot sort by field \"tt\": document 0 holds more than one of its terms, as a "
        "tokenized field does; sort by an untokenized field";
    CountingComparator custom;
    // The second round shows that the failed requests stored nothing, since a stored entry would
    // be returned instead of the error.
    for (int round = 0; round < 2; ++round) {
        VORNIX_EXPECT_ERROR(cache.getStrings(reader, u"tt"), ErrorRuntime, message);
        VORNIX_EXPECT_ERROR(cache.getStringIndex(reader, u"tt"), ErrorRuntime, message);
        VORNIX_EXPECT_ERROR(cache.getInts(reader, u"tt"), ErrorRuntime, message);
        VORNIX_EXPECT_ERROR(cache.getFloats(reader, u"tt"), ErrorRuntime, message);
        VORNIX_EXPECT_ERROR(cache.getAuto(reader, u"tt"), ErrorRuntime, message);
        VORNIX_EXPECT_ERROR(cache.getCustom(reader, u"tt", &custom), ErrorRuntime, message);
    }
    // Here four distinct terms stand against two documents, so the terms outnumber the documents,
    // and the error still names document 0.
    SortIndex two({{{u"tt", u"a b c"}}, {{u"tt", u"d"}}});
    VORNIX_EXPECT_ERROR(cache.getStringIndex(two.reader, u"tt"), ErrorRuntime, message);
}

TEST_F(FieldCacheTest, AutomaticTypeFollowsTheFirstTerm) {
    struct Case {
        const char16_t* first;
        uint8_t type;
    };
    // A sign or a trailing blank still makes an integer; a decimal point, an exponent or one
    // closing "f" makes a float. "12x" is taken as a string here, although getInts, when asked
    // outright, reads the digits of such a term.
    const Case cases[] = {
        {u"7", FieldCacheAuto::IntArray},          {u"-3", FieldCacheAuto::IntArray},
        {u"+12 ", FieldCacheAuto::IntArray},       {u"1.5e3", FieldCacheAuto::FloatArray},
        {u"2.0f", FieldCacheAuto::FloatArray},     {u"-.5E-2", FieldCacheAuto::FloatArray},
        {u"abc", FieldCacheAuto::StringIndexType}, {u"2.0ff", FieldCacheAuto::StringIndexType},
        {u"12x", FieldCacheAuto::StringIndexType},
    };
    // "zzz" sorts after each of the case texts, so the case text is the first term of the field.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first, c.first + std::char_traits<char16_t>::length(c.first)));
        // The first term decides, whatever the later ones look like.
        SortIndex one({{{u"v", c.first}}, {{u"v", u"zzz"}}});
        FieldCacheImpl local;
        FieldCacheAuto* entry = local.getAuto(one.reader, u"v");
        EXPECT_EQ(c.type, entry->contentType);
    }
}

TEST_F(FieldCacheTest, AutomaticEntryIsTheSameAsTheTypedOne) {
    FieldCacheAuto* automatic = cache.getAuto(reader, u"n");
    // The automatic request ran first, so the typed request has to find the entry that one stored.
    EXPECT_EQ(automatic, cache.getInts(reader, u"n"));
    EXPECT_EQ(automatic, cache.getAuto(reader, u"n"));
    FieldCacheAuto* strings = cache.getAuto(reader, u"s");
    EXPECT_EQ(strings, cache.getStringIndex(reader, u"s"));
    // Plain strings and the string index are different kinds of entry for the same field, so they
    // are stored apart.
    EXPECT_NE(strings, cache.getStrings(reader, u"s"));
}

TEST_F(FieldCacheTest, EntriesAreKeptPerReaderAndField) {
    FieldCacheAuto* ints = cache.getInts(reader, u"n");
    // An equal name in another buffer finds the same entry.
    std::u16string name(u"n");
    EXPECT_EQ(ints, cache.getInts(reader, name.c_str()));
    EXPECT_NE(ints, cache.getInts(reader, u"f"));
    // The casts bring both pointers to one type for the comparison; the kind of value is part of
    // what identifies an entry.
    EXPECT_NE(static_cast<void*>(ints), static_cast<void*>(cache.getFloats(reader, u"n")));
    SortIndex other(smallDocs());
    FieldCacheAuto* otherInts = cache.getInts(other.reader, u"n");
    EXPECT_NE(ints, otherInts);
    EXPECT_EQ(2, cache.readerCount());
    // Closing the reader drops its entries, so otherInts must not be read after this line. The
    // fixture's reader keeps its own entries.
    other.closeReader();
    EXPECT_EQ(1, cache.readerCount());
}

TEST(FieldCacheErrors, NoTermsAtAllAndUnindexedFields) {
    // "zz" sorts after every field of the dictionary, "aa" before them.
    SortIndex index({{{u"m", u"1"}}, {{u"m", u"2"}}});
    FieldCacheImpl cache;
    CountingComparator comparator;
    index::IndexReader* reader = index.reader;
    // Nothing follows "zz" in the dictionary, and all six kinds of request report that as an
    // error. After "aa" come the terms of "m", and there getAuto fails while getInts and
    // getStringIndex below give empty values.
    VORNIX_EXPECT_ERROR(cache.getInts(reader, u"zz"), ErrorRuntime, "no terms in field");
    VORNIX_EXPECT_ERROR(cache.getStringIndex(reader, u"zz"), ErrorRuntime, "no terms in field");
    // The expected texts from here to getCustom end in a blank, unlike the two above.
    VORNIX_EXPECT_ERROR(cache.getFloats(reader, u"zz"), ErrorRuntime, "no terms in field ");
    VORNIX_EXPECT_ERROR(cache.getStrings(reader, u"zz"), ErrorRuntime, "no terms in field ");
    VORNIX_EXPECT_ERROR(cache.getCustom(reader, u"zz", &comparator), ErrorRuntime,
                        "no terms in field ");
    VORNIX_EXPECT_ERROR(cache.getAuto(reader, u"zz"), ErrorRuntime,
                        "no terms in field - cannot determine sort type");
    VORNIX_EXPECT_ERROR(cache.getAuto(reader, u"aa"), ErrorRuntime,
                        "field \"aa\" does not appear to be indexed");
    // A failed load must not leave a record of the reader behind.
    EXPECT_EQ(0, cache.readerCount());
    // A field before the dictionary's fields: all zeros, no error.
    FieldCacheAuto* zeros = cache.getInts(reader, u"aa");
    EXPECT_EQ(0, zeros->intArray[0]);
    EXPECT_EQ(0, zeros->intArray[1]);
    FieldCacheAuto* nulls = cache.getStringIndex(reader, u"aa");
    // The count of 1 is the null slot alone, to which both documents point.
    EXPECT_EQ(1, nulls->stringIndex->count);
    EXPECT_EQ(0, nulls->stringIndex->order[1]);
}

TEST(FieldCacheEmpty, AReaderWithoutDocumentsGivesEmptyEntries) {
    SortIndex index({});
    ASSERT_EQ(0, index.reader->maxDoc());
    FieldCacheImpl cache;
    EXPECT_EQ(0, cache.getInts(index.reader, u"n")->contentLen);
    EXPECT_EQ(0, cache.getFloats(index.reader, u"n")->contentLen);
    FieldCacheAuto* strings = cache.getStrings(index.reader, u"n");
    // Even without documents the array can be read at index 0, where its closing null stands.
    EXPECT_EQ(nullptr, strings->stringArray[0]);
    FieldCache::StringIndex* si = cache.getStringIndex(index.reader, u"n")->stringIndex;
    // The count is 0 here and not 1 as for documents that lack the field: with no documents the
    // null slot is not counted, though it can still be read.
    EXPECT_EQ(0, si->count);
    EXPECT_EQ(nullptr, si->lookup[0]);
    // Nothing to guess from: the empty string index, not an error.
    FieldCacheAuto* automatic = cache.getAuto(index.reader, u"n");
    EXPECT_EQ(FieldCacheAuto::StringIndexType, automatic->contentType);
    EXPECT_EQ(0, automatic->contentLen);
}

TEST_F(FieldCacheTest, CustomEntriesShareOneComparablePerTermAndDieWithTheReader) {
    CountingComparator comparator;
    {
        // The index lives in an inner block so that its reader is gone before the comparator whose
        // counter the values use.
        SortIndex own(smallDocs());
        FieldCacheAuto* entry = cache.getCustom(own.reader, u"s", &comparator);
        ASSERT_EQ(FieldCacheAuto::ComparableArray, entry->contentType);
        EXPECT_EQ(3, comparator.made);  // a, b, c
        EXPECT_EQ(3, comparator.alive.load());
        // Documents 1 and 3 both hold "a" and share one object. Releasing the entry therefore has
        // to free by term and not by array slot, or this object would be freed twice.
        EXPECT_EQ(entry->comparableArray[1], entry->comparableArray[3]);
        EXPECT_EQ(nullptr, entry->comparableArray[2]);
        EXPECT_EQ(entry, cache.getCustom(own.reader, u"s", &comparator));
        // No comparable was made by the second request, so it was served from the cache.
        EXPECT_EQ(3, comparator.made);
        // A different comparator object is a different key.
        CountingComparator another;
        EXPECT_NE(entry, cache.getCustom(own.reader, u"s", &another));
        // The close must come before another leaves its scope, because its values lower its
        // counter when they are destroyed.
        own.closeReader();
        EXPECT_EQ(0, another.alive.load());
    }
    EXPECT_EQ(0, comparator.alive.load());
}

TEST_F(FieldCacheTest, CustomComparablesOfARefusedFieldAreReleased) {
    CountingComparator comparator;
    SortIndex own({{{u"tt", u"a b"}}, {{u"tt", u"b"}}, {{u"tt", u"c a"}}});
    // "a" then "b" for document 0: refused at its second term, with both comparables freed.
    VORNIX_EXPECT_ERROR(cache.getCustom(own.reader, u"tt", &comparator), ErrorRuntime, nullptr);
    // The load stops at "b", so "c" of document 2 is not turned into a comparable.
    EXPECT_EQ(2, comparator.made);
    EXPECT_EQ(0, comparator.alive.load());
}

TEST_F(FieldCacheTest, DeletedDocumentsKeepTheirZeroAndEntriesAreNotRefreshed) {
    FieldCacheImpl fresh;
    // Deleted before the first load, so the load finds no term for document 0 and its slot stays
    // 0. The other documents keep their numbers.
    reader->deleteDocument(0);
    FieldCacheAuto* entry = fresh.getInts(reader, u"n");
    EXPECT_EQ(0, entry->intArray[0]);
    EXPECT_EQ(-3, entry->intArray[1]);
    reader->deleteDocument(1);
    // Document 1 was deleted after the load, and the stored entry still shows its old value.
    EXPECT_EQ(-3, fresh.getInts(reader, u"n")->intArray[1]);
}

TEST(FieldCacheStaleReaders, AReaderInThePlaceOfOneDestroyedUnclosedGetsItsOwnEntries) {
    // A reader released without close(); the next reader often lands at the same address.
    // Its entries must be its own, never the old ones, whether the old reader had another
    // document count or the same one, and nothing of the old reader may stay behind in the
    // process-wide caches or in a caching filter that outlives it.
    std::vector<int32_t> sizes;
    // Sizes 2 to 12 give eleven readers that differ in document count from their neighbours; the
    // eight fives added below follow with equal counts. That makes nineteen readers, opened one
    // after another.
    for (int32_t size = 2; size <= 12; ++size) {
        sizes.push_back(size);
    }
    sizes.insert(sizes.end(), 8, 5);
    // All indexes are built before the first reader opens, so little is allocated between the
    // release of one reader and the opening of the next. The directories outlive the readers.
    std::vector<std::unique_ptr<store::RAMDirectory>> directories;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<testsupport::DocPlan> plans;
        for (int32_t d = 0; d < sizes[i]; ++d) {
            // Document d of index i holds d + 100 * i, so a value tells which reader it came from:
            // document 2 of index 3 holds 302.
            plans.push_back(
                {{u"n", testsupport::u16(std::to_string(d + 100 * static_cast<int32_t>(i))),
                  document::Field::StoreNo | document::Field::IndexUntokenized}});
        }
        directories.emplace_back(new store::RAMDirectory());
        testsupport::buildIndex(directories.back().get(), plans, {sizes[i]}, false);
    }
    FieldCacheImpl& shared = static_cast<FieldCacheImpl&>(*FieldCache::DEFAULT());
    // Both process-wide caches may already hold readers of other tests, so the checks below count
    // from these starting values.
    const int32_t sharedBefore = shared.readerCount();
    const int32_t comparatorsBefore = FieldSortedHitQueue::comparatorCacheReaders();
    FieldCacheImpl cache;
    RefGuard<index::Term> prefix(new index::Term(u"n", u"1"));
    // One filter serves all the readers in turn, so anything it kept from an earlier one would
    // show in a later count.
    CachingWrapperFilter filter(new PrefixFilter(prefix.get()), true);
    int32_t reused = 0;
    // Kept for comparing addresses only; the reader it points to has already been freed when the
    // next one is opened.
    const void* previous = nullptr;
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "reader " << i << " of " << sizes[i] << " documents");
        const int32_t size = sizes[i];
        const int32_t base = 100 * static_cast<int32_t>(i);
        index::IndexReader* reader = index::IndexReader::open(directories[i].get());
        // Whether an address is reused is up to the allocator, so the number is logged at the end
        // and not checked.
        reused += reader == previous ? 1 : 0;
        previous = reader;
        // The private cache and the process-wide one are both filled, since both must let go of
        // the reader below.
        for (FieldCache* each : {static_cast<FieldCache*>(&cache), FieldCache::DEFAULT()}) {
            FieldCacheAuto* entry = each->getInts(reader, u"n");
            ASSERT_EQ(size, entry->contentLen);
            EXPECT_EQ(base, entry->intArray[0]);
            EXPECT_EQ(base + size - 1, entry->intArray[size - 1]);
        }
        ScoreDocComparator* comparator =
            FieldSortedHitQueue::getCachedComparator(reader, u"n", SortField::ByInt, nullptr);
        // The last document holds a larger value than the first, as no index has fewer than two
        // documents.
        EXPECT_GT(comparator->compare({size - 1, 1.0}, {0, 1.0}), 0);
        // The caller's reference goes first, so that it cannot keep anything alive past the
        // reader.
        releaseRef(comparator);
        int32_t startingWithOne = 0;
        for (int32_t d = 0; d < size; ++d) {
            // Counts the values whose text begins with "1", as the filter should. For index 0
            // these are 0 and 1, giving one; for index 1 they are 100, 101 and 102, giving three.
            startingWithOne += std::to_string(base + d)[0] == '1' ? 1 : 0;
        }
        EXPECT_EQ(startingWithOne, filter.allowedDocs(reader)->count());
        // Several requests were made for this reader, yet it counts once in each cache.
        EXPECT_EQ(sharedBefore + 1, shared.readerCount());
        EXPECT_EQ(comparatorsBefore + 1, FieldSortedHitQueue::comparatorCacheReaders());
        releaseRef(reader);  // without close()
        // Destroying the reader has to clear it from all four places: the private cache, the
        // shared cache, the comparator cache and the filter.
        EXPECT_EQ(0, cache.readerCount());
        EXPECT_EQ(sharedBefore, shared.readerCount());
        EXPECT_EQ(comparatorsBefore, FieldSortedHitQueue::comparatorCacheReaders());
        EXPECT_EQ(0, filter.cachedReaders());
    }
    GTEST_LOG_(INFO) << reused << " readers landed at a freed reader's address";
}

TEST(FieldCacheDefault, IsOneProcessWideCacheDroppedAtClose) {
    FieldCache* shared = FieldCache::DEFAULT();
    EXPECT_EQ(shared, FieldCache::DEFAULT());
    auto* impl = dynamic_cast<FieldCacheImpl*>(shared);
    ASSERT_NE(nullptr, impl);
    const int32_t before = impl->readerCount();
    {
        // Leaving the block destroys the index and with it the reader, and that drops the entry.
        SortIndex index(smallDocs());
        shared->getAuto(index.reader, u"n");
        EXPECT_EQ(before + 1, impl->readerCount());
    }
    EXPECT_EQ(before, impl->readerCount());
}

TEST(FieldCacheConcurrency, ThreadsAskingForOneEntryAllGetTheStoredOne) {
    std::vector<FieldValues> docs;
    for (int32_t d = 0; d < 300; ++d) {
        // 301 is 7 times 43, so the values repeat after 43 documents: document 5 and document 48
        // both hold 35.
        docs.push_back({{u"n", testsupport::u16(std::to_string(d * 7 % 301))}});
    }
    SortIndex index(docs);
    for (int32_t round = 0; round < 5; ++round) {
        // A new cache in each round means that the threads compete for a first load again.
        FieldCacheImpl cache;
        // Sized before the threads start. Each thread writes its own slot, so the vector needs no
        // lock.
        std::vector<FieldCacheAuto*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                // Even threads ask by automatic type and odd ones by integers; both routes must
                // end at the same stored entry.
                seen[t] = t % 2 == 0 ? cache.getAuto(index.reader, u"n")
                                     : cache.getInts(index.reader, u"n");
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (FieldCacheAuto* entry : seen) {
            // A thread whose own load came too late has to return the stored entry and not the one
            // it built.
            EXPECT_EQ(seen[0], entry);
        }
        EXPECT_EQ(7 * 5 % 301, seen[0]->intArray[5]);
    }
}

}  // namespace
}  // namespace search
}  // namespace vornix
