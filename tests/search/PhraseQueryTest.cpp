// Phrase queries: exact and sloppy matching against a brute-force scan, scores, text forms.
#include "vornix/search/PhraseQuery.h"

#include <cmath>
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
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Scorer.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::narrow;
using testsupport::SearchIndex;
using testsupport::takeText;
using testsupport::u16;

// Runs phrase queries over small in-memory indexes and compares the matching documents,
// frequencies, explanations and text forms with hand-worked values or with a scan of the same
// texts. Most tests build an index from a list of bodies, where the place of a body in the list is
// its document number, make the query with newPhrase or term by term with explicit offsets, and
// read the frequencies back through phraseFrequencies. A weight is given back to the query that
// made it, after the scorer made from it is gone. The damaged-index test rewrites the position
// file before a reader is opened on it.
PhraseQuery* newPhrase(const std::vector<std::string>& words, int32_t slop = 0,
                       const TCHAR* field = u"body") {
    RefGuard<PhraseQuery> phrase(new PhraseQuery());
    for (const std::string& word : words) {
        // The guard gives up this pass's reference when the pass ends, so the phrase depends on a
        // reference of its own to the term.
        RefGuard<index::Term> term(new index::Term(field, u16(word).c_str()));
        phrase->addTerm(term.get());
    }
    phrase->setSlop(slop);
    // Until here the guard owns the phrase, so an error thrown by addTerm still releases it;
    // take() then hands the reference to the caller, who puts it in a guard of its own.
    return phrase.take();
}

// The phrase frequency of each matching document, read back from its score:
// score = tf(freq) x weight x norm, with tf the square root.
std::map<int32_t, double> phraseFrequencies(SearchIndex& index, PhraseQuery* query) {
    std::map<int32_t, double> result;
    Weight* weight = query->prepareWeight(index.searcher.get());
    {
        // The inner block ends the scorer's life before releaseWeight below takes back the weight
        // it was made from.
        RefGuard<Scorer> scorer(weight->makeScorer(index.reader));
        const uint8_t* norms = index.reader->norms(u"body");
        // A null scorer counts as no matches and leaves the map empty.
        while (scorer.get() != nullptr && scorer->next()) {
            // The norm is the decoded byte, not the exact length factor, because the score carries
            // the same rounding and only the same value cancels out. For a frequency of 0.5 the
            // division leaves 0.7071, and squaring it gives back 0.5.
            double norm = Similarity::normValue(norms[scorer->doc()]);
            double tf = scorer->score() / (weight->value() * norm);
            result[scorer->doc()] = tf * tf;
        }
    }
    query->releaseWeight(weight);
    return result;
}

// Cuts the text at spaces and drops empty pieces, so "a b " gives two words and an empty body
// gives none. The scan in the brute-force test uses the word numbers as positions, so the words
// here must be the ones the index sees.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        // For the last word this moves start past the end of the text, which ends the loop.
        start = end + 1;
    }
    return words;
}

// With slop 0 the two words must be neighbours in order: document 0 has that once and document 3
// twice, while "quick brown fox" and "fox quick" are left out.
TEST(PhraseQueryTest, ExactAndSloppyMatchesOfTwoTerms) {
    SearchIndex index({"the quick fox", "quick brown fox", "fox quick", "quick fox quick fox"});
    RefGuard<PhraseQuery> exact(newPhrase({"quick", "fox"}));
    std::map<int32_t, double> exactFound = phraseFrequencies(index, exact.get());
    ASSERT_EQ(exactFound.size(), 2u);
    EXPECT_NEAR(exactFound[0], 1.0, 1e-9);
    EXPECT_NEAR(exactFound[3], 2.0, 1e-9);

    // One move is now allowed. In document 1 "fox" stands one place too far, and a match at
    // distance 1 counts 1 / (1 + 1) = 0.5. In document 2 "fox" is at 0 where 2 is wanted, a
    // distance of 2, so it stays out.
    RefGuard<PhraseQuery> sloppy(newPhrase({"quick", "fox"}, 1));
    std::map<int32_t, double> found = phraseFrequencies(index, sloppy.get());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NEAR(found[0], 1.0, 1e-9);
    EXPECT_NEAR(found[1], 0.5, 1e-9);
    EXPECT_EQ(found.count(2), 0u);

    // Reversed order is two moves away.
    RefGuard<PhraseQuery> reversed(newPhrase({"quick", "fox"}, 2));
    EXPECT_EQ(phraseFrequencies(index, reversed.get()).count(2), 1u);
}

// One document "a b" whose ".prx" gives b the position delta `delta` (as VarInt32
// bytes), so b lands far from a; searched for "b a" with a wide slop.
void searchWithDamagedPositions(const std::vector<uint8_t>& delta) {
    store::RAMDirectory directory;
    testsupport::buildIndex(
        &directory,
        {{{u"body", u"a b", document::Field::StoreNo | document::Field::IndexTokenized}}}, {1},
        false);
    // The position file is found by its ending, so the test does not depend on the segment's name.
    // The size check comes first because size() - 4 would wrap around for a shorter name.
    std::u16string prx;
    for (const std::u16string& name : directory.fileNames()) {
        if (name.size() > 4 && name.substr(name.size() - 4) == u".prx") {
            prx = name;
        }
    }
    std::vector<uint8_t> bytes = testsupport::readFileBytes(&directory, prx);
    // Each term's deltas start again from 0, so the last byte belongs to b alone and can be
    // swapped without touching a. If the layout differed, the assertion would leave the function
    // before anything is overwritten.
    ASSERT_EQ((std::vector<uint8_t>{0x00, 0x01}), bytes);  // a: +0; b: +1
    bytes.pop_back();
    bytes.insert(bytes.end(), delta.begin(), delta.end());
    // The file must be changed before the reader is opened, so that the search meets the damaged
    // bytes.
    testsupport::writeFileBytes(&directory, prx, bytes);

    index::IndexReader* reader = index::IndexReader::open(&directory);
    try {
        // Declared inside the try block, the searcher, query and hits are destroyed before either
        // path closes the reader.
        IndexSearcher searcher(reader);
        // With "b a", a is expected one place after b, so its position 0 counts as -1. If b is at
        // 2147483647, the two lie 2^31 apart, one more than a signed 32-bit number holds; a
        // wrapped difference would be negative and pass for a match within the slop.
        RefGuard<PhraseQuery> phrase(newPhrase({"b", "a"}, 1000000));
        RefGuard<TopDocs> top(searcher.searchTop(phrase.get(), nullptr, 10));
        EXPECT_EQ(0, top->topHitCount);
    } catch (...) {
        // The reader is closed and released on the failing path too, and the error goes on to the
        // caller, which checks its kind and message.
        reader->close();
        releaseRef(reader);
        throw;
    }
    reader->close();
    releaseRef(reader);
}

// Positions of a damaged ".prx": a first position below -1 (-2) or one past 2^31-1 is
// error 1; in range but 2^31-1 apart, the
// sloppy match length does not overflow (the sanitizer build reports an overflow) and the
// phrase does not match.
TEST(PhraseQueryTest, DamagedPositionsFailOrStayApart) {
    // VarInt32 holds seven bits a byte, lowest group first: these five bytes make 0xFFFFFFFE,
    // which is -2 as a signed number. The call below passes 0x7FFFFFFF, the largest position that
    // fits.
    VORNIX_EXPECT_ERROR(searchWithDamagedPositions({0xFE, 0xFF, 0xFF, 0xFF, 0x0F}), ErrorIo,
                        "positions are damaged");
    searchWithDamagedPositions({0xFF, 0xFF, 0xFF, 0xFF, 0x07});
}

// Random bodies and phrases are searched both by the index and by a plain scan over the words, and
// the two must agree on the documents and on the exact frequencies.
TEST(PhraseQueryTest, ExactFrequenciesMatchABruteForceScan) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    // From common to rare, so that the rarest term of a phrase may stand anywhere in it.
    const char* vocabulary[] = {"a", "a", "a", "a", "b", "b", "b", "c", "c", "d"};
    std::vector<std::string> bodies;
    for (int d = 0; d < 90; ++d) {
        std::string body;
        // Lengths run from 0 to 13, so empty bodies and bodies shorter than the phrase take part.
        int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i) {
            body += std::string(vocabulary[random() % 10]) + " ";
        }
        bodies.push_back(body);
    }
    // The sizes add up to the 90 bodies, so matches have to be found across several segments with
    // document numbers that still equal the places in `bodies`.
    SearchIndex index(bodies, {25, 30, 15, 20});

    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> words;
        // Phrases have two to four words and may repeat a word, as the vocabulary is drawn from
        // anew each time.
        int count = 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            words.push_back(vocabulary[random() % 10]);
        }
        int32_t slop = static_cast<int32_t>(random() % 3);
        SCOPED_TRACE("round " + std::to_string(round) + " slop " + std::to_string(slop));

        std::map<int32_t, double> expected;
        std::set<int32_t> expectedSloppy;
        for (size_t d = 0; d < bodies.size(); ++d) {
            std::vector<std::string> tokens = split(bodies[d]);
            int occurrences = 0;
            // The sum stands on the left because tokens.size() - words.size() would wrap for a
            // body shorter than the phrase. Occurrences may overlap: "a a" is counted at starts 0
            // and 1 of "a a a".
            for (size_t start = 0; start + words.size() <= tokens.size(); ++start) {
                bool all = true;
                for (size_t k = 0; k < words.size(); ++k) {
                    all = all && tokens[start + k] == words[k];
                }
                occurrences += all ? 1 : 0;
            }
            if (occurrences > 0) {
                // Only documents with an occurrence are entered, so comparing the sizes later also
                // catches documents found by mistake.
                expected[static_cast<int32_t>(d)] = occurrences;
            }
            if (words.size() == 2) {
                // Two terms match within the slop when some pair of their positions lies
                // at most slop moves from the phrase's relative offset.
                for (size_t i = 0; i < tokens.size(); ++i) {
                    for (size_t j = 0; j < tokens.size(); ++j) {
                        // For "a b" with a at 0 and b at 1 the distance is 0; for "b a" it is 0 -
                        // 1 - 1 = -2, which needs slop 2. i and j may be the same token: for the
                        // phrase "a a" that gives a distance of 1, so from slop 1 on a single "a"
                        // is expected to match.
                        if (tokens[i] == words[0] && tokens[j] == words[1] &&
                            std::abs(static_cast<int>(j) - 1 - static_cast<int>(i)) <= slop) {
                            expectedSloppy.insert(static_cast<int32_t>(d));
                        }
                    }
                }
            }
        }

        RefGuard<PhraseQuery> exact(newPhrase(words));
        std::map<int32_t, double> found = phraseFrequencies(index, exact.get());
        ASSERT_EQ(found.size(), expected.size());
        for (const auto& entry : expected) {
            ASSERT_EQ(found.count(entry.first), 1u) << "doc " << entry.first;
            EXPECT_NEAR(found[entry.first], entry.second, 1e-9) << "doc " << entry.first;
        }

        // Allowing moves must not lose a document that matches without them. Adding 1 keeps the
        // slop above zero even in rounds that drew 0.
        RefGuard<PhraseQuery> sloppy(newPhrase(words, slop + 1));
        std::map<int32_t, double> sloppyFound = phraseFrequencies(index, sloppy.get());
        for (const auto& entry : expected) {
            EXPECT_EQ(sloppyFound.count(entry.first), 1u) << "exact doc " << entry.first;
        }
        if (words.size() == 2) {
            std::set<int32_t> sloppyDocs;
            // The drawn slop is used unchanged here; when it is 0, the expected set is that of the
            // exact matches.
            RefGuard<PhraseQuery> withSlop(newPhrase(words, slop));
            for (const auto& entry : phraseFrequencies(index, withSlop.get())) {
                sloppyDocs.insert(entry.first);
            }
            EXPECT_EQ(sloppyDocs, expectedSloppy);
        }
    }
}

// Offsets given to addTerm set the distance between terms, whatever the order in which the terms
// are added.
TEST(PhraseQueryTest, OffsetsWithGapsAndRepeatedTerms) {
    SearchIndex index({"a x b", "a b", "b x a", "a a a", "x a b b"});
    RefGuard<index::Term> a(new index::Term(u"body", u"a"));
    RefGuard<index::Term> b(new index::Term(u"body", u"b"));
    // a at 0, b at 2: one word may stand between them.
    RefGuard<PhraseQuery> gapped(new PhraseQuery());
    gapped->addTerm(a.get(), 0);
    gapped->addTerm(b.get(), 2);
    // Document 4, "x a b b", matches through its second b: a is at 1 and b at 3. "a b" has the
    // terms too close, and "b x a" has them the wrong way round.
    std::map<int32_t, double> found = phraseFrequencies(index, gapped.get());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0], 1.0, 1e-9);
    EXPECT_NEAR(found[4], 1.0, 1e-9);

    // b listed first at offset 2 and a at 0 describe the same phrase.
    RefGuard<PhraseQuery> backwards(new PhraseQuery());
    backwards->addTerm(b.get(), 2);
    backwards->addTerm(a.get(), 0);
    std::map<int32_t, double> same = phraseFrequencies(index, backwards.get());
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(same.count(0) + same.count(4), 2u);

    // "a a" occurs twice in "a a a".
    RefGuard<PhraseQuery> twice(newPhrase({"a", "a"}));
    std::map<int32_t, double> repeated = phraseFrequencies(index, twice.get());
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_NEAR(repeated[3], 2.0, 1e-9);
}

// Only the difference between the offsets may matter. With a first offset of 20, the a at position
// 0 is shifted to -20 and the a at 7 to -13, so a matcher that mishandled negative shifted
// positions would lose matches or change their distance.
TEST(PhraseQueryTest, SloppyMatchesDoNotDependOnWhereTheOffsetsStart) {
    SearchIndex index({"a b", "a x b", "x x x x x x x a b"});
    RefGuard<index::Term> a(new index::Term(u"body", u"a"));
    RefGuard<index::Term> b(new index::Term(u"body", u"b"));
    for (int32_t first : {0, 5, 20}) {
        SCOPED_TRACE("first offset " + std::to_string(first));
        RefGuard<PhraseQuery> phrase(new PhraseQuery());
        phrase->addTerm(a.get(), first);
        phrase->addTerm(b.get(), first + 1);
        phrase->setSlop(1);
        std::map<int32_t, double> found = phraseFrequencies(index, phrase.get());
        ASSERT_EQ(found.size(), 3u);
        EXPECT_NEAR(found[0], 1.0, 1e-9);
        EXPECT_NEAR(found[1], 0.5, 1e-9);
        EXPECT_NEAR(found[2], 1.0, 1e-9);
    }
}

// Compares skipTo with a linear search for the next matching document, for exact and sloppy
// phrases.
TEST(PhraseQueryTest, SkipToLandsOnTheFirstMatchAtOrAfterTheTarget) {
    std::vector<std::string> bodies;
    for (int d = 0; d < 100; ++d) {
        // Every document holds both terms, so the positions decide. "x a b y" matches with either
        // slop, "a x b" only with slop 1, and "b a" is two moves away and never matches here.
        bodies.push_back(d % 7 == 3 ? "x a b y" : (d % 5 == 0 ? "a x b" : "b a"));
    }
    // The second segment starts at document 40, so the targets 3 and 4 lie inside the first
    // segment and 40 falls on the boundary.
    SearchIndex index(bodies, {40, 60});
    for (int32_t slop : {0, 1}) {
        RefGuard<PhraseQuery> phrase(newPhrase({"a", "b"}, slop));
        for (int32_t target : {0, 3, 4, 40, 45, 94, 95}) {
            // A new scorer for each target makes skipTo the first call on it, with no earlier
            // next().
            Weight* weight = phrase->prepareWeight(index.searcher.get());
            RefGuard<Scorer> scorer(weight->makeScorer(index.reader));
            int32_t expected = -1;
            // The loop stops at the first match and leaves -1 if there is none. From target 4 it
            // gives 10 with slop 0 but 5 with slop 1; from 95 it gives none with slop 0, as 94 was
            // the last, and 95 itself with slop 1.
            for (int32_t d = target; d < 100 && expected < 0; ++d) {
                bool matches = d % 7 == 3 || (slop > 0 && d % 5 == 0);
                expected = matches ? d : -1;
            }
            bool found = scorer->skipTo(target);
            EXPECT_EQ(found, expected >= 0) << "target " << target << " slop " << slop;
            if (found) {
                EXPECT_EQ(scorer->doc(), expected) << "target " << target << " slop " << slop;
            }
            // The scorer goes first, because releaseWeight ends the use of the weight it was made
            // from.
            scorer.reset();
            phrase->releaseWeight(weight);
        }
    }
}

// A phrase of one term has no positions to compare, so its hits must equal those of the plain term
// query. Scores are compared without a tolerance and explanations as whole texts, so even a
// different order of multiplication could show.
TEST(PhraseQueryTest, OneTermPhraseScoresAndExplainsAsItsTermQuery) {
    SearchIndex index({"a b", "b b c", "c"});
    RefGuard<PhraseQuery> phrase(newPhrase({"b"}));
    phrase->setBoost(2.5);
    RefGuard<TermQuery> term(testsupport::newTermQuery(u"body", u"b"));
    term->setBoost(2.5);
    std::unique_ptr<TopDocs> phraseHits(index.searcher->searchTop(phrase.get(), nullptr, 10));
    std::unique_ptr<TopDocs> termHits(index.searcher->searchTop(term.get(), nullptr, 10));
    ASSERT_EQ(phraseHits->topHitCount, 2);
    ASSERT_EQ(termHits->topHitCount, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(phraseHits->topHits[i].doc, termHits->topHits[i].doc);
        EXPECT_EQ(phraseHits->topHits[i].score, termHits->topHits[i].score);
    }
    Explanation phraseExplained;
    Explanation termExplained;
    index.searcher->explain(phrase.get(), 1, &phraseExplained);
    index.searcher->explain(term.get(), 1, &termExplained);
    EXPECT_EQ(takeText(phraseExplained.toText()), takeText(termExplained.toText()));
}

TEST(PhraseQueryTest, ExplanationAgreesWithTheScore) {
    SearchIndex index({"the quick fox", "quick brown fox jumps", "no match here"});
    for (int32_t slop : {0, 1}) {
        RefGuard<PhraseQuery> phrase(newPhrase({"quick", "fox"}, slop));
        phrase->setBoost(2.0);
        std::unique_ptr<TopDocs> hits(index.searcher->searchTop(phrase.get(), nullptr, 10));
        // Slop 0 finds only document 0; slop 1 adds document 1, where "brown" stands between the
        // words.
        ASSERT_EQ(hits->topHitCount, slop == 0 ? 1 : 2);
        for (int32_t i = 0; i < hits->topHitCount; ++i) {
            Explanation explained;
            index.searcher->explain(phrase.get(), hits->topHits[i].doc, &explained);
            EXPECT_NEAR(explained.getValue(), hits->topHits[i].score, 1e-12);
            std::string text = narrow(takeText(explained.toText()));
            EXPECT_NE(text.find("fieldWeight(body:\"quick fox\" in " +
                                std::to_string(hits->topHits[i].doc) + "), product of:"),
                      std::string::npos)
                << text;
            // Each word is in two of the three documents, and the text lists these counts beside
            // the terms.
            EXPECT_NE(text.find("idf(body: quick=2 fox=2)"), std::string::npos) << text;
        }
        Explanation missing;
        // Document 2 holds neither word; explaining it must still give a text, with frequency and
        // value 0, and not fail.
        index.searcher->explain(phrase.get(), 2, &missing);
        EXPECT_EQ(missing.getValue(), 0.0);
        EXPECT_NE(narrow(takeText(missing.toText())).find("tf(phraseFreq=0.0)"), std::string::npos);
    }
}

// A phrase without terms has no field to print and finds nothing, and one term missing from the
// index is enough to rule out every document, even though "a" is in both.
TEST(PhraseQueryTest, EmptyPhraseAndMissingTermsMatchNothing) {
    SearchIndex index({"a b", "b a"});
    RefGuard<PhraseQuery> empty(new PhraseQuery());
    EXPECT_EQ(takeText(empty->toString()), u"");
    std::unique_ptr<TopDocs> none(index.searcher->searchTop(empty.get(), nullptr, 10));
    EXPECT_EQ(none->matchCount, 0);
    RefGuard<PhraseQuery> absent(newPhrase({"a", "zzz"}));
    std::unique_ptr<TopDocs> alsoNone(index.searcher->searchTop(absent.get(), nullptr, 10));
    EXPECT_EQ(alsoNone->matchCount, 0);
}

TEST(PhraseQueryTest, TermsOfAnotherFieldAreRefused) {
    RefGuard<PhraseQuery> phrase(newPhrase({"a", "b"}));
    RefGuard<index::Term> other(new index::Term(u"title", u"c"));
    VORNIX_EXPECT_ERROR(phrase->addTerm(other.get()), ErrorIllegalArgument,
                        "All phrase terms must be in the same field: title");
    // The refused term must leave no trace: the count and the text are those from before the
    // failed call.
    EXPECT_EQ(phrase->termCount(), 2);
    EXPECT_EQ(takeText(phrase->toString()), u"body:\"a b\"");
}

// The text shows the slop after "~" and the boost after "^", and leaves out the field name only
// when it equals the field passed in.
TEST(PhraseQueryTest, TextFormOffsetsEqualityAndCopies) {
    RefGuard<PhraseQuery> phrase(newPhrase({"a", "b"}, 2));
    phrase->setBoost(3.0);
    EXPECT_EQ(takeText(phrase->toString()), u"body:\"a b\"~2^3.0");
    EXPECT_EQ(takeText(phrase->toString(u"body")), u"\"a b\"~2^3.0");
    EXPECT_EQ(takeText(phrase->toString(u"title")), u"body:\"a b\"~2^3.0");

    RefGuard<PhraseQuery> gapped(new PhraseQuery());
    RefGuard<index::Term> a(new index::Term(u"body", u"a"));
    RefGuard<index::Term> b(new index::Term(u"body", u"b"));
    gapped->addTerm(a.get());
    gapped->addTerm(b.get(), 4);
    // Without an offset a term goes one place after the last added one, so this one lands at 4 + 1
    // = 5, while the first term of a phrase gets 0.
    gapped->addTerm(a.get());
    std::unique_ptr<int32_t[]> offsets(gapped->getPositionOffsets());
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 4);
    EXPECT_EQ(offsets[2], 5);
    // The caller frees the array but not the terms in it, which are the phrase's own objects. A
    // null entry follows the last term, so the array can be walked without asking for the count.
    std::unique_ptr<index::Term*[]> terms(gapped->getTerms());
    EXPECT_EQ(terms[1], b.get());
    EXPECT_EQ(terms[3], nullptr);

    RefGuard<Query> copy(phrase->copy());
    EXPECT_TRUE(copy->equals(phrase.get()));
    EXPECT_EQ(copy->hashCode(), phrase->hashCode());
    // Changing the copy must not reach the original, which would otherwise change along with it
    // and still compare equal.
    static_cast<PhraseQuery*>(copy.get())->setSlop(1);
    EXPECT_FALSE(copy->equals(phrase.get()));
    RefGuard<PhraseQuery> same(newPhrase({"a", "b"}, 2));
    // Same words and slop, but the boost still differs; equality takes in the boost and, as
    // checked below, the order of the terms.
    EXPECT_FALSE(same->equals(phrase.get()));
    same->setBoost(3.0);
    EXPECT_TRUE(same->equals(phrase.get()));
    RefGuard<PhraseQuery> otherOrder(newPhrase({"b", "a"}, 2));
    otherOrder->setBoost(3.0);
    EXPECT_FALSE(otherOrder->equals(phrase.get()));
}

}  // namespace
}  // namespace search
}  // namespace vornix
