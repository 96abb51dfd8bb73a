// Filters: query, range, prefix, wildcard and date filters against brute force over a seeded
// random corpus; the caching wrapper and the chained filter with every logic code; texts.
#include "vornix/search/Filter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "support/SortIndex.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/document/DateField.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/CachingWrapperFilter.h"
#include "vornix/search/ChainedFilter.h"
#include "vornix/search/DateFilter.h"
#include "vornix/search/PrefixFilter.h"
#include "vornix/search/QueryFilter.h"
#include "vornix/search/RangeFilter.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/WildcardFilter.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::FieldValues;
using testsupport::narrow;
using testsupport::SortIndex;
using testsupport::takeText;
using testsupport::u16;

// Walks the whole range of bits, so a set of any size compares as a plain sorted set of document
// numbers. The pointer must not be null.
std::set<int32_t> members(const util::BitSet* bits) {
    std::set<int32_t> result;
    for (int32_t i = 0; i < bits->size(); ++i) {
        if (bits->get(i)) {
            result.insert(i);
        }
    }
    return result;
}

// The set a filter gives, deleting it when the caller must.
std::set<int32_t> allowed(Filter* filter, index::IndexReader* reader) {
    // The filter must return a set here, since the pointer is used without a null check. A
    // FixedFilter that gives none is therefore asked only from inside a chain.
    util::BitSet* bits = filter->allowedDocs(reader);
    EXPECT_EQ(reader->maxDoc(), bits->size());
    // The numbers are copied out first because the bits may be deleted on the next lines. A filter
    // that keeps its set, such as the caching wrapper, answers false and the bits stay alive for
    // later calls.
    std::set<int32_t> result = members(bits);
    if (filter->callerDeletesBits(bits)) {
        delete bits;
    }
    return result;
}

// A random document: a keyword "k" (sometimes none), a date "d" and a few body words "tt".
struct Doc {
    // When this is false the key still holds a random word that was never indexed, so each
    // predicate on the key has to test this flag first.
    bool hasKey;
    std::u16string key;
    int64_t timeMs;
    std::vector<std::u16string> words;
};

// Gives 1 to maxLength letters from a to d, and maxLength must not be zero because it is a
// divisor. The length is drawn once, before the letters. With maxLength 3 there are 4 + 16 + 64 =
// 84 possible words, so keys in a corpus of 80 are likely to repeat and to fall on the bounds
// under test.
std::u16string randomWord(std::mt19937& random, uint32_t maxLength) {
    std::u16string word;
    for (uint32_t i = 0, len = 1 + random() % maxLength; i < len; ++i) {
        word.push_back(static_cast<char16_t>(u'a' + random() % 4));
    }
    return word;
}

// The corpus depends on the order of the draws as well as on the seed. Adding, removing or moving
// a draw changes every value drawn after it, and so the documents that a known seed gives.
std::vector<Doc> randomCorpus(std::mt19937& random, int32_t count) {
    std::vector<Doc> docs;
    for (int32_t d = 0; d < count; ++d) {
        Doc doc;
        // About one document in six has no key. The key below is drawn in either case, so the flag
        // does not change how many numbers a document takes before its own key length is known.
        doc.hasKey = random() % 6 != 0;
        doc.key = randomWord(random, 3);
        // Times are whole days from day 0 to day 999, in milliseconds. The multiplication is done
        // in 64 bits, as 999 days is about 86 billion.
        doc.timeMs = static_cast<int64_t>(random() % 1000) * 86400000LL;
        for (uint32_t i = 0, n = 1 + random() % 3; i < n; ++i) {
            // A maximum length of 1 makes each body word a single letter from a to d. The same
            // letter may come up twice in one document.
            doc.words.push_back(randomWord(random, 1));
        }
        docs.push_back(doc);
    }
    return docs;
}

// Keeps the order of the documents, because the tests compare positions in this vector with
// document numbers in the index.
std::vector<FieldValues> fieldValuesOf(const std::vector<Doc>& docs) {
    std::vector<FieldValues> values;
    for (const Doc& doc : docs) {
        FieldValues v;
        if (doc.hasKey) {
            // A document without a key leaves the field out instead of storing an empty text. That
            // is why even the empty prefix and the pattern * are expected to pass it over.
            v[u"k"] = doc.key;
        }
        v[u"d"] = takeText(document::DateField::timeToText(doc.timeMs));
        std::u16string body;
        for (const std::u16string& word : doc.words) {
            body += (body.empty() ? u"" : u" ") + word;
        }
        v[u"tt"] = body;
        values.push_back(v);
    }
    return values;
}

// Builds the expected set by asking the predicate about each document in turn. The position in
// docs serves as the document number, so the result can be compared directly with what allowed
// returns.
template <typename Predicate>
std::set<int32_t> bruteForce(const std::vector<Doc>& docs, Predicate allow) {
    std::set<int32_t> result;
    for (int32_t d = 0; d < static_cast<int32_t>(docs.size()); ++d) {
        if (allow(docs[static_cast<size_t>(d)])) {
            result.insert(d);
        }
    }
    return result;
}

// ? one unit, * any run, by backtracking over the last star.
bool wildcardMatches(const std::u16string& pattern, const std::u16string& text) {
    // star is the position of the last star seen, or npos before the first one, and mark is where
    // the text resumes after the run that star takes. Going back to the last star is enough, since
    // an earlier star could gain nothing by taking more.
    size_t p = 0, t = 0, star = std::u16string::npos, mark = 0;
    while (t < text.size()) {
        // The texts matched here hold only the letters a to d, so a star in the pattern never
        // equals a text unit and always reaches the next branch.
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = t;
        } else if (star != std::u16string::npos) {
            // Lets the last star take one more unit and tries the rest again. For *c against acc,
            // the star first takes a and c matches the middle unit, but text is left over; the
            // star then takes ac and the final c completes the match.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so a* accepts a. Anything else left over fails:
    // d*d rejects d, because the second d has nothing to match.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

class FilterCorpusTest : public ::testing::Test {
  protected:
    // The three numbers passed to the index add up to the 80 documents of the corpus, so a change
    // to one side needs the same change on the other.
    FilterCorpusTest()
        : random(seed.value),
          docs(randomCorpus(random, 80)),
          index(fieldValuesOf(docs), {30, 1, 49}) {}

    // These members are initialised in the order of their declaration, whatever the constructor's
    // list says. The generator needs the seed, the corpus needs the generator and the index needs
    // the corpus, so they must stay in this order.
    const testsupport::TestSeed seed;
    std::mt19937 random;
    std::vector<Doc> docs;
    SortIndex index;
};

TEST_F(FilterCorpusTest, RangeFilterMatchesBruteForce) {
    struct Case {
        const char16_t* lower;
        const char16_t* upper;
        bool includeLower;
        bool includeUpper;
    };
    // A null bound means no limit on that side, and its include flag then plays no part in the
    // expected set. The bounds d to a are reversed and zz lies above every possible key, so both
    // expect nothing, while an empty lower bound shuts out no key.
    const Case cases[] = {
        {u"b", u"c", true, true},     {u"b", u"c", false, true},     {u"b", u"c", true, false},
        {u"b", u"c", false, false},   {u"ab", u"cd", false, true},   {nullptr, u"bb", false, true},
        {u"c", nullptr, true, false}, {u"c", nullptr, false, false}, {nullptr, nullptr, true, true},
        {u"d", u"a", true, true},     {u"", u"b", true, true},       {u"zz", nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.lower != nullptr ? c.lower : u"<none>") + " " +
                     narrow(c.upper != nullptr ? c.upper : u"<none>") + " " +
                     std::to_string(c.includeLower) + std::to_string(c.includeUpper));
        RangeFilter filter(u"k", c.lower, c.upper, c.includeLower, c.includeUpper);
        // Keys compare unit by unit, and a longer key sorts after its own prefix. For ab to cd
        // with the lower end left out, aba is in, ab is out, cd is in and cda is out.
        const std::set<int32_t> expected = bruteForce(docs, [&](const Doc& doc) {
            if (!doc.hasKey) {
                return false;
            }
            if (c.lower != nullptr) {
                const std::u16string lower(c.lower);
                if (doc.key < lower || (doc.key == lower && !c.includeLower)) {
                    return false;
                }
            }
            if (c.upper != nullptr) {
                const std::u16string upper(c.upper);
                if (doc.key > upper || (doc.key == upper && !c.includeUpper)) {
                    return false;
                }
            }
            return true;
        });
        EXPECT_EQ(expected, allowed(&filter, index.reader));
        std::unique_ptr<Filter> copy(filter.copy());
        EXPECT_EQ(expected, allowed(copy.get(), index.reader));
    }
    // Both shortcuts include their bound, so a document whose key is exactly b belongs to less and
    // to more.
    std::unique_ptr<RangeFilter> less(RangeFilter::less(u"k", u"b"));
    EXPECT_EQ(bruteForce(docs, [](const Doc& doc) { return doc.hasKey && doc.key <= u"b"; }),
              allowed(less.get(), index.reader));
    std::unique_ptr<RangeFilter> more(RangeFilter::more(u"k", u"b"));
    EXPECT_EQ(bruteForce(docs, [](const Doc& doc) { return doc.hasKey && doc.key >= u"b"; }),
              allowed(more.get(), index.reader));
}

TEST_F(FilterCorpusTest, PrefixAndWildcardFiltersMatchBruteForce) {
    // The empty prefix expects every document that has a key. The prefix abcd is longer than the
    // longest key and z is not among the letters drawn, so both expect an empty set.
    for (const char16_t* prefix : {u"a", u"bc", u"dd", u"", u"abcd", u"z"}) {
        SCOPED_TRACE(narrow(prefix));
        RefGuard<index::Term> term(new index::Term(u"k", prefix));
        PrefixFilter filter(term.get());
        const std::u16string head(prefix);
        EXPECT_EQ(bruteForce(docs,
                             [&](const Doc& doc) {
                                 // compare shortens the range to the length of the key, so a key
                                 // shorter than the prefix compares as unequal instead of reading
                                 // past its end.
                                 return doc.hasKey && doc.key.compare(0, head.size(), head) == 0;
                             }),
                  allowed(&filter, index.reader));
    }
    // These cover a star at the end, at the start, in the middle and alone, with and without
    // single-unit marks. The pattern x* starts with a letter no key has and expects nothing.
    for (const char16_t* pattern : {u"a*", u"?b", u"*c", u"b?*", u"*", u"a?c", u"d*d", u"x*"}) {
        SCOPED_TRACE(narrow(pattern));
        RefGuard<index::Term> term(new index::Term(u"k", pattern));
        WildcardFilter filter(term.get());
        EXPECT_EQ(bruteForce(docs,
                             [&](const Doc& doc) {
                                 return doc.hasKey && wildcardMatches(pattern, doc.key);
                             }),
                  allowed(&filter, index.reader));
    }
}

TEST_F(FilterCorpusTest, DateFiltersAreInclusiveAtBothEnds) {
    const int64_t day = 86400000LL;
    // Bounds on document times, between them and beyond them all.
    const int64_t times[] = {0,         docs[0].timeMs, docs[1].timeMs, 500 * day + 1,
                             999 * day, 2000 * day};
    // Each of the six times is paired with each of the others and with itself. When from is later
    // than to, no time passes both tests and the expected set is empty; when both equal a
    // document's time, that document must be allowed.
    for (int64_t from : times) {
        for (int64_t to : times) {
            SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
            DateFilter filter(u"d", from, to);
            EXPECT_EQ(
                bruteForce(docs,
                           [&](const Doc& doc) { return doc.timeMs >= from && doc.timeMs <= to; }),
                allowed(&filter, index.reader));
        }
        // The one-sided filters take their bound as included too. Using the time of a document as
        // the bound, as docs[0] does, is what would show an end that had been left out.
        std::unique_ptr<DateFilter> before(DateFilter::before(u"d", from));
        EXPECT_EQ(bruteForce(docs, [&](const Doc& doc) { return doc.timeMs <= from; }),
                  allowed(before.get(), index.reader));
        std::unique_ptr<DateFilter> after(DateFilter::after(u"d", from));
        EXPECT_EQ(bruteForce(docs, [&](const Doc& doc) { return doc.timeMs >= from; }),
                  allowed(after.get(), index.reader));
    }
}

TEST_F(FilterCorpusTest, QueryFilterAllowsWhatTheQueryMatches) {
    // The letter q is never drawn, so it checks a query that matches nothing.
    for (const char16_t* word : {u"a", u"b", u"d", u"q"}) {
        RefGuard<TermQuery> query(testsupport::newTermQuery(u"tt", word));
        QueryFilter filter(query.get());
        const std::set<int32_t> expected = bruteForce(docs, [&](const Doc& doc) {
            for (const std::u16string& w : doc.words) {
                if (w == word) {
                    return true;
                }
            }
            return false;
        });
        EXPECT_EQ(expected, allowed(&filter, index.reader));
        std::unique_ptr<Filter> copy(filter.copy());
        // The copy must hold a query object of its own and not the pointer of the original, while
        // still allowing the same documents.
        EXPECT_NE(filter.getQuery(), static_cast<QueryFilter*>(copy.get())->getQuery());
        EXPECT_EQ(expected, allowed(copy.get(), index.reader));
    }
}

// Tests both ends of the accepted times: -1 is refused below, one millisecond past LatestTimeMs is
// refused above, and LatestTimeMs itself is accepted.
TEST(FilterDates, RefusesTimesTheDateTextCannotHold) {
    VORNIX_EXPECT_ERROR(DateFilter(u"d", -1, 5), ErrorIllegalArgument, "time too early");
    VORNIX_EXPECT_ERROR(DateFilter::after(u"d", DateFilter::LatestTimeMs + 1), ErrorIllegalArgument,
                        "time too late (past DATEFIELD_DATE_MAX");
    std::unique_ptr<DateFilter> latest(DateFilter::after(u"d", DateFilter::LatestTimeMs));
    EXPECT_NE(nullptr, latest.get());
}

TEST(FilterTexts, EachFilterWritesItsTextForm) {
    RefGuard<index::Term> prefix(new index::Term(u"f", u"ab"));
    // A term with an empty field name, for which the text form leaves out the name and the colon.
    RefGuard<index::Term> bare(new index::Term(u"", u"ab"));
    RefGuard<index::Term> pattern(new index::Term(u"f", u"a?c*"));
    RefGuard<TermQuery> query(testsupport::newTermQuery(u"tt", u"x"));
    std::unique_ptr<TCHAR[]> d0(document::DateField::timeToText(0));
    std::unique_ptr<TCHAR[]> d1(document::DateField::timeToText(1000));
    // These two filters go into several chains below, so the test holds its own reference to each
    // and gives it up after the loop.
    auto* range = new RangeFilter(u"f", u"a", u"m", false, true);
    auto* wrapped = new CachingWrapperFilter(new PrefixFilter(prefix.get()), true);
    // The null pointer ends the list, as no count is passed to the chain. The logic array has no
    // such end mark and needs one entry for each filter.
    Filter* chain[] = {range, wrapped, nullptr};
    int32_t logic[] = {ChainedFilter::Xor, ChainedFilter::AndNot};
    struct Case {
        Filter* filter;
        std::u16string text;
    };
    // The brackets in a range text say nothing about included ends: the lower bound a is left out
    // of the filter and still appears as [a-m]. Logic code 6 is written as USER, while code 4 has
    // no name, which accounts for the extra spaces in its text.
    Case cases[] = {
        {new QueryFilter(query.get()), u"QueryFilter(tt:x)"},
        {new RangeFilter(u"f", u"a", u"m", false, true), u"f: [a-m]"},
        {RangeFilter::less(u"f", u"m"), u"f: [-m]"},
        {RangeFilter::more(u"f", u"a"), u"f: [a-]"},
        {new PrefixFilter(prefix.get()), u"f:ab*"},
        {new PrefixFilter(bare.get()), u"ab*"},
        {new WildcardFilter(pattern.get()), u"f:a?c*"},
        {new DateFilter(u"d", 0, 1000),
         u"d: [" + std::u16string(d0.get()) + u"-" + std::u16string(d1.get()) + u"]"},
        {new CachingWrapperFilter(new PrefixFilter(prefix.get()), true),
         u"CachingWrapperFilter(f:ab*)"},
        {new ChainedFilter(chain, logic),
         u"ChainedFilter: [XOR f: [a-m] ANDNOT "
         u"CachingWrapperFilter(f:ab*)]"},
        {new ChainedFilter(chain), u"ChainedFilter: [OR f: [a-m] OR CachingWrapperFilter(f:ab*)]"},
        {new ChainedFilter(chain, 6),
         u"ChainedFilter: [USER f: [a-m] USER "
         u"CachingWrapperFilter(f:ab*)]"},
        {new ChainedFilter(chain, 4), u"ChainedFilter: [ f: [a-m]  CachingWrapperFilter(f:ab*)]"},
        {new ChainedFilter(nullptr), u"ChainedFilter: []"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.text, takeText(c.filter->toString()));
        std::unique_ptr<Filter> copy(c.filter->copy());
        EXPECT_EQ(c.text, takeText(copy->toString()));
        // The copy lives until the end of this pass, so it is destroyed after the test has given
        // up its reference to the original.
        releaseRef(c.filter);
    }
    releaseRef(range);
    releaseRef(wrapped);
}

// ---- caching and chaining

// Allows a fixed set (or gives none), counting its computations; the caller deletes each
// set unless the filter is told to keep them.
class FixedFilter : public Filter {
  public:
    FixedFilter(std::set<int32_t> docs_, bool none_ = false, bool keeps_ = false)
        : docs(std::move(docs_)), none(none_), keeps(keeps_) {}
    // kept stays null unless the filter keeps its sets, and deleting null does nothing. Otherwise
    // this is the one place that frees the set, in step with callerDeletesBits answering false.
    ~FixedFilter() override { delete kept; }
    // A copy takes over the settings but not the kept set or the count, so two filters never
    // delete the same bits.
    Filter* copy() const override { return new FixedFilter(docs, none, keeps); }
    util::BitSet* allowedDocs(index::IndexReader* reader) override {
        // Counted before the early returns, so a call that gives null or the kept set counts as
        // well.
        ++computed;
        if (none) {
            return nullptr;
        }
        // The kept set is returned whichever reader is passed, so a filter that keeps its set
        // should be used with one reader.
        if (keeps && kept != nullptr) {
            return kept;
        }
        auto* bits = new util::BitSet(reader->maxDoc());
        // Each number must be below maxDoc of the reader, so the fixed set has to suit the
        // smallest index it is used with.
        for (int32_t d : docs) {
            bits->set(d);
        }
        if (keeps) {
            kept = bits;
        }
        return bits;
    }
    bool callerDeletesBits(util::BitSet*) override { return !keeps; }
    TCHAR* toString() const override { return util::duplicateText(u"fixed"); }

    std::set<int32_t> docs;
    bool none;
    bool keeps;
    util::BitSet* kept = nullptr;
    // Atomic because the filter can be asked from several threads in the caching test.
    std::atomic<int32_t> computed{0};
};

std::vector<FieldValues> plainDocs(int32_t count) {
    return std::vector<FieldValues>(static_cast<size_t>(count), FieldValues{{u"k", u"x"}});
}

TEST(CachingWrapperFilterTest, GivesTheSameSetPerReaderAndANewOneForAnother) {
    SortIndex first(plainDocs(4));
    SortIndex second(plainDocs(6));
    // The flag true on the next line hands this filter over to the wrapper. The plain pointer
    // stays usable for reading the count as long as the wrapper lives.
    FixedFilter* inner = new FixedFilter({1, 2});
    CachingWrapperFilter caching(inner, true);
    util::BitSet* a = caching.allowedDocs(first.reader);
    EXPECT_FALSE(caching.callerDeletesBits(a));
    EXPECT_EQ(a, caching.allowedDocs(first.reader));
    util::BitSet* b = caching.allowedDocs(second.reader);
    EXPECT_NE(a, b);
    EXPECT_EQ(6, b->size());
    // Three requests have been made so far, but the second one for the first reader came from the
    // cache.
    EXPECT_EQ(2, inner->computed.load());
    EXPECT_EQ(2, caching.cachedReaders());
    caching.forgetReader(first.reader);
    EXPECT_EQ(1, caching.cachedReaders());
    // Asking again after the entry was dropped computes a new set, which raises the count to 3.
    // The old pointer a is not used from here on.
    EXPECT_EQ((std::set<int32_t>{1, 2}), members(caching.allowedDocs(first.reader)));
    EXPECT_EQ(3, inner->computed.load());
    // Closing a reader drops its entry.
    second.closeReader();
    // The request above had cached the first reader again, making two entries, so one is left once
    // the second reader closes.
    EXPECT_EQ(1, caching.cachedReaders());
    // A copy wraps a copy of the filter and starts empty.
    std::unique_ptr<Filter> copy(caching.copy());
    auto* copied = static_cast<CachingWrapperFilter*>(copy.get());
    EXPECT_NE(inner, copied->getWrapped());
    EXPECT_EQ(0, copied->cachedReaders());
}

TEST(CachingWrapperFilterTest, KeepsTheWrappedFiltersOwnSetsWithoutDeletingThem) {
    SortIndex index(plainDocs(3));
    FixedFilter inner({0}, false, true);
    {
        // The inner block ends the wrapper's life before the kept set is read below. With false
        // the wrapper does not own the inner filter, which lives on the stack and must not be
        // deleted.
        CachingWrapperFilter caching(&inner, false);
        // Creating the wrapper computes nothing; the set appears at the first request.
        EXPECT_EQ(inner.kept == nullptr, true);
        util::BitSet* bits = caching.allowedDocs(index.reader);
        EXPECT_EQ(inner.kept, bits);
    }
    // The wrapper neither deleted the set (the inner filter does) nor the inner filter.
    EXPECT_EQ((std::set<int32_t>{0}), members(inner.kept));
}

TEST(CachingWrapperFilterTest, ThreadsAskingAtOnceComputeTheSetOnce) {
    std::vector<FieldValues> docs(500, FieldValues{{u"k", u"x"}});
    SortIndex index(docs);
    FixedFilter* inner = new FixedFilter({3, 499});
    CachingWrapperFilter caching(inner, true);
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never moves. No lock is needed for that.
    std::vector<util::BitSet*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // The index t is captured by value because the loop changes it while threads may still be
        // starting. The other objects are captured by reference and outlive the threads, which are
        // joined below.
        threads.emplace_back([&, t] { seen[t] = caching.allowedDocs(index.reader); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (util::BitSet* bits : seen) {
        EXPECT_EQ(seen[0], bits);
    }
    // A count of 1 means that a thread arriving during the computation must get that result
    // instead of starting another one.
    EXPECT_EQ(1, inner->computed.load());
}

TEST(CachingWrapperFilterTest, AReaderAtTheAddressOfAClosedOneGetsItsOwnSet) {
    FixedFilter* inner = new FixedFilter({0});
    CachingWrapperFilter caching(inner, true);
    for (int32_t size = 1; size <= 6; ++size) {
        // Each index is destroyed at the end of its pass, so the next reader may be placed at the
        // same address. The sizes differ from pass to pass, so a set left over from an earlier
        // reader would show by its size.
        SortIndex index(plainDocs(size));
        util::BitSet* bits = caching.allowedDocs(index.reader);
        EXPECT_EQ(size, bits->size());
    }
    EXPECT_EQ(6, inner->computed.load());
}

class ChainedFilterTest : public ::testing::Test {
  protected:
    ChainedFilterTest() : index(plainDocs(4)) {}

    // The list is taken by value so that the closing null pointer can be added without touching
    // the caller's list. The chain is used up before the list goes away.
    std::set<int32_t> chain(std::vector<Filter*> filters, int32_t logic) {
        filters.push_back(nullptr);
        ChainedFilter chained(filters.data(), logic);
        return allowed(&chained, index.reader);
    }

    SortIndex index;
};

TEST_F(ChainedFilterTest, EveryLogicCodeOverTwoSets) {
    FixedFilter first({1, 2});
    FixedFilter second({2, 3});
    struct Case {
        int32_t logic;
        std::set<int32_t> expected;
    };
    // Document 0 is in neither set and 2 is in both. That separates the negated conjunction, {0,
    // 1, 3}, from a plain subtraction, which would give {1}. The codes 4 and -2 have no operation
    // of their own and act like Or.
    const Case cases[] = {
        {ChainedFilter::Or, {1, 2, 3}},
        {ChainedFilter::And, {2}},
        // The negation of the conjunction.
        {ChainedFilter::AndNot, {0, 1, 3}},
        {ChainedFilter::Xor, {1, 3}},
        {4, {1, 2, 3}},
        {-2, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logic);
        EXPECT_EQ(c.expected, chain({&first, &second}, c.logic));
    }
}

TEST_F(ChainedFilterTest, NoFiltersAllowNothingAndAMissingSetAllowsEverything) {
    EXPECT_EQ(std::set<int32_t>{}, chain({}, ChainedFilter::Or));
    FixedFilter none({}, true);
    FixedFilter some({1});
    // A filter that gives null counts as allowing all four documents, whether it comes first or
    // later. Under And it therefore changes nothing, and under Xor it turns {1} into {0, 2, 3}.
    EXPECT_EQ((std::set<int32_t>{0, 1, 2, 3}), chain({&none}, ChainedFilter::And));
    EXPECT_EQ((std::set<int32_t>{1}), chain({&none, &some}, ChainedFilter::And));
    EXPECT_EQ((std::set<int32_t>{1}), chain({&some, &none}, ChainedFilter::And));
    EXPECT_EQ((std::set<int32_t>{0, 2, 3}), chain({&some, &none}, ChainedFilter::Xor));
}

TEST_F(ChainedFilterTest, ALogicArrayAppliesEntryIToFilterI) {
    FixedFilter a({0, 1});
    FixedFilter b({1, 2});
    FixedFilter c({3});
    Filter* filters[] = {&a, &b, &c, nullptr};
    // The first entry is not applied: with AND it would make no difference, with XOR it
    // would; it only shows in the text.
    int32_t logic[] = {ChainedFilter::Xor, ChainedFilter::And, ChainedFilter::Or};
    ChainedFilter chained(filters, logic);
    // The chain starts from {0, 1}, And with {1, 2} leaves {1}, and Or with {3} gives {1, 3}.
    // Entries shifted by one filter would give an empty set instead: Xor makes {0, 2}, and And
    // with {3} removes both.
    EXPECT_EQ((std::set<int32_t>{1, 3}), allowed(&chained, index.reader));
}

TEST_F(ChainedFilterTest, ACachedFirstSetIsCopiedNotChanged) {
    CachingWrapperFilter cached(new FixedFilter({0, 1, 2}), true);
    FixedFilter other({1});
    util::BitSet* before = cached.allowedDocs(index.reader);
    EXPECT_EQ((std::set<int32_t>{1}), chain({&cached, &other}, ChainedFilter::And));
    EXPECT_EQ(before, cached.allowedDocs(index.reader));
    // Combining in place would have cut the cached set down to {1}, and every later request for
    // this reader would then get the wrong documents.
    EXPECT_EQ((std::set<int32_t>{0, 1, 2}), members(before));
    // As a later filter the cached set is read, not deleted.
    EXPECT_EQ((std::set<int32_t>{0, 2}), chain({&other, &cached}, ChainedFilter::Xor));
    EXPECT_EQ((std::set<int32_t>{0, 1, 2}), members(cached.allowedDocs(index.reader)));
}

TEST_F(ChainedFilterTest, UserLogicWithoutAnImplementationFails) {
    FixedFilter a({0});
    FixedFilter b({1});
    // Unlike code 4, which falls back to Or, these codes are passed to the user's own logic, and
    // the base class has none.
    for (int32_t logic : {5, 7}) {
        VORNIX_EXPECT_ERROR(chain({&a, &b}, logic), ErrorRuntime,
                            "User chain logic not implemented by superclass");
    }
    // A single filter never reaches its logic code.
    EXPECT_EQ((std::set<int32_t>{0}), chain({&a}, 7));
}

// Logic code 5 keeps the documents of the result that the other set does not hold.
class SubtractingChain : public ChainedFilter {
  public:
    using ChainedFilter::ChainedFilter;

  protected:
    // Changes result in place. A null bits stands for a set that allows everything, so subtracting
    // it clears every document.
    void userChain(util::BitSet* result, util::BitSet* bits, int32_t logic) override {
        ASSERT_EQ(5, logic);
        for (int32_t i = 0; i < result->size(); ++i) {
            if (bits == nullptr || bits->get(i)) {
                result->set(i, false);
            }
        }
    }
};

TEST_F(ChainedFilterTest, ASubclassGivesUserLogicItsMeaning) {
    FixedFilter a({0, 1, 2});
    FixedFilter b({1});
    Filter* filters[] = {&a, &b, nullptr};
    // The single code applies from the second filter on, the first one only supplying the starting
    // set. Taking {1} from {0, 1, 2} leaves {0, 2}.
    SubtractingChain chained(filters, 5);
    EXPECT_EQ((std::set<int32_t>{0, 2}), allowed(&chained, index.reader));
}

}  // namespace
}  // namespace search
}  // namespace vornix
