// Prefix, wildcard, fuzzy and range queries expanded over a small term dictionary.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/FileBytes.h"
#include "support/SearchIndex.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/FuzzyTermEnum.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/search/WildcardTermEnum.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::narrow;
using testsupport::SearchIndex;
using testsupport::takeText;
using testsupport::u16;

// The body field holds these terms; "id" terms (d0, d1...) sort before them and "zfield"
// terms after, so every walk meets a field boundary.
class TermExpansionTest : public ::testing::Test {
  protected:
    // Document numbers follow the order of the list: "b" stands in documents 0 and 3, the "roam"
    // family in 1 and the "te" family in 2. The search tests at the end count on this, and the
    // body field ends up with twelve distinct terms.
    TermExpansionTest()
        : index({"b c d e", "foam roam roamed", "tempest test tests tet text", "b"}) {}

    // The expansion of query as text (fields written), and its kind.
    std::string expand(Query* query, std::string* kind = nullptr) {
        // resolve hands back a query that the guard releases. The check after it demands a
        // different object, so this helper suits only queries that rewrite themselves into others,
        // not a plain term query.
        RefGuard<Query> resolved(query->resolve(index.reader));
        EXPECT_NE(resolved.get(), query);
        if (kind != nullptr) {
            *kind = narrow(resolved->getQueryName());
        }
        return narrow(takeText(resolved->toString()));
    }

    // The caller owns the returned term, which starts with one reference. Callers put it straight
    // into a RefGuard.
    static index::Term* term(const TCHAR* text, const TCHAR* field = u"body") {
        return new index::Term(field, text);
    }

    // The member has the same name as the namespace, yet index::Term still compiles inside the
    // class, because lookup of a name before :: ignores variables.
    SearchIndex index;
};

// A dictionary cut short fails the expanding enumerators while they are made; what they
// hold is freed (the sanitizer build reports a leak).
TEST(TermExpansionDamage, EnumeratorsOverACutDictionaryFailWithError1) {
    store::RAMDirectory directory;
    std::u16string body;
    // This makes 26 terms, "aaa " to "zzz ", so the dictionary has a real second half to lose and
    // both lookups below aim at its very end.
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        body += std::u16string(3, c) + u" ";
    }
    testsupport::buildIndex(
        &directory, {{{u"body", body, document::Field::StoreNo | document::Field::IndexTokenized}}},
        {1}, false);
    std::u16string tis;
    for (const std::u16string& name : directory.fileNames()) {
        // The size test comes first because substr throws when its start lies beyond the end, and
        // size() - 4 would wrap to a huge number for a shorter name.
        if (name.size() > 4 && name.substr(name.size() - 4) == u".tis") {
            tis = name;
        }
    }
    std::vector<uint8_t> bytes = testsupport::readFileBytes(&directory, tis);
    // The cut drops the tail, where the last terms in sort order lie. The file is written back
    // under its own name, so the index still lists it.
    bytes.resize(bytes.size() / 2);
    testsupport::writeFileBytes(&directory, tis, bytes);

    // Opening the reader on the cut file is expected to work; the error has to come from the
    // enumerator constructors that follow.
    index::IndexReader* reader = index::IndexReader::open(&directory);
    RefGuard<index::Term> fuzzy(new index::Term(u"body", u"zzz"));
    // When the constructor throws, the RefGuard never receives a pointer and no destructor of the
    // enumerator runs. Whatever references the constructor had taken by then must be given back by
    // the constructor itself.
    VORNIX_EXPECT_ERROR(RefGuard<FuzzyTermEnum>(new FuzzyTermEnum(reader, fuzzy.get(), 0.5, 0)),
                        ErrorIo, nullptr);
    RefGuard<index::Term> pattern(new index::Term(u"body", u"z*"));
    VORNIX_EXPECT_ERROR(RefGuard<WildcardTermEnum>(new WildcardTermEnum(reader, pattern.get())),
                        ErrorIo, nullptr);
    // The reader is closed and released only after both enumerators have failed, since each was
    // handed the raw pointer.
    reader->close();
    releaseRef(reader);
}

// Each pattern is expanded over the whole fixture dictionary. "?" stands for exactly one character
// and "*" for zero or more, so "te?t" leaves out "tet" while "te*t" takes it in with an empty
// star. A pattern that matches nothing gives an empty text, not an error.
TEST_F(TermExpansionTest, WildcardPatterns) {
    struct Case {
        std::u16string pattern;
        std::string expansion;
    };
    const Case cases[] = {
        {u"te?t", "body:test body:text"},
        {u"te*t", "body:tempest body:test body:tet body:text"},
        {u"test*", "body:test body:tests"},
        {u"?oam", "body:foam body:roam"},
        {u"*am*", "body:foam body:roam body:roamed"},
        {u"t??t", "body:test body:text"},
        {u"*",
         "body:b body:c body:d body:e body:foam body:roam body:roamed body:tempest "
         "body:test body:tests body:tet body:text"},
        {u"x*", ""},
        {u"te*s", "body:tests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.pattern));
        RefGuard<index::Term> pattern(term(c.pattern.c_str()));
        RefGuard<WildcardQuery> query(new WildcardQuery(pattern.get()));
        EXPECT_EQ(expand(query.get()), c.expansion);
    }
}

// Calls the matcher directly, without a dictionary, to reach cases a walk over terms cannot show,
// such as empty text. "**a" matches "a" with both stars empty, "*?" still needs one character, and
// "a*b*c" refuses "acb" because no "c" follows the "b".
TEST_F(TermExpansionTest, WildcardMatchTable) {
    struct Case {
        std::u16string pattern;
        std::u16string text;
        bool matches;
    };
    const Case cases[] = {
        {u"te?t", u"test", true},   {u"te?t", u"tet", false},    {u"te?t", u"tests", false},
        {u"te*t", u"tet", true},    {u"te*t", u"tempest", true}, {u"te*t", u"tests", false},
        {u"*", u"", true},          {u"?", u"", false},          {u"*?", u"", false},
        {u"a*b*c", u"abbbc", true}, {u"a*b*c", u"acb", false},   {u"**a", u"a", true},
        {u"", u"", true},           {u"", u"a", false},          {u"a*", u"a", true},
    };
    for (const Case& c : cases) {
        // The offsets 0 and the sizes cover both strings in full, so a match has to use up all of
        // the text: "te*t" fails on "tests" because of the last "s".
        EXPECT_EQ(WildcardTermEnum::wildcardMatch(
                      c.pattern.c_str(), 0, static_cast<int32_t>(c.pattern.size()), c.text.c_str(),
                      0, static_cast<int32_t>(c.text.size())),
                  c.matches)
            << narrow(c.pattern) << " ~ " << narrow(c.text);
    }
}

TEST_F(TermExpansionTest, FuzzyTermsAndTheirBoosts) {
    // Built from the term alone, the query uses its default limits. That "foam" matches shows that
    // the default prefix length is 0, as the two words differ in their first letter. "roamed" sits
    // exactly on the limit and is dropped, so the comparison is strict.
    RefGuard<index::Term> roam(term(u"roam"));
    RefGuard<FuzzyQuery> query(new FuzzyQuery(roam.get()));
    // foam: distance 1 of 4, similarity 0.75, boost (0.75 - 0.5) x 2; roamed: exactly 0.5.
    EXPECT_EQ(expand(query.get()), "body:foam^0.5 body:roam");

    // The boost of the query multiplies that of each term: foam gets 0.5 x 2 = 1.0, which the text
    // form leaves out, and roam gets 1 x 2 = 2.0.
    query->setBoost(2.0);
    EXPECT_EQ(expand(query.get()), "body:foam body:roam^2.0");

    // With minimum 0.3 the boosts are (0.75 - 0.3) / 0.7 = 0.643 for foam and (0.5 - 0.3) / 0.7 =
    // 0.286 for roamed. The text form shows them rounded to one decimal.
    RefGuard<FuzzyQuery> loose(new FuzzyQuery(roam.get(), 0.3));
    EXPECT_EQ(expand(loose.get()), "body:foam^0.6 body:roam body:roamed^0.3");

    RefGuard<index::Term> tests(term(u"tests"));
    RefGuard<FuzzyQuery> prefixed(new FuzzyQuery(tests.get(), 0.5, 3));
    // After the shared "tes", "t" is one edit from "ts" over one unit: similarity 0.
    EXPECT_EQ(expand(prefixed.get()), "body:tests");
}

// Fuzzy matches of query terms of any length, a 3000-unit one among them, agree with a
// plain edit distance over the whole dictionary: the terms passed over for their length
// alone could never have matched.
TEST(FuzzyTermLengths, MatchesOfAnyLengthAgreeWithABruteForceScan) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    // Only three letters are used, so that random words often lie within a few edits of each other
    // and the expected sets are not all empty.
    auto word = [&](size_t length) {
        std::u16string text;
        for (size_t i = 0; i < length; ++i) {
            text += static_cast<char16_t>(u'a' + random() % 3);
        }
        return text;
    };
    std::string body;
    std::set<std::u16string> dictionary;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 1 to 16, never 0. The similarity below divides by the shorter length
        // and relies on that.
        std::u16string w = word(1 + random() % 16);
        // The set drops repeated words just as the term dictionary does, while the body keeps the
        // repeats.
        dictionary.insert(w);
        body += testsupport::narrow(w) + " ";
    }
    SearchIndex index({body});
    // An edit distance that keeps a single row. Before a cell is overwritten it holds the value of
    // the row above, and diagonal keeps the one above and to the left. For "ab" and "b" the row
    // starts as 0 1, becomes 1 1 after "a" and 2 1 after "b", so the distance is 1.
    auto distance = [](const std::u16string& a, const std::u16string& b) {
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j) {
            row[j] = j;
        }
        for (size_t i = 1; i <= a.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                // The old value has to be saved before the cell is overwritten, because it is the
                // diagonal of the next column.
                const size_t up = row[j];
                row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        return row[b.size()];
    };
    // The long query goes first, then 60 random ones of 1 to 20 letters, so some are longer than
    // any word in the dictionary.
    std::vector<std::u16string> queries{std::u16string(3000, u'a')};
    for (int i = 0; i < 60; ++i) {
        queries.push_back(word(1 + random() % 20));
    }
    for (const std::u16string& query : queries) {
        SCOPED_TRACE(testsupport::narrow(query.substr(0, 40)));
        std::set<std::u16string> expected;
        for (const std::u16string& candidate : dictionary) {
            const size_t shorter = std::min(query.size(), candidate.size());
            // The length difference alone is a lower bound for the distance. For a query of 20
            // letters, a word of 14 can reach at best 1 - 6/14 = 0.57, while one of 13 stops at 1
            // - 7/13 = 0.46 and can be passed over unread. The value may be far below zero.
            const double similarity =
                1.0 - static_cast<double>(distance(query, candidate)) / shorter;
            if (similarity > 0.5) {
                expected.insert(candidate);
            }
        }
        RefGuard<index::Term> term(new index::Term(u"body", query.c_str()));
        RefGuard<FuzzyTermEnum> terms(new FuzzyTermEnum(index.reader, term.get(), 0.5, 0));
        std::set<std::u16string> found;
        // The enumerator already stands on its first match when it is made, or has a null term if
        // there is none. The loop therefore reads the term before it calls next(); calling next()
        // first would lose a match.
        for (index::Term* t = terms->term(false); t != nullptr; t = terms->term(false)) {
            found.insert(t->text());
            if (!terms->next()) {
                break;
            }
        }
        terms->close();
        // Comparing whole sets catches both a match that was wrongly passed over and a term that
        // should not have been accepted.
        EXPECT_EQ(expected, found);
        if (query.size() == 3000) {
            // No term of the dictionary (16 units at most) is within reach of the long
            // one: its walk fills no edit-distance table, where comparing every term in
            // full would fill 3000 x (1 to 16) cells for each of them.
            EXPECT_EQ(0, terms->distanceCells());
        }
    }
}

// Arguments are checked in the constructor, before any index is involved. The similarity must lie
// within 0 to 1, and the prefix must be shorter than the term, so that something is left to
// compare.
TEST_F(TermExpansionTest, FuzzyArgumentsAreChecked) {
    RefGuard<index::Term> roam(term(u"roam"));
    RefGuard<index::Term> empty(term(u""));
    VORNIX_EXPECT_ERROR(FuzzyQuery(roam.get(), 1.5), ErrorIllegalArgument, "minimumSimilarity > 1");
    VORNIX_EXPECT_ERROR(FuzzyQuery(roam.get(), -0.1), ErrorIllegalArgument,
                        "minimumSimilarity < 0");
    // "roam" has four units, so a prefix of 4 is the smallest one refused.
    VORNIX_EXPECT_ERROR(FuzzyQuery(roam.get(), 0.5, 4), ErrorIllegalArgument,
                        "prefixLength >= term.textLength()");
    // An empty term fails on the same rule even with the default prefix: 0 >= 0.
    VORNIX_EXPECT_ERROR(FuzzyQuery(empty.get()), ErrorIllegalArgument,
                        "prefixLength >= term.textLength()");
    // Four constructors have failed by now, three of them on this term. A count of 1 shows that
    // none kept a reference to it.
    EXPECT_EQ(roam->getRefCount(), 1);
}

// Insertions, deletions and replacements cost 1 each, and swapped neighbours cost 2, as "ab" and
// "ba" show. "kitten" to "sitting" takes two replacements and one insertion. If one side is empty,
// the distance is the length of the other.
TEST_F(TermExpansionTest, EditDistanceTable) {
    struct Case {
        std::u16string a;
        std::u16string b;
        int32_t distance;
    };
    const Case cases[] = {
        {u"roam", u"foam", 1}, {u"roam", u"roamed", 2},    {u"", u"abc", 3},
        {u"abc", u"", 3},      {u"kitten", u"sitting", 3}, {u"abc", u"abc", 0},
        {u"ab", u"ba", 2},     {u"flaw", u"lawn", 2},
    };
    // One table serves all the cases, larger and smaller in turn, so what an earlier call left in
    // it must not change a later result.
    std::vector<int32_t> table;
    for (const Case& c : cases) {
        EXPECT_EQ(FuzzyTermEnum::editDistance(c.a.c_str(), static_cast<int32_t>(c.a.size()),
                                              c.b.c_str(), static_cast<int32_t>(c.b.size()), table),
                  c.distance)
            << narrow(c.a) << " / " << narrow(c.b);
    }
}

// The kind of the result depends on the number of matches: one match gives a bare TermQuery, while
// several or none give a BooleanQuery. The empty prefix takes every term of the field but must
// stop at its boundary, leaving out the "id" and "zfield" terms.
TEST_F(TermExpansionTest, PrefixTerms) {
    struct Case {
        std::u16string prefix;
        std::string expansion;
        std::string kind;
    };
    const Case cases[] = {
        {u"te", "body:tempest body:test body:tests body:tet body:text", "BooleanQuery"},
        {u"tests", "body:tests", "TermQuery"},
        {u"roam", "body:roam body:roamed", "BooleanQuery"},
        {u"zz", "", "BooleanQuery"},
        {u"",
         "body:b body:c body:d body:e body:foam body:roam body:roamed body:tempest "
         "body:test body:tests body:tet body:text",
         "BooleanQuery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.prefix));
        RefGuard<index::Term> prefix(term(c.prefix.c_str()));
        RefGuard<PrefixQuery> query(new PrefixQuery(prefix.get()));
        std::string kind;
        EXPECT_EQ(expand(query.get(), &kind), c.expansion);
        EXPECT_EQ(kind, c.kind);
    }
}

// A null bound leaves that side open. Bounds need not be terms themselves: "bb" to "dd" holds c
// and d even when exclusive. An exclusive range from "c" to "c" is empty, and so is one whose
// bounds are the wrong way round; neither is an error.
TEST_F(TermExpansionTest, RangeTerms) {
    struct Case {
        const TCHAR* lower;
        const TCHAR* upper;
        bool inclusive;
        std::string expansion;
    };
    const Case cases[] = {
        {u"b", u"d", true, "body:b body:c body:d"},
        {u"b", u"d", false, "body:c"},
        {u"c", u"c", true, "body:c"},
        {u"c", u"c", false, ""},
        {u"bb", u"dd", false, "body:c body:d"},
        {u"tet", nullptr, true, "body:tet body:text"},
        {u"tet", nullptr, false, "body:text"},
        {nullptr, u"c", true, "body:b body:c"},
        {u"x", u"a", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.lower ? c.lower : u"(none)") + " " +
                     narrow(c.upper ? c.upper : u"(none)"));
        // For a missing bound the guard holds null, and get() passes that null on to the query.
        RefGuard<index::Term> lower(c.lower ? term(c.lower) : nullptr);
        RefGuard<index::Term> upper(c.upper ? term(c.upper) : nullptr);
        RefGuard<RangeQuery> query(new RangeQuery(lower.get(), upper.get(), c.inclusive));
        std::string kind;
        EXPECT_EQ(expand(query.get(), &kind), c.expansion);
        // A range stays a boolean query whatever it holds.
        EXPECT_EQ(kind, "BooleanQuery");
    }
}

TEST_F(TermExpansionTest, RangeArgumentsAndTextForms) {
    RefGuard<index::Term> b(term(u"b"));
    RefGuard<index::Term> other(term(u"d", u"title"));
    VORNIX_EXPECT_ERROR(RangeQuery(nullptr, nullptr, true), ErrorIllegalArgument,
                        "At least one term must be non-null");
    // Both terms are valid here and only their fields differ, so this constructor fails with two
    // terms in hand. The count checked below shows that b was not kept.
    VORNIX_EXPECT_ERROR(RangeQuery(b.get(), other.get(), true), ErrorIllegalArgument,
                        "Both terms must be for the same field");
    EXPECT_EQ(b->getRefCount(), 1);

    RefGuard<RangeQuery> open(new RangeQuery(b.get(), nullptr, false));
    // The two open ends are written differently: a missing upper bound as NULL, a missing lower
    // one as empty text. Braces mark an exclusive range and square brackets an inclusive one.
    EXPECT_EQ(takeText(open->toString()), u"body:{b TO NULL}");
    RefGuard<RangeQuery> below(new RangeQuery(nullptr, b.get(), true));
    below->setBoost(2.0);
    EXPECT_EQ(takeText(below->toString(u"body")), u"[ TO b]^2.0");
    EXPECT_EQ(std::u16string(below->getField()), u"body");
    // A missing lower bound is replaced by a term with empty text, which sorts before all others,
    // so getLowerTerm does not return null here.
    EXPECT_EQ(std::u16string(below->getLowerTerm(false)->text()), u"");

    RefGuard<Query> copy(below->copy());
    EXPECT_TRUE(copy->equals(below.get()));
    EXPECT_EQ(copy->hashCode(), below->hashCode());
    EXPECT_FALSE(open->equals(below.get()));
}

TEST_F(TermExpansionTest, TextFormsEqualityAndCopiesOfPatternQueries) {
    RefGuard<index::Term> pattern(term(u"te?t"));
    RefGuard<WildcardQuery> wildcard(new WildcardQuery(pattern.get()));
    wildcard->setBoost(2.0);
    EXPECT_EQ(takeText(wildcard->toString()), u"body:te?t^2.0");
    EXPECT_EQ(takeText(wildcard->toString(u"body")), u"te?t^2.0");

    RefGuard<index::Term> roam(term(u"roam"));
    RefGuard<FuzzyQuery> fuzzy(new FuzzyQuery(roam.get()));
    EXPECT_EQ(takeText(fuzzy->toString()), u"body:roam~0.5");
    fuzzy->setBoost(3.0);
    // In the text of a fuzzy query the boost comes before the similarity, so the order is ^3.0 and
    // then ~0.5.
    EXPECT_EQ(takeText(fuzzy->toString(u"body")), u"roam^3.0~0.5");

    RefGuard<index::Term> te(term(u"te"));
    RefGuard<PrefixQuery> prefix(new PrefixQuery(te.get()));
    EXPECT_EQ(takeText(prefix->toString()), u"body:te*");

    // The vector only borrows the queries; the guards above keep them alive through the loop. A
    // copy has to agree in equality, hash code and text.
    for (Query* query : std::vector<Query*>{wildcard.get(), fuzzy.get(), prefix.get()}) {
        SCOPED_TRACE(narrow(query->getQueryName()));
        RefGuard<Query> copy(query->copy());
        EXPECT_TRUE(copy->equals(query));
        EXPECT_EQ(copy->hashCode(), query->hashCode());
        EXPECT_EQ(takeText(copy->toString()), takeText(query->toString()));
        // The boost counts in equality, so changing it on the copy alone must make the two differ.
        copy->setBoost(7.0);
        EXPECT_FALSE(copy->equals(query));
    }
    // Term and boost are made the same as those of fuzzy, which leaves the minimum similarity, 0.6
    // against 0.5, as the only difference.
    RefGuard<FuzzyQuery> stricter(new FuzzyQuery(roam.get(), 0.6));
    stricter->setBoost(3.0);
    EXPECT_FALSE(stricter->equals(fuzzy.get()));
    EXPECT_FALSE(wildcard->equals(prefix.get()));
}

// The limit counts expanded terms. "te" and "t*" each reach five terms and the range from "b"
// reaches all twelve, so with a limit of 4 each of them fails in resolve and none returns a
// shortened expansion.
TEST_F(TermExpansionTest, ExpansionsAreBoundedByTheClauseLimit) {
    BooleanQuery::setMaxClauseCount(4);
    RefGuard<index::Term> te(term(u"te"));
    RefGuard<PrefixQuery> prefix(new PrefixQuery(te.get()));
    VORNIX_EXPECT_ERROR(
        prefix->resolve(index.reader), ErrorTooManyClauses,
        "Too Many Clauses: more than 4 (the clause limit, BooleanQuery::setMaxClauseCount)");
    RefGuard<index::Term> pattern(term(u"t*"));
    RefGuard<WildcardQuery> wildcard(new WildcardQuery(pattern.get()));
    VORNIX_EXPECT_ERROR(
        wildcard->resolve(index.reader), ErrorTooManyClauses,
        "Too Many Clauses: more than 4 (the clause limit, BooleanQuery::setMaxClauseCount)");
    RefGuard<index::Term> b(term(u"b"));
    RefGuard<RangeQuery> range(new RangeQuery(b.get(), nullptr, true));
    VORNIX_EXPECT_ERROR(
        range->resolve(index.reader), ErrorTooManyClauses,
        "Too Many Clauses: more than 4 (the clause limit, BooleanQuery::setMaxClauseCount)");
    // Five terms under a limit of 5 must pass: the limit itself is still allowed.
    BooleanQuery::setMaxClauseCount(5);
    EXPECT_EQ(expand(prefix.get()), "body:tempest body:test body:tests body:tet body:text");
    // The limit is static and outlives the test, so it has to be raised again or later expansions
    // in the same process would fail.
    BooleanQuery::setMaxClauseCount(1024);
}

// combine joins the clauses of several expansions in the order of the array and keeps repeats:
// first is listed twice and its five terms appear twice. The prefix "c" has a single match and
// resolves to a plain TermQuery, which goes in as one clause.
TEST_F(TermExpansionTest, CombineMergesTheClausesOfExpansions) {
    RefGuard<index::Term> te(term(u"te"));
    RefGuard<PrefixQuery> prefix(new PrefixQuery(te.get()));
    RefGuard<index::Term> roam(term(u"roam"));
    RefGuard<PrefixQuery> single(new PrefixQuery(roam.get()));
    RefGuard<index::Term> c(term(u"c"));
    RefGuard<PrefixQuery> one(new PrefixQuery(c.get()));
    RefGuard<Query> first(prefix->resolve(index.reader));
    RefGuard<Query> second(single->resolve(index.reader));
    RefGuard<Query> third(one->resolve(index.reader));
    // The null entry ends the list. combine receives no count, so without it the walk would run
    // past the array.
    Query* parts[] = {first.get(), second.get(), third.get(), first.get(), nullptr};
    RefGuard<Query> merged(prefix->combine(parts));
    EXPECT_EQ(narrow(takeText(merged->toString())),
              "body:tempest body:test body:tests body:tet body:text body:roam body:roamed "
              "body:c body:tempest body:test body:tests body:tet body:text");
}

// The searcher is given the queries as they are, not expanded by the test. Several terms found in
// one document still make one hit: "test" and "text" both stand in document 2, "foam" and "roam"
// both in document 1.
TEST_F(TermExpansionTest, ExpandedQueriesSearch) {
    RefGuard<index::Term> pattern(term(u"te?t"));
    RefGuard<WildcardQuery> wildcard(new WildcardQuery(pattern.get()));
    std::unique_ptr<TopDocs> hits(index.searcher->searchTop(wildcard.get(), nullptr, 10));
    ASSERT_EQ(hits->matchCount, 1);
    EXPECT_EQ(hits->topHits[0].doc, 2);

    RefGuard<index::Term> b(term(u"b"));
    RefGuard<index::Term> c(term(u"c"));
    RefGuard<RangeQuery> range(new RangeQuery(b.get(), c.get(), true));
    std::unique_ptr<TopDocs> rangeHits(index.searcher->searchTop(range.get(), nullptr, 10));
    // "b" and "c" stand in document 0 and "b" again in document 3, which makes two matches from
    // three postings.
    EXPECT_EQ(rangeHits->matchCount, 2);

    RefGuard<index::Term> roam(term(u"roam"));
    RefGuard<FuzzyQuery> fuzzy(new FuzzyQuery(roam.get()));
    std::unique_ptr<TopDocs> fuzzyHits(index.searcher->searchTop(fuzzy.get(), nullptr, 10));
    ASSERT_EQ(fuzzyHits->matchCount, 1);
    EXPECT_EQ(fuzzyHits->topHits[0].doc, 1);
}

}  // namespace
}  // namespace search
}  // namespace vornix

namespace vornix {
namespace search {
namespace {

// The reference matcher for wildcards. A star either matches nothing, moving on in the pattern, or
// takes one character and stays. For "a*b" and "acb" the star first tries nothing, fails with "b"
// against "c", takes the "c" and then matches the "b". The number of tries can grow fast, but
// patterns here have at most five characters.
bool globMatches(const std::string& pattern, size_t p, const std::string& text, size_t t) {
    if (p == pattern.size()) {
        return t == text.size();
    }
    if (pattern[p] == '*') {
        return globMatches(pattern, p + 1, text, t) ||
               (t < text.size() && globMatches(pattern, p, text, t + 1));
    }
    return t < text.size() && (pattern[p] == '?' || pattern[p] == text[t]) &&
           globMatches(pattern, p + 1, text, t + 1);
}

// The full table is kept for clarity: d[i][j] is the distance between the first i characters of a
// and the first j of b. Row 0 and column 0 stand for an empty side, hence the extra one in each
// size.
int32_t levenshtein(const std::string& a, const std::string& b) {
    std::vector<std::vector<int32_t>> d(a.size() + 1, std::vector<int32_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = static_cast<int32_t>(i);
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = static_cast<int32_t>(j);
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
    }
    return d[a.size()][b.size()];
}

// The terms of an expansion with their clause boosts.
std::map<std::string, double> expandedTerms(Query* resolved) {
    std::map<std::string, double> terms;
    auto add = [&](Query* q) {
        // The kind is checked before the cast because static_cast does not check it. Every term
        // must also belong to the body field, which shows a walk that ran over a field boundary.
        EXPECT_TRUE(q->instanceOf(u"TermQuery"));
        index::Term* t = static_cast<TermQuery*>(q)->getTerm(false);
        EXPECT_EQ(std::u16string(t->field()), u"body");
        terms[narrow(t->text())] = q->getBoost();
    };
    // An expansion to one term may arrive without a BooleanQuery around it, so both shapes are
    // read into the same map.
    if (resolved->instanceOf(u"BooleanQuery")) {
        BooleanQuery* all = static_cast<BooleanQuery*>(resolved);
        for (int32_t i = 0; i < all->getClauseCount(); ++i) {
            // Clauses have to be optional, neither required nor prohibited, so that a document
            // matches as soon as it holds one of the terms.
            EXPECT_FALSE(all->getClause(i)->required || all->getClause(i)->prohibited);
            add(all->getClause(i)->query);
        }
    } else {
        add(resolved);
    }
    return terms;
}

// Takes wildcard, prefix, fuzzy and range queries in turn, 50 rounds of each. Every round works
// out the expected terms and boosts by testing each word of the dictionary with simple code, then
// compares them with what resolve returns.
TEST(TermExpansionModelTest, RandomPatternsMatchABruteForceScanOfTheDictionary) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    // Words have 1 to maxLength letters. letterCount has to match the length of letters, as it
    // bounds the index into that string.
    auto randomWord = [&](size_t maxLength, const char* letters, size_t letterCount) {
        std::string word;
        size_t length = 1 + random() % maxLength;
        for (size_t i = 0; i < length; ++i) {
            word += letters[random() % letterCount];
        }
        return word;
    };
    std::set<std::string> dictionary;
    std::vector<std::string> bodies;
    for (int d = 0; d < 60; ++d) {
        std::string body;
        for (int w = 0; w < 6; ++w) {
            std::string word = randomWord(6, "abcd", 4);
            dictionary.insert(word);
            body += word + " ";
        }
        bodies.push_back(body + "zz" + std::to_string(d % 3));
    }
    SearchIndex index(bodies, {20, 40});
    // These three words were added to the bodies outside the inner loop, so the model has to learn
    // of them here. They sort after all words made of a to d.
    dictionary.insert({"zz0", "zz1", "zz2"});

    for (int round = 0; round < 200; ++round) {
        std::map<std::string, double> expected;
        RefGuard<Query> query;
        std::string description;
        switch (round % 4) {
            case 0: {
                std::string pattern = randomWord(5, "abcd?*", 6);
                description = "wildcard " + pattern;
                for (const std::string& word : dictionary) {
                    if (globMatches(pattern, 0, word, 0)) {
                        expected[word] = 1.0;
                    }
                }
                // This guard ends with the case block while the query is used after the switch, so
                // the query has to hold a reference of its own to the term.
                RefGuard<index::Term> t(new index::Term(u"body", u16(pattern).c_str()));
                query.reset(new WildcardQuery(t.get()));
                break;
            }
            case 1: {
                std::string prefix = randomWord(3, "abcd", 4);
                description = "prefix " + prefix;
                for (const std::string& word : dictionary) {
                    // For a word shorter than the prefix, compare looks at the whole word and
                    // finds it unequal, so no length test is needed.
                    if (word.compare(0, prefix.size(), prefix) == 0) {
                        expected[word] = 1.0;
                    }
                }
                RefGuard<index::Term> t(new index::Term(u"body", u16(prefix).c_str()));
                query.reset(new PrefixQuery(t.get()));
                break;
            }
            case 2: {
                std::string target = randomWord(6, "abcd", 4);
                // The minimum is one of 0.2, 0.4, 0.6 and 0.8. It stays below 1, so the division
                // by 1 - minimum is defined.
                const double minimum = 0.2 * static_cast<double>(1 + random() % 4);
                // The remainder keeps the prefix at 0 to 2 and below the length of the target,
                // which FuzzyQuery insists on: a target of one letter gives random() % 1 = 0.
                const int32_t prefixLength =
                    static_cast<int32_t>(random() % std::min<size_t>(3, target.size()));
                description = "fuzzy " + target + " " + std::to_string(minimum) + " " +
                              std::to_string(prefixLength);
                const std::string head = target.substr(0, prefixLength);
                for (const std::string& word : dictionary) {
                    if (word.compare(0, head.size(), head) != 0 || word.size() < head.size()) {
                        continue;
                    }
                    std::string rest = word.substr(head.size());
                    std::string tail = target.substr(head.size());
                    double shorter = static_cast<double>(std::min(rest.size(), tail.size()));
                    // The word is exactly the shared prefix and has nothing left to compare. It
                    // counts as no match, which also avoids a division by zero; the tail of the
                    // target is never empty.
                    if (shorter == 0) {
                        continue;
                    }
                    double similarity = 1.0 - levenshtein(rest, tail) / shorter;
                    if (similarity > minimum) {
                        // The similarity above the minimum is stretched to the range 0 to 1. For
                        // "abcd" and "abca" with minimum 0.4 and no prefix, the similarity is 0.75
                        // and the boost 0.35 / 0.6 = 0.583; an equal word gets 1.
                        expected[word] = (similarity - minimum) / (1.0 - minimum);
                    }
                }
                RefGuard<index::Term> t(new index::Term(u"body", u16(target).c_str()));
                query.reset(new FuzzyQuery(t.get(), minimum, prefixLength));
                break;
            }
            default: {
                // The bounds are drawn independently, so lower may sort after upper. Both the
                // model and the query then have to give nothing.
                std::string lower = randomWord(4, "abcd", 4);
                std::string upper = randomWord(4, "abcd", 4);
                const bool inclusive = random() % 2 == 0;
                description = "range " + lower + " " + upper + (inclusive ? " [ ]" : " { }");
                for (const std::string& word : dictionary) {
                    bool above = inclusive ? word >= lower : word > lower;
                    bool below = inclusive ? word <= upper : word < upper;
                    if (above && below && word.compare(0, 2, "zz") != 0) {
                        expected[word] = 1.0;
                    }
                }
                RefGuard<index::Term> lo(new index::Term(u"body", u16(lower).c_str()));
                RefGuard<index::Term> up(new index::Term(u"body", u16(upper).c_str()));
                query.reset(new RangeQuery(lo.get(), up.get(), inclusive));
                break;
            }
        }
        SCOPED_TRACE(description);
        RefGuard<Query> resolved(query->resolve(index.reader));
        std::map<std::string, double> found = expandedTerms(resolved.get());
        // Equal sizes, together with every expected word being found below, mean that the two sets
        // of terms are the same.
        ASSERT_EQ(found.size(), expected.size());
        for (const auto& entry : expected) {
            // This has to come before found[...], because operator[] would insert a missing word
            // with boost 0.
            ASSERT_EQ(found.count(entry.first), 1u) << entry.first;
            // The boosts come from divisions that may be rounded in different steps, so they are
            // compared within a small tolerance.
            EXPECT_NEAR(found[entry.first], entry.second, 1e-9) << entry.first;
        }
    }
}

}  // namespace
}  // namespace search
}  // namespace vornix
