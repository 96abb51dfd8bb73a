// Boolean queries: a brute-force model over a random corpus, coordination and explanations,
// the clause limits, resolution and text forms.
#include "vornix/search/BooleanQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "support/TestSeed.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/BooleanScorer.h"
#include "vornix/search/ConjunctionScorer.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using testsupport::newTermQuery;
using testsupport::SearchIndex;
using testsupport::takeText;
using testsupport::u16;

// ---------------------------------------------------------------------------------------
// The model: a query tree evaluated document by document from the scoring rules.

struct Corpus {
    // A document's number is its index here, in the `tf` rows and in `norm`, so the three must
    // grow together. The filler word "z" appears in bodies but has no `tf` row.
    std::vector<std::string> bodies;
    // tf[term][doc]
    std::map<std::string, std::vector<int32_t>> tf;
    std::vector<double> norm;  // exact: lengths 1, 4, 16 and 64 give 1, 0.5, 0.25, 0.125
};

// The order matters: randomCorpus pairs each word with the chance at the same position, so this
// list and that array must have equal lengths. "z" must stay out, because it stands for an
// uncounted token.
const std::vector<std::string> Vocabulary = {"a", "b", "c", "d", "e", "f", "g", "h"};
// The space inside an entry is what tells buildQuery and idfOf that a term is a phrase. The words
// must come from Vocabulary, since idfOf looks each one up with `at`, which throws for an unknown
// key.
const std::vector<std::string> Phrases = {"a b", "b a",   "a c",   "c b",   "d a",
                                          "b d", "a b c", "b a a", "c a b", "a d b"};

// Draws the bodies and counts single words on the way, then counts phrases in a second pass over
// the finished text. The same generator state gives the same corpus, so a failing seed can be
// replayed.
Corpus randomCorpus(std::mt19937& random, int32_t docs) {
    // Terms from common to rare.
    const double chance[] = {0.5, 0.35, 0.25, 0.15, 0.08, 0.04, 0.02, 0.005};
    // Powers of four have exact inverse square roots, so the model can use the norm without
    // allowing for rounding. A length of 2 would not do: its 0.7071 is stored as 0.625, as a later
    // test shows.
    const int32_t lengths[] = {1, 4, 16, 64};
    Corpus corpus;
    for (const std::string& term : Vocabulary) {
        // Words that no document draws still get a row of zeros, so later lookups with `at`
        // succeed and such a word simply has a document frequency of 0.
        corpus.tf[term].assign(static_cast<size_t>(docs), 0);
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t d = 0; d < docs; ++d) {
        int32_t length = lengths[random() % 4];
        std::string body;
        for (int32_t i = 0; i < length; ++i) {
            std::string token = "z";
            for (size_t t = 0; t < Vocabulary.size(); ++t) {
                // The first word whose draw succeeds takes the token, so later words get what
                // earlier ones leave. "a" has a chance of 0.25 per token, and "b" has 0.75 *
                // 0.175, about 0.13.
                if (unit(random) < chance[t] / 2) {
                    token = Vocabulary[t];
                    break;
                }
            }
            // Without this test, `tf["z"]` would create an empty row and the index into it would
            // run past its end.
            if (token != "z") {
                ++corpus.tf[token][static_cast<size_t>(d)];
            }
            body += (i > 0 ? " " : "") + token;
        }
        corpus.bodies.push_back(body);
        corpus.norm.push_back(1.0 / std::sqrt(static_cast<double>(length)));
    }
    // Phrases of the common words: occurrences of the words side by side.
    for (const std::string& phrase : Phrases) {
        std::vector<std::string> words;
        std::istringstream split(phrase);
        for (std::string w; split >> w;) {
            words.push_back(w);
        }
        // Phrase counts share the map with single words, and the space in the key keeps the two
        // apart. evaluate can then look up either kind of leaf in the same way.
        std::vector<int32_t>& counts = corpus.tf[phrase];
        counts.assign(static_cast<size_t>(docs), 0);
        for (int32_t d = 0; d < docs; ++d) {
            std::vector<std::string> tokens;
            std::istringstream text(corpus.bodies[static_cast<size_t>(d)]);
            for (std::string w; text >> w;) {
                tokens.push_back(w);
            }
            // The phrase length is added to `i` rather than subtracted from the token count,
            // because the sizes are unsigned: for a one-token body and a two-word phrase, 1 - 2
            // would wrap to a huge limit.
            for (size_t i = 0; i + words.size() <= tokens.size(); ++i) {
                counts[static_cast<size_t>(d)] +=
                    std::equal(words.begin(), words.end(), tokens.begin() + i);
            }
        }
    }
    return corpus;
}

// One node is either a leaf, with a word or phrase in `term`, or a group with `children`. The same
// tree feeds buildQuery and evaluate, so both sides of the comparison start from one description.
struct Node {
    enum Flag { Optional, Required, Prohibited };
    std::string term;  // empty for a boolean node
    // The flag belongs to the link and not to the child: it says how the parent treats the child's
    // result. The parent owns its subtree.
    std::vector<std::pair<Flag, std::unique_ptr<Node>>> children;
    double boost = 1.0;
};

// The shape of random queries: of ten clauses, below `optional` are optional, below
// `required` required, the rest prohibited; a leaf is a phrase one time in `phraseOneIn`
// (never when 0); a boolean node has 1 to `clauses` clauses.
struct QueryMix {
    // The two thresholds are cumulative, so `optional` must not exceed `required`, and what
    // `required` leaves below ten is the prohibited share.
    uint32_t optional;
    uint32_t required;
    uint32_t phraseOneIn;
    uint32_t clauses;
};
// Draws 0 to 4 give an optional clause, 5 to 7 a required one, and 8 and 9 a prohibited one. With
// `phraseOneIn` 0 the leaves are single words.
constexpr QueryMix BalancedMix{5, 8, 0, 4};
constexpr QueryMix ConjunctionMix{2, 9, 0, 4};
constexpr QueryMix PhraseMix{3, 9, 2, 4};
// Eight draws in ten are optional, one is required and one prohibited, with up to 14 clauses in a
// group.
constexpr QueryMix WideMix{8, 9, 3, 14};

// Builds the tree recursively. `depth` limits how many groups can be nested: at 0 a leaf is
// forced, and above that a leaf still comes up one time in three, so even the root may be a single
// term.
std::unique_ptr<Node> randomNode(std::mt19937& random, int32_t depth,
                                 const QueryMix& mix = BalancedMix) {
    std::unique_ptr<Node> node(new Node());
    // One node in four gets a boost of 0.5, 1.5, 2.5 or 3.5. The boosts stay positive, which
    // matters because checkAgainstModel expects only documents with a score above zero.
    node->boost = (random() % 4 == 0) ? 0.5 + static_cast<double>(random() % 4) : 1.0;
    if (depth == 0 || random() % 3 == 0) {
        // The zero test must come first, since a remainder by zero is undefined.
        if (mix.phraseOneIn != 0 && random() % mix.phraseOneIn == 0) {
            node->term = Phrases[random() % Phrases.size()];
        } else {
            node->term = Vocabulary[random() % Vocabulary.size()];
        }
        return node;
    }
    // Counting from 1 means that random groups are never empty; the empty query has a test of its
    // own.
    int32_t count = 1 + static_cast<int32_t>(random() % mix.clauses);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t r = random() % 10;
        Node::Flag flag = r < mix.optional   ? Node::Optional
                          : r < mix.required ? Node::Required
                                             : Node::Prohibited;
        // A group may end up with prohibited clauses alone. Such a group matches nothing, and
        // evaluate covers that by requiring at least one match.
        node->children.push_back({flag, randomNode(random, depth - 1, mix)});
    }
    return node;
}

// Turns the model tree into real query objects. The caller owns the result and must release it;
// nested queries are owned by the clauses that hold them.
Query* buildQuery(const Node& node) {
    Query* query;
    // The phrase test comes before the test for a non-empty term, because a phrase is non-empty
    // too and would otherwise become a term query for a word containing a space.
    if (node.term.find(' ') != std::string::npos) {
        PhraseQuery* phrase = new PhraseQuery();
        std::istringstream words(node.term);
        for (std::string w; words >> w;) {
            // The guard drops this function's own reference at the end of each pass, after the
            // term has been added to the phrase.
            RefGuard<index::Term> term(new index::Term(u"body", u16(w).c_str()));
            phrase->addTerm(term.get());
        }
        query = phrase;
    } else if (!node.term.empty()) {
        query = newTermQuery(u"body", u16(node.term).c_str());
    } else {
        BooleanQuery* boolean = new BooleanQuery();
        for (const auto& child : node.children) {
            // The `true` hands the child query over to its clause, so releasing the root releases
            // the whole tree. An optional child sets neither of the last two flags.
            boolean->add(buildQuery(*child.second), true, child.first == Node::Required,
                         child.first == Node::Prohibited);
        }
        query = boolean;
    }
    // The boost is set for leaves and groups alike, because the model applies it at every level.
    query->setBoost(node.boost);
    return query;
}

double idfOf(const Corpus& corpus, const std::string& term) {
    const size_t space = term.find(' ');
    if (space != std::string::npos) {
        // A phrase weighs the sum of its words' weights, added in order.
        double sum = 0.0;
        std::istringstream words(term);
        for (std::string w; words >> w;) {
            // The recursion goes one level deep, since a single word has no space. A repeated word
            // counts again: "b a a" adds the weight of "a" twice.
            sum += idfOf(corpus, w);
        }
        return sum;
    }
    // This counts documents that hold the term, not occurrences: a document with the word five
    // times adds 1.
    int32_t df = 0;
    for (int32_t f : corpus.tf.at(term)) {
        df += f > 0 ? 1 : 0;
    }
    // Adding 1 to `df` avoids a division by zero for a word found nowhere. Four documents with the
    // word in one of them give ln(4/2) + 1, about 1.69.
    return std::log(static_cast<double>(corpus.bodies.size()) / (df + 1)) + 1.0;
}

// The sum of squared raw weights of the node.
double weightSum(const Corpus& corpus, const Node& node) {
    // A leaf contributes its weight times its boost, squared. Two leaves of weight 3 and 4 in a
    // group boosted by 2 give (9 + 16) * 4 = 100, and the query norm derived from that is 1/10.
    if (!node.term.empty()) {
        double w = idfOf(corpus, node.term) * node.boost;
        return w * w;
    }
    double sum = 0.0;
    for (const auto& child : node.children) {
        // Prohibited clauses never add to a score, so they must not influence the normalisation
        // either. A query of prohibited clauses alone therefore has the sum 0.
        if (child.first != Node::Prohibited) {
            sum += weightSum(corpus, *child.second);
        }
    }
    return sum * node.boost * node.boost;
}

// Whether doc matches, and its score with the normalisation `factor` handed down.
bool evaluate(const Corpus& corpus, const Node& node, int32_t doc, double factor, double* score) {
    // Works recursively and writes `*score` only when it returns true; on false the caller's value
    // stays as it was. The document's own numbers enter at the leaves, through `tf` and `norm`.
    if (!node.term.empty()) {
        int32_t tf = corpus.tf.at(node.term)[static_cast<size_t>(doc)];
        if (tf == 0) {
            return false;
        }
        // The idf enters the product twice: once in the query's weight, with boost and factor, and
        // once in the document's weight, with the root of the term frequency and the norm.
        double idf = idfOf(corpus, node.term);
        *score = std::sqrt(static_cast<double>(tf)) * idf * node.boost * factor * idf *
                 corpus.norm[static_cast<size_t>(doc)];
        return true;
    }
    double sum = 0.0;
    int32_t matched = 0;
    // Counts the clauses that could have matched, whether or not they did. It is the denominator
    // of the coordination factor, so prohibited clauses must stay out of it.
    int32_t counted = 0;
    for (const auto& child : node.children) {
        double childScore = 0.0;
        // The group's boost travels down inside the factor rather than being applied to the
        // finished sum. The result is the same, and a leaf below several groups gets the product
        // of their boosts.
        bool hit = evaluate(corpus, *child.second, doc, factor * node.boost, &childScore);
        if (child.first == Node::Prohibited) {
            if (hit) {
                // One prohibited match rejects the document whatever the other clauses say, so the
                // order of the clauses does not affect the outcome.
                return false;
            }
            continue;
        }
        ++counted;
        if (hit) {
            sum += childScore;
            // Matches scale the sum: with scores 2 and 4 from two of four counted clauses, the
            // group scores 6 * 2 / 4 = 3. The sum is a double and is multiplied first, so no
            // integer division takes place.
            ++matched;
        } else if (child.first == Node::Required) {
            return false;
        }
    }
    // Catches groups whose optional clauses all missed and groups with no clause to count. For the
    // latter it also prevents dividing by a `counted` of 0.
    if (matched == 0) {
        return false;
    }
    *score = sum * matched / counted;
    return true;
}

// Returns the number of matches the model expects.
size_t checkAgainstModel(SearchIndex& index, const Corpus& corpus, const Node& root,
                         int32_t wanted) {
    // The guard releases the query when the function returns, together with the subqueries its
    // clauses own.
    RefGuard<Query> query(buildQuery(root));
    SCOPED_TRACE("query " + testsupport::narrow(takeText(query->toString())));
    const double sum = weightSum(corpus, root);
    // A tree without weight, such as one with a prohibited clause alone, would otherwise get an
    // infinite norm. Zero is harmless here, because documents that score zero are not expected.
    const double queryNorm = sum == 0.0 ? 0.0 : 1.0 / std::sqrt(sum);
    std::map<int32_t, double> expected;
    for (int32_t d = 0; d < static_cast<int32_t>(corpus.bodies.size()); ++d) {
        double score = 0.0;
        if (evaluate(corpus, root, d, queryNorm, &score) && score > 0.0) {
            expected[d] = score;
        }
    }
    // `matchCount` covers all matching documents, while `topHitCount` covers those kept. With 300
    // matches and `wanted` 20 the checks below expect 300 and 20.
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, wanted));
    EXPECT_EQ(static_cast<int32_t>(expected.size()), top->matchCount);
    EXPECT_EQ(std::min<int32_t>(wanted, top->matchCount), top->topHitCount);
    std::set<int32_t> returned;
    // The start value lies above any score of this model. If no hit comes back it makes the last
    // loop accept everything, and the count checks are then what reports the missing hits.
    double lowest = 1e300;
    for (int32_t i = 0; i < top->topHitCount; ++i) {
        const ScoredDoc& hit = top->topHits[i];
        // Looking the document up with `count` and skipping strangers keeps `expected[hit.doc]`
        // below from inserting a zero entry, which the final loop and the returned size would then
        // include.
        if (expected.count(hit.doc) == 0) {
            ADD_FAILURE() << "doc " << hit.doc << " returned but does not match";
            continue;
        }
        // The tolerance is relative, because scores vary widely with norm and coordination and the
        // two sides may add and multiply in a different order.
        EXPECT_NEAR(expected[hit.doc], hit.score, 1e-9 * expected[hit.doc]) << "doc " << hit.doc;
        if (i > 0) {
            // Equal scores are allowed; an increase from one hit to the next is not.
            EXPECT_LE(hit.score, top->topHits[i - 1].score);
        }
        returned.insert(hit.doc);
        lowest = std::min(lowest, hit.score);
    }
    for (const auto& entry : expected) {
        if (returned.count(entry.first) == 0) {
            // A document may be missing from a shortened list only if it scores no higher than the
            // last one kept. The small margin covers ties that rounding separates.
            EXPECT_LE(entry.second, lowest * (1 + 1e-9)) << "doc " << entry.first << " left out";
        }
    }
    return expected.size();
}

class BooleanQueryMixes : public ::testing::TestWithParam<QueryMix> {};

// Balanced clause flags; mostly required clauses, where conjunctions skip over nested
// groups; phrases among the leaves of mostly required clauses; and wide groups of mostly
// optional clauses, whose windows hold the documents of only some of them.
INSTANTIATE_TEST_SUITE_P(Model, BooleanQueryMixes,
                         ::testing::Values(BalancedMix, ConjunctionMix, PhraseMix, WideMix),
                         [](const ::testing::TestParamInfo<QueryMix>& info) {
                             // The names follow the order of the values listed above; reordering
                             // or inserting a mix means changing this chain as well.
                             return info.index == 0   ? "Balanced"
                                    : info.index == 1 ? "ConjunctionHeavy"
                                    : info.index == 2 ? "PhraseHeavy"
                                                      : "Wide";
                         });

TEST_P(BooleanQueryMixes, RandomQueriesMatchABruteForceEvaluation) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    // More than two windows of 1024 documents, in two segments.
    Corpus corpus = randomCorpus(random, 2600);
    // The segment sizes must add up to the corpus size, here 1700 + 900 = 2600. Documents of the
    // second segment also check that its local numbers are shifted by 1700 in the results.
    SearchIndex index(corpus.bodies, {1700, 900});
    int32_t queriesWithMatches = 0;
    for (int32_t round = 0; round < 120; ++round) {
        std::unique_ptr<Node> root = randomNode(random, 3, GetParam());
        // Even rounds ask for 20 hits and so test the choice of the best ones; odd rounds ask for
        // more than the 2600 documents, so every match must come back with its score.
        size_t matches = checkAgainstModel(index, corpus, *root, round % 2 == 0 ? 20 : 5000);
        queriesWithMatches += matches > 0 ? 1 : 0;
        // Stops at the first failing query, since one query with its trace is easier to study than
        // a flood of follow-up failures.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // The corpus and the query shapes are meant to match often.
    EXPECT_GT(queriesWithMatches, 30);
}

// Runs nine flag pairs for each of two word pairs, 18 queries in total, so that the simple
// combinations are covered whatever the random trees produce.
TEST(BooleanQueryModel, FlagCombinationsOfTwoTermsMatchTheModel) {
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    Corpus corpus = randomCorpus(random, 300);
    SearchIndex index(corpus.bodies);
    // Common words (the windowed scorer when no clause is required) and rare ones (walked
    // in order: few postings).
    for (const auto& words : {std::make_pair("a", "b"), std::make_pair("g", "h")}) {
        // The loops run over 0 to 2 and cast to Flag, which relies on the enumerators keeping
        // their default values. A new flag would need a higher limit.
        for (int32_t x = 0; x < 3; ++x) {
            for (int32_t y = 0; y < 3; ++y) {
                Node root;
                root.children.push_back(
                    {static_cast<Node::Flag>(x), std::unique_ptr<Node>(new Node())});
                root.children.back().second->term = words.first;
                root.children.push_back(
                    {static_cast<Node::Flag>(y), std::unique_ptr<Node>(new Node())});
                root.children.back().second->term = words.second;
                // The limit of 1000 exceeds the 300 documents, so no match is cut off and every
                // expected score is compared.
                checkAgainstModel(index, corpus, root, 1000);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Small fixtures worked out by hand.

BooleanQuery* twoClauses(const TCHAR* a, bool requiredA, bool prohibitedA, const TCHAR* b,
                         bool requiredB, bool prohibitedB) {
    // The caller owns the returned query. Both term queries are handed over to their clauses, so
    // one release frees everything.
    BooleanQuery* query = new BooleanQuery();
    query->add(newTermQuery(u"body", a), true, requiredA, prohibitedA);
    query->add(newTermQuery(u"body", b), true, requiredB, prohibitedB);
    return query;
}

TEST(BooleanQueryScore, ADocumentMatchingOneOfTwoOptionalClausesGetsHalfCoord) {
    // Four one-token documents: "a", "b", "z", "z". idf(a) = idf(b) = ln(4/2) + 1.
    SearchIndex index({"a", "b", "z", "z"});
    RefGuard<BooleanQuery> query(twoClauses(u"a", false, false, u"b", false, false));
    const double idf = std::log(2.0) + 1.0;
    // Both clauses add idf squared to the sum. The norm is therefore 1 / (1.414 * idf) and a
    // clause scores idf / 1.414, about 1.197; halved by coordination, the hit scores about 0.599.
    const double queryNorm = 1.0 / std::sqrt(2 * idf * idf);
    const double clauseScore = idf * queryNorm * idf;  // tf 1, norm 1
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    ASSERT_EQ(2, top->topHitCount);
    // Documents 0 and 1 score the same, so this also pins that the lower document number comes
    // first in a tie.
    EXPECT_EQ(0, top->topHits[0].doc);
    EXPECT_DOUBLE_EQ(0.5 * clauseScore, top->topHits[0].score);

    Explanation result;
    index.searcher->explain(query.get(), 0, &result);
    EXPECT_EQ(u"product of:", std::u16string(result.getDescription()));
    EXPECT_DOUBLE_EQ(0.5 * clauseScore, result.getValue());
    ASSERT_EQ(2, result.detailCount());
    Explanation* sum = result.detailAt(0);
    // The single clause's own explanation, renamed.
    EXPECT_EQ(u"sum of:", std::u16string(sum->getDescription()));
    EXPECT_DOUBLE_EQ(clauseScore, sum->getValue());
    // These two details belong to the explanation of the term "a", not to two clauses: document 0
    // does not hold "b".
    ASSERT_EQ(2, sum->detailCount());
    EXPECT_EQ(u"queryWeight(body:a), product of:",
              std::u16string(sum->detailAt(0)->getDescription()));
    EXPECT_EQ(u"coord(1/2)", std::u16string(result.detailAt(1)->getDescription()));
    EXPECT_EQ(0.5, result.detailAt(1)->getValue());
}

// Postings that name one document twice (a damaged ".frq") fail the search with error 1;
// the windowed scorer would otherwise count two matching clauses for one and read its
// coordination table past the end.
TEST(BooleanQueryScore, PostingsRepeatingADocumentFailTheSearchWithError1) {
    store::RAMDirectory directory;
    std::vector<testsupport::DocPlan> docs = {
        {{u"body", u"a b", document::Field::StoreNo | document::Field::IndexTokenized}},
        {{u"body", u"a", document::Field::StoreNo | document::Field::IndexTokenized}}};
    testsupport::buildIndex(&directory, docs, {2}, false);
    std::u16string frq;
    for (const std::u16string& name : directory.fileNames()) {
        // The length is tested first because `size() - 4` is unsigned and would wrap for a shorter
        // name, making `substr` throw.
        if (name.size() > 4 && name.substr(name.size() - 4) == u".frq") {
            frq = name;
        }
    }
    // a: doc 0 (freq 1), doc +1 (freq 1); b: doc 0 (freq 1). Doc +1 becomes +0.
    store::IndexInput* input = directory.open(frq);
    std::vector<uint8_t> bytes(static_cast<size_t>(input->length()));
    input->readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    input->close();
    releaseRef(input);
    // Stops the test unless the postings are laid out as the patch assumes; with another layout
    // the changed byte could mean something else and the wrong error might appear.
    ASSERT_EQ((std::vector<uint8_t>{0x01, 0x03, 0x01}), bytes);
    // The lowest bit marks a frequency of 1 and the rest is the distance to the previous document.
    // 3 is a distance of 1 with the mark, and 1 is a distance of 0, so document 0 occurs twice.
    bytes[1] = 0x01;
    // The patched bytes go back under the same file name, and the reader is opened afterwards so
    // that it sees them.
    store::IndexOutput* output = directory.createOutput(frq);
    output->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    output->close();
    releaseRef(output);

    index::IndexReader* reader = index::IndexReader::open(&directory);
    {
        // The inner block makes the searcher and the query go away before the reader they depend
        // on is closed and released.
        IndexSearcher searcher(reader);
        RefGuard<BooleanQuery> query(twoClauses(u"a", false, false, u"b", false, false));
        VORNIX_EXPECT_ERROR(RefGuard<TopDocs>(searcher.searchTop(query.get(), nullptr, 10)),
                            ErrorIo, "postings repeat a document");
    }
    reader->close();
    releaseRef(reader);
}

TEST(BooleanQueryScore, RequiredClausesOnlyUseTheConjunctionAndSumPlainly) {
    SearchIndex index({"a b", "a", "b", "a b z z"});
    RefGuard<BooleanQuery> query(twoClauses(u"a", true, false, u"b", true, false));
    // A prepared weight must be given back with releaseWeight. The block below ends the scorer's
    // life first, as the scorer was made from that weight.
    Weight* weight = query->prepareWeight(index.searcher.get());
    {
        RefGuard<Scorer> scorer(weight->makeScorer(index.reader));
        EXPECT_EQ(u"ConjunctionScorer", takeText(scorer->toString()));
        VORNIX_EXPECT_ERROR(scorer->explain(0, nullptr), ErrorUnsupportedOperation,
                            "UnsupportedOperationException: ConjunctionScorer::explain");
    }
    query->releaseWeight(weight);
    // idf(a) = idf(b) = ln(4/4) + 1 = 1; queryNorm 1/sqrt(2); each clause tf 1 * 1 * norm.
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    // Documents 1 and 2 each lack one of the required words, so only 0 and 3 remain.
    ASSERT_EQ(2, top->topHitCount);
    EXPECT_EQ(0, top->topHits[0].doc);
    const double norm0 = 0.625;  // 1/sqrt(2) truncated to the norm byte
    // About 0.884: two clauses of 0.7071 each, times the norm 0.625. Document 3 has four tokens
    // and an exact norm of 0.5, so it scores 0.7071 and comes second.
    EXPECT_DOUBLE_EQ(2 * (1.0 / std::sqrt(2.0)) * norm0, top->topHits[0].score);
    EXPECT_EQ(3, top->topHits[1].doc);
    EXPECT_DOUBLE_EQ(2 * (1.0 / std::sqrt(2.0)) * 0.5, top->topHits[1].score);

    Explanation result;
    index.searcher->explain(query.get(), 0, &result);
    // Both clauses match, so there is no coordination factor to show and the sum stands at the
    // top, with one detail per clause.
    EXPECT_EQ(u"sum of:", std::u16string(result.getDescription()));
    EXPECT_EQ(2, result.detailCount());
    EXPECT_DOUBLE_EQ(top->topHits[0].score, result.getValue());
}

TEST(BooleanQueryScore, AClauseBothRequiredAndProhibitedExcludesUnderTheBooleanScorer) {
    SearchIndex index({"a b", "a", "b"});
    // With an optional clause the boolean scorer runs: the double-flagged clause prohibits.
    RefGuard<BooleanQuery> mixed(twoClauses(u"a", false, false, u"b", true, true));
    RefGuard<TopDocs> top(index.searcher->searchTop(mixed.get(), nullptr, 10));
    // Document 0 holds the excluded "b" and document 2 lacks "a", which leaves document 1.
    ASSERT_EQ(1, top->matchCount);
    EXPECT_EQ(1, top->topHits[0].doc);
    // Every clause required and none boolean: the conjunction requires it instead.
    RefGuard<BooleanQuery> conjunction(twoClauses(u"a", true, false, u"b", true, true));
    RefGuard<TopDocs> both(index.searcher->searchTop(conjunction.get(), nullptr, 10));
    // Here the same double flag on "b" has the opposite effect: document 0, which holds both
    // words, is now the only match.
    ASSERT_EQ(1, both->matchCount);
    EXPECT_EQ(0, both->topHits[0].doc);
}

TEST(BooleanQueryExplain, ProhibitedMatchesAndMissingRequiredClausesExplainAsProhibited) {
    SearchIndex index({"a b", "a", "b"});
    struct Row {
        bool requiredB;
        bool prohibitedB;
        int32_t doc;
        const char16_t* description;
        bool positive;
    } rows[] = {
        {false, true, 0, u"match prohibited", false},  // doc 0 holds the prohibited b
        {false, true, 1, nullptr, true},               // only a, and b is prohibited
        {true, false, 1, u"match prohibited", false},  // the required b is missing
        {true, false, 0, nullptr, true},
    };
    int32_t rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(rowNumber++);
        // The clause for "a" is optional in every row, so the rows differ only in how "b" is
        // treated and which document is explained.
        RefGuard<BooleanQuery> query(
            twoClauses(u"a", false, false, u"b", row.requiredB, row.prohibitedB));
        Explanation result;
        index.searcher->explain(query.get(), row.doc, &result);
        if (row.positive) {
            EXPECT_GT(result.getValue(), 0.0);
            // The explanation agrees with the search.
            RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
            bool found = false;
            for (int32_t i = 0; i < top->topHitCount; ++i) {
                if (top->topHits[i].doc == row.doc) {
                    found = true;
                    EXPECT_DOUBLE_EQ(top->topHits[i].score, result.getValue());
                }
            }
            // Without this check the comparison above would silently be skipped if the search did
            // not return the document at all.
            EXPECT_TRUE(found);
        } else {
            EXPECT_EQ(0.0, result.getValue());
            // The description is read only in this branch, because the positive rows hold a null
            // pointer there and building a string from null is undefined.
            EXPECT_EQ(std::u16string(row.description), std::u16string(result.getDescription()));
        }
    }
}

TEST(BooleanQueryScore, AnEmptyQueryMatchesNothing) {
    SearchIndex index({"a", "b"});
    RefGuard<BooleanQuery> query(new BooleanQuery());
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(0, top->matchCount);
    EXPECT_EQ(0, top->topHitCount);
}

// A query whose weight finds nothing to score in any reader.
class NowhereQuery : public Query {
  public:
    // Stands in for a clause that takes part in normalisation but yields no scorer: it reports a
    // squared weight of 1, ignores the norm it is given and returns null from makeScorer.
    class NowhereWeight : public Weight {
      public:
        // The weight keeps a plain pointer and takes no reference, so the query must outlive it.
        explicit NowhereWeight(Query* query_) : owner(query_) {}
        Query* query() override { return owner; }
        double value() override { return 1.0; }
        double squaredWeightSum() override { return 1.0; }
        void applyNorm(double) override {}
        Scorer* makeScorer(index::IndexReader*) override { return nullptr; }
        void explain(index::IndexReader*, int32_t, Explanation* result) override {
            result->setValue(0.0);
        }
        Query* owner;
    };
    Query* copy() const override { return new NowhereQuery(); }
    const TCHAR* getQueryName() const override { return u"NowhereQuery"; }
    TCHAR* toString(const TCHAR*) const override { return util::duplicateText(u"nowhere"); }
    bool equals(const Query* other) const override { return other->instanceOf(u"NowhereQuery"); }
    // A constant is a valid hash here, because equals treats any two queries of this kind as equal
    // and equal objects must share a hash.
    int32_t hashCode() const override { return 7; }
    Weight* _createWeight(Searcher*) override { return new NowhereWeight(this); }
};

TEST(BooleanQueryScore, ARequiredClauseWithoutScorerLeavesNoScorerAndNoHitArray) {
    SearchIndex index({"a", "b", "a b"});
    // The first pass makes both clauses required, which selects the conjunction. The second makes
    // the term clause optional, which selects the boolean scorer. Both must give up on the missing
    // required scorer.
    for (bool withOptional : {false, true}) {
        SCOPED_TRACE(withOptional ? "boolean scorer" : "conjunction");
        RefGuard<BooleanQuery> query(new BooleanQuery());
        query->add(new NowhereQuery(), true, true, false);
        query->add(newTermQuery(u"body", u"a"), true, !withOptional, false);
        RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
        EXPECT_EQ(0, top->matchCount);
        EXPECT_EQ(0, top->topHitCount);
        // With no hits the array pointer is null rather than an empty array, so callers have to go
        // by `topHitCount` before reading it.
        EXPECT_EQ(nullptr, top->topHits);
    }
    // Optional or prohibited clauses without a scorer are left out.
    RefGuard<BooleanQuery> query(new BooleanQuery());
    query->add(new NowhereQuery(), true, false, true);
    query->add(new NowhereQuery(), true, false, false);
    query->add(newTermQuery(u"body", u"a"), true, false, false);
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(2, top->matchCount);
    // overlapMax counts only clauses with scorers: one of one matched, coord 1. The single
    // term query alone scores the same.
    RefGuard<TermQuery> alone(newTermQuery(u"body", u"a"));
    RefGuard<TopDocs> aloneTop(index.searcher->searchTop(alone.get(), nullptr, 10));
    // Makes sure that both hits exist before the ratio below reads them. Documents 0 and 2 hold
    // "a" and differ in length, so their scores differ as well.
    ASSERT_EQ(2, top->topHitCount);
    // Different query norms (the nowhere weight adds 1 to the sum), so compare the ratio.
    EXPECT_DOUBLE_EQ(top->topHits[0].score / top->topHits[1].score,
                     aloneTop->topHits[0].score / aloneTop->topHits[1].score);
}

TEST(BooleanQueryLimits, TheClauseLimitRefusesTheClauseAndKeepsTheQuery) {
    RefGuard<BooleanQuery> query(new BooleanQuery());
    for (int32_t i = 0; i < 1024; ++i) {
        // The same term is added each time: repeated clauses are not merged, and each one counts
        // towards the limit.
        query->add(newTermQuery(u"body", u"x"), true, false, false);
    }
    RefGuard<TermQuery> extra(newTermQuery(u"body", u"y"));
    VORNIX_EXPECT_ERROR(
        query->add(extra.get(), true, false, false), ErrorTooManyClauses,
        "Too Many Clauses: more than 1024 (the clause limit, BooleanQuery::setMaxClauseCount)");
    // The refused query still belongs to the caller (released once, by the guard).
    EXPECT_EQ(1, extra->getRefCount());
    EXPECT_EQ(1024, query->getClauseCount());
    // The flags are all false, so the clause borrows `extra` and its guard remains the one that
    // releases it.
    RefGuard<BooleanClause> clause(new BooleanClause(extra.get(), false, false, false));
    VORNIX_EXPECT_ERROR(
        query->add(clause.get()), ErrorTooManyClauses,
        "Too Many Clauses: more than 1024 (the clause limit, BooleanQuery::setMaxClauseCount)");

    // The limit is static and shared by all boolean queries in the process, which is why it is set
    // back to 1024 further down; other tests would otherwise run with the raised value.
    BooleanQuery::setMaxClauseCount(2000);
    EXPECT_EQ(2000u, BooleanQuery::getMaxClauseCount());
    // `take` gives up the guard's ownership, as the query now owns the clause. The refused attempt
    // above used `get`, so the guard still held the clause for this second try.
    query->add(clause.take());
    EXPECT_EQ(1025, query->getClauseCount());
    BooleanQuery::setMaxClauseCount(1024);
    // A copy of a query above a lowered limit cannot be made whole.
    VORNIX_EXPECT_ERROR(
        RefGuard<Query>(query->copy()), ErrorTooManyClauses,
        "Too Many Clauses: more than 1024 (the clause limit, BooleanQuery::setMaxClauseCount)");
}

TEST(BooleanQueryLimits, ThirtyTwoRequiredClausesAreScoredAThirtyThirdIsRefused) {
    SearchIndex index({"a", "a b"});
    for (int32_t required : {32, 33}) {
        SCOPED_TRACE(required);
        RefGuard<BooleanQuery> query(new BooleanQuery());
        // The same required term is repeated, and each repetition uses up one of the 32 places
        // even though it changes nothing about which documents match.
        for (int32_t i = 0; i < required; ++i) {
            query->add(newTermQuery(u"body", u"a"), true, true, false);
        }
        // One optional clause keeps the boolean scorer in use.
        query->add(newTermQuery(u"body", u"b"), true, false, false);
        if (required == 32) {
            RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 10));
            // Both documents hold "a"; "b" is optional and affects only the score.
            EXPECT_EQ(2, top->matchCount);
        } else {
            // Adding the 33rd required clause succeeds; the error comes when the query is
            // searched. The prohibited clauses share this limit, as the message says.
            VORNIX_EXPECT_ERROR(index.searcher->searchTop(query.get(), nullptr, 10),
                                ErrorOutOfBounds,
                                "More than 32 required/prohibited clauses in query.");
        }
    }
}

// Bodies "a" and "b" alternating: postings too many for the in-order scorer of few
// postings, so that term clauses get the windowed scorer.
std::vector<std::string> manyOfAAndB() {
    // The size follows WindowSize, so the documents fill exactly one window and each word occurs
    // in half of them.
    std::vector<std::string> bodies;
    for (int32_t d = 0; d < BooleanScorer::WindowSize; ++d) {
        bodies.push_back(d % 2 == 0 ? "a" : "b");
    }
    return bodies;
}

TEST(BooleanQueryScorer, BooleanScorerRefusesSkippingAndExplainingAndDescribesItself) {
    SearchIndex index(manyOfAAndB());
    RefGuard<BooleanQuery> query(twoClauses(u"a", false, false, u"b", false, true));
    Weight* weight = query->prepareWeight(index.searcher.get());
    {
        RefGuard<Scorer> scorer(weight->makeScorer(index.reader));
        // The text lists the scorers of both clauses, the prohibited one included, without marking
        // which is which.
        EXPECT_EQ(u"boolean(scorer(weight(TermQuery)) scorer(weight(TermQuery)) )",
                  takeText(scorer->toString()));
        VORNIX_EXPECT_ERROR(scorer->skipTo(1), ErrorUnsupportedOperation,
                            "UnsupportedOperationException: BooleanScorer::skipTo");
        VORNIX_EXPECT_ERROR(scorer->explain(1, nullptr), ErrorUnsupportedOperation,
                            "UnsupportedOperationException: BooleanScorer::explain");
    }
    query->releaseWeight(weight);
}

TEST(BooleanQueryScorer, TermClausesWithFewPostingsAreScoredInOrder) {
    // Few postings: the clauses are walked in order, and the scorer can skip.
    SearchIndex few({"a", "b", "a b", "c"});
    RefGuard<BooleanQuery> query(twoClauses(u"a", false, false, u"b", false, false));
    Weight* weight = query->prepareWeight(few.searcher.get());
    {
        RefGuard<Scorer> scorer(weight->makeScorer(few.reader));
        // The scorer is fresh, so skipTo is its first move. It lands on document 1 itself because
        // the target counts as a valid position.
        ASSERT_TRUE(scorer->skipTo(1));
        EXPECT_EQ(1, scorer->doc());
        ASSERT_TRUE(scorer->next());
        EXPECT_EQ(2, scorer->doc());
        // Document 3 holds neither word, so the walk ends after document 2.
        EXPECT_FALSE(scorer->next());
    }
    query->releaseWeight(weight);
    // Many: the windowed scorer, with the same hits and scores.
    SearchIndex many(manyOfAAndB());
    RefGuard<TopDocs> fewTop(few.searcher->searchTop(query.get(), nullptr, 10));
    RefGuard<TopDocs> manyTop(many.searcher->searchTop(query.get(), nullptr, 10));
    EXPECT_EQ(3, fewTop->matchCount);
    EXPECT_EQ(BooleanScorer::WindowSize, manyTop->matchCount);
    // A weight is prepared for one searcher, so the second index needs its own, although the query
    // object is shared.
    Weight* manyWeight = query->prepareWeight(many.searcher.get());
    {
        RefGuard<Scorer> scorer(manyWeight->makeScorer(many.reader));
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the text begins with "boolean(".
        EXPECT_EQ(0, takeText(scorer->toString()).rfind(u"boolean(", 0));
    }
    query->releaseWeight(manyWeight);
}

TEST(BooleanQueryScorer, WindowedScorerPassesOverEmptyWindowsAndFindsEveryDocument) {
    // A nested boolean clause keeps the windowed scorer; matches lie at the edges of
    // windows far apart, with empty windows between them.
    const int32_t w = BooleanScorer::WindowSize;
    // These are the first and last places of window 0, the first of window 3, the last of window 6
    // and the last document of the index. For 1024 they are 0, 1023, 3072, 7167 and 7173.
    const std::vector<int32_t> phraseDocs = {0, w - 1, 3 * w, 7 * w - 1, 7 * w + 5};
    // These fall into windows 1, 5 and 6, so windows 2 and 4 stay empty. Document 7w - 1 is in
    // both lists and is therefore matched by both clauses.
    const std::vector<int32_t> termDocs = {w, 5 * w + 17, 7 * w - 1};
    std::vector<std::string> bodies(static_cast<size_t>(7 * w + 6), "z");
    for (int32_t d : phraseDocs) {
        bodies[static_cast<size_t>(d)] = "x y";
    }
    for (int32_t d : termDocs) {
        // Appending keeps what is there: document 7w - 1 becomes "x y q" and the others "z q".
        // Running this loop before the phrase loop, which assigns, would lose the "q" of the
        // shared document.
        bodies[static_cast<size_t>(d)] += " q";
    }
    SearchIndex index(bodies);
    RefGuard<BooleanQuery> query(new BooleanQuery());
    PhraseQuery* phrase = new PhraseQuery();
    for (const TCHAR* word : {u"x", u"y"}) {
        RefGuard<index::Term> term(new index::Term(u"body", word));
        phrase->addTerm(term.get());
    }
    query->add(phrase, true, false, false);
    BooleanQuery* nested = new BooleanQuery();
    nested->add(newTermQuery(u"body", u"q"), true, false, false);
    // The word occurs nowhere, but the second clause matters: a group with one optional clause is
    // replaced by that clause when the query is resolved.
    nested->add(newTermQuery(u"body", u"absent"), true, false, false);
    query->add(nested, true, false, false);
    Weight* weight = query->prepareWeight(index.searcher.get());
    {
        RefGuard<Scorer> scorer(weight->makeScorer(index.reader));
        EXPECT_EQ(0, takeText(scorer->toString()).rfind(u"boolean(", 0));
    }
    query->releaseWeight(weight);
    RefGuard<TopDocs> top(index.searcher->searchTop(query.get(), nullptr, 20));
    std::set<int32_t> found;
    for (int32_t i = 0; i < top->topHitCount; ++i) {
        found.insert(top->topHits[i].doc);
    }
    std::set<int32_t> expected(phraseDocs.begin(), phraseDocs.end());
    expected.insert(termDocs.begin(), termDocs.end());
    EXPECT_EQ(expected, found);
    // Five and three documents with one in common make seven. The set above would hide a document
    // reported twice, whereas the count shows it.
    EXPECT_EQ(static_cast<int32_t>(expected.size()), top->matchCount);
}

TEST(BooleanQueryResolve, OneOptionalClauseResolvesToACopyWithBoostsMultiplied) {
    SearchIndex index({"a"});
    RefGuard<BooleanQuery> query(new BooleanQuery());
    TermQuery* inner = newTermQuery(u"body", u"a");
    inner->setBoost(3.0);
    query->add(inner, true, false, false);
    query->setBoost(2.0);
    // The resolved query is a new object with a reference of its own, so it gets its own guard.
    RefGuard<Query> resolved(index.searcher->resolve(query.get()));
    ASSERT_NE(static_cast<Query*>(inner), resolved.get());
    ASSERT_TRUE(resolved->instanceOf(u"TermQuery"));
    // The boosts multiply, 2 * 3 = 6, and the inner query keeps its 3, because the combined value
    // is written to the copy.
    EXPECT_EQ(6.0, resolved->getBoost());
    EXPECT_EQ(3.0, inner->getBoost());

    // A prohibited single clause and a query of two term clauses stay as they are.
    RefGuard<BooleanQuery> prohibited(new BooleanQuery());
    prohibited->add(newTermQuery(u"body", u"a"), true, false, true);
    // When there is nothing to simplify, the same object comes back. It is not put into a second
    // guard, which would release it twice.
    EXPECT_EQ(prohibited.get(), index.searcher->resolve(prohibited.get()));
    RefGuard<BooleanQuery> two(twoClauses(u"a", true, false, u"b", false, false));
    EXPECT_EQ(two.get(), index.searcher->resolve(two.get()));

    // A nested single-clause query is replaced in a copy; the original is unchanged.
    RefGuard<BooleanQuery> outer(new BooleanQuery());
    BooleanQuery* nested = new BooleanQuery();
    nested->add(newTermQuery(u"body", u"a"), true, false, false);
    outer->add(nested, true, true, false);
    outer->add(newTermQuery(u"body", u"b"), true, false, false);
    RefGuard<Query> copied(index.searcher->resolve(outer.get()));
    ASSERT_NE(static_cast<Query*>(outer.get()), copied.get());
    // The brackets are gone because the term has taken the group's place, and the clause has kept
    // its required mark.
    EXPECT_EQ(u"+body:a body:b", takeText(copied->toString()));
    EXPECT_EQ(u"+(body:a) body:b", takeText(outer->toString()));
}

TEST(BooleanQueryText, WritesClausesWithTheirMarksNestingAndBoost) {
    struct Row {
        std::vector<std::pair<int32_t, const TCHAR*>> clauses;  // 0 optional, 1 +, 2 -
        double boost;
        bool nest;
        const TCHAR* field;
        const char16_t* expected;
    } rows[] = {
        {{{1, u"x"}, {2, u"y"}, {0, u"z"}}, 1.0, false, u"body", u"+x -y z"},
        {{{1, u"a"}, {0, u"b"}}, 2.0, false, u"body", u"(+a b)^2.0"},
        {{{1, u"a"}, {0, u"b"}}, 1.0, false, u"", u"+body:a body:b"},
        {{{0, u"a"}}, 1.0, true, u"body", u"a +(x -y)"},
        {{}, 1.0, false, u"body", u""},
    };
    int32_t rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(rowNumber++);
        RefGuard<BooleanQuery> query(new BooleanQuery());
        for (const auto& clause : row.clauses) {
            query->add(newTermQuery(u"body", clause.second), true, clause.first == 1,
                       clause.first == 2);
        }
        // The nested group is added as a required clause, hence the plus sign before its bracket
        // in the expected text.
        if (row.nest) {
            query->add(twoClauses(u"x", false, false, u"y", false, true), true, true, false);
        }
        query->setBoost(row.boost);
        // Terms in the field passed to toString are written without a prefix; the row with an
        // empty field shows "body:" before each word. A boost of 2 adds brackets around the whole
        // query, and a boost of 1 leaves no trace.
        EXPECT_EQ(std::u16string(row.expected), takeText(query->toString(row.field)));
    }
}

TEST(BooleanQueryIdentity, EqualsHashCodeAndCopy) {
    RefGuard<BooleanQuery> a(twoClauses(u"a", true, false, u"b", false, true));
    RefGuard<BooleanQuery> b(twoClauses(u"a", true, false, u"b", false, true));
    // Differs from the first query only in the required flag of "a", which shows that the flags
    // take part in both equality and the hash.
    RefGuard<BooleanQuery> flags(twoClauses(u"a", false, false, u"b", false, true));
    EXPECT_TRUE(a->equals(b.get()));
    EXPECT_EQ(a->hashCode(), b->hashCode());
    EXPECT_FALSE(a->equals(flags.get()));
    EXPECT_NE(a->hashCode(), flags->hashCode());
    RefGuard<Query> copy(a->copy());
    EXPECT_TRUE(copy->equals(a.get()));
    // The copy's clauses own copies of the queries.
    BooleanQuery* copied = static_cast<BooleanQuery*>(copy.get());
    EXPECT_NE(copied->getClause(0)->query, a->getClause(0)->query);
    EXPECT_TRUE(copied->getClause(0)->ownsQuery);
    // The boost is part of equality as well. It is changed only now, because the checks above need
    // two equal queries.
    b->setBoost(2.0);
    EXPECT_FALSE(a->equals(b.get()));
    // The array ends with a null entry, here after two clauses, and belongs to the caller, who
    // must delete it. The clauses in it still belong to the query.
    std::unique_ptr<BooleanClause*[]> list(a->getClauses());
    EXPECT_EQ(a->getClause(1), list[1]);
    EXPECT_EQ(nullptr, list[2]);
    EXPECT_TRUE(a->instanceOf(BooleanQuery::getClassName()));
    EXPECT_FALSE(a->instanceOf(u"TermQuery"));
}

TEST(BooleanQueryOwnership, ABorrowedClauseQueryOutlivesTheBooleanQuery) {
    RefGuard<TermQuery> kept(newTermQuery(u"body", u"a"));
    {
        RefGuard<BooleanQuery> query(new BooleanQuery());
        // With `false` the clause only borrows the query: it neither takes a reference nor
        // releases one. The caller must therefore keep the query alive for as long as the boolean
        // query uses it.
        query->add(kept.get(), false, true, false);
    }
    // Checked after the block, once the boolean query is gone, so a release by the clause would
    // show in the count.
    EXPECT_EQ(1, kept->getRefCount());
}

}  // namespace
}  // namespace search
}  // namespace vornix
