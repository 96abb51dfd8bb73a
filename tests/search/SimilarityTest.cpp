// The norm byte encoding and the default scoring factors, against values worked out by hand.
#include "vornix/search/Similarity.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

#include "vornix/search/DefaultSimilarity.h"

namespace vornix {
namespace search {
namespace {

// Checks the one-byte norm code in both directions, the default scoring factors, the shared
// default Similarity and the first use of the norm table from several threads. Packing rounds down
// to one of 256 rising values, and unpacking is checked both directly and through the table, which
// must agree for each byte. The idf overloads taking terms are fed by a small counting searcher,
// so their sums and order of calls can be checked without an index. The test that replaces the
// process-wide default puts the first one back before its own object dies.
TEST(SimilarityTest, UnpacksTellingNormBytes) {
    // Each value worked out by hand from the single-precision bits (byte << 21) + 0x30000000.
    struct Row {
        // For 124 the shifted byte is 0x0F800000, and the sum 0x3F800000 is 1.0. Byte 0 stands
        // apart: the formula would give 2^-31, but it has to mean exactly 0.
        uint8_t byte;
        double value;
    } rows[] = {
        {0, 0.0},
        {1, 5.820766091346741e-10},
        {100, 0.015625},
        {120, 0.5},
        {121, 0.625},
        {123, 0.875},
        {124, 1.0},
        {125, 1.25},
        {128, 2.0},
        {110, 0.09375},
        {255, 7516192768.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.byte));
        EXPECT_EQ(row.value, Similarity::unpackNorm(row.byte));
        EXPECT_EQ(row.value, Similarity::normValue(row.byte));
    }
}

// Two mantissa bits remain, so between 0.5 and 1.0 only 0.5, 0.625, 0.75 and 0.875 exist and
// anything between them goes down. Negative values become 0, while values too large, infinity and
// NaN all become 255.
TEST(SimilarityTest, PacksValuesByTruncatingTheMantissa) {
    struct Row {
        double value;
        uint8_t byte;
    } rows[] = {
        {0.0, 0},
        {-3.0, 0},
        {-0.0, 0},
        {1e-12, 1},  // underflow never gives 0 for a positive value
        {1e12, 255},
        {std::numeric_limits<double>::infinity(), 255},
        {std::numeric_limits<double>::quiet_NaN(), 255},
        {1.0, 124},
        {0.5, 120},
        {0.7071067811865475, 121},  // 1/sqrt(2): 0.70.. truncates to 0.625
        {0.1, 110},
        {0.99, 123},  // just below 1.0 truncates to 0.875
        {2.0, 128},
        {7516192768.0, 255},
        {5.820766091346741e-10, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(row.byte, Similarity::packNorm(row.value));
    }
}

// Packing an unpacked norm must not drift, so storing it again keeps the same byte. The strict
// rise means no two bytes share a value and comparing bytes orders norms correctly.
TEST(SimilarityTest, EveryByteRoundTripsAndValuesRise) {
    const double* table = Similarity::normTable();
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        uint8_t byte = static_cast<uint8_t>(b);
        EXPECT_EQ(byte, Similarity::packNorm(Similarity::unpackNorm(byte)));
        EXPECT_EQ(Similarity::unpackNorm(byte), Similarity::normValue(byte));
        EXPECT_EQ(table[b], Similarity::unpackNorm(byte));
        if (b > 0) {
            EXPECT_LT(table[b - 1], table[b]);
        }
    }
}

TEST(SimilarityTest, DefaultFactorsMatchHandValues) {
    DefaultSimilarity similarity;
    // ln(1/1) + 1, ln(10/10) + 1, ln(10/1) + 1 = 2.302585092994046 + 1.
    EXPECT_DOUBLE_EQ(1.0, similarity.idf(0, 1));
    EXPECT_DOUBLE_EQ(1.0, similarity.idf(9, 10));
    EXPECT_DOUBLE_EQ(3.302585092994046, similarity.idf(0, 10));
    // ln(4 / 2) + 1 = 0.6931471805599453 + 1.
    EXPECT_DOUBLE_EQ(1.6931471805599454, similarity.idf(1, 4));
    // No documents at all gives ln(0 / 1) + 1, minus infinity. A document frequency above the
    // document count stays finite: ln(3 / 6) + 1 is about 0.31.
    EXPECT_TRUE(std::isinf(similarity.idf(0, 0)));
    EXPECT_LT(similarity.idf(0, 0), 0.0);
    EXPECT_LT(similarity.idf(5, 3), 1.0);

    EXPECT_DOUBLE_EQ(2.0, similarity.tf(4.0));
    EXPECT_DOUBLE_EQ(3.0, similarity.tf(9));
    EXPECT_DOUBLE_EQ(0.0, similarity.tf(0));
    EXPECT_DOUBLE_EQ(1.4142135623730951, similarity.tf(2));

    // A field without terms gets 0, where 1 / sqrt(0) would be infinite; queryNorm and coord below
    // guard their zero divisors in the same way.
    EXPECT_EQ(0.0, similarity.lengthFactor(u"f", 0));
    EXPECT_DOUBLE_EQ(0.5, similarity.lengthFactor(u"f", 4));
    EXPECT_DOUBLE_EQ(1.0, similarity.lengthFactor(u"f", 1));
    EXPECT_DOUBLE_EQ(0.1, similarity.lengthFactor(u"g", 100));

    EXPECT_EQ(0.0, similarity.queryNorm(0.0));
    EXPECT_DOUBLE_EQ(0.25, similarity.queryNorm(16.0));

    EXPECT_DOUBLE_EQ(1.0, similarity.proximityFactor(0));
    // The factor is 1 / (distance + 1), so three moves give 1 / 4.
    EXPECT_DOUBLE_EQ(0.25, similarity.proximityFactor(3));

    EXPECT_EQ(0.0, similarity.coord(2, 0));
    EXPECT_DOUBLE_EQ(0.5, similarity.coord(1, 2));
    EXPECT_DOUBLE_EQ(1.0, similarity.coord(3, 3));
}

// A searcher stand-in records the order in which the two counts are asked.
struct CountingSearcher {
    int32_t calls = 0;
    // -1 means not asked yet; each call stores its place in the common count, starting from 0.
    int32_t docFreqCall = -1;
    int32_t maxDocCall = -1;
    int32_t docFreq(const int* term) {
        docFreqCall = calls++;
        // The term is a pointer to its own document frequency, so a test picks the count by
        // picking the int.
        return *term;
    }
    int32_t maxDoc() {
        maxDocCall = calls++;
        return 10;
    }
};

TEST(SimilarityTest, IdfOfTermsAsksDocFreqFirstAndSumsInOrder) {
    DefaultSimilarity similarity;
    CountingSearcher searcher;
    int zero = 0;
    int nine = 9;
    EXPECT_DOUBLE_EQ(3.302585092994046, similarity.idf(&zero, &searcher));
    EXPECT_EQ(0, searcher.docFreqCall);
    EXPECT_EQ(1, searcher.maxDocCall);

    std::vector<const int*> terms = {&zero, &nine};
    // ln(10 / 1) + 1 for the first term and ln(10 / 10) + 1 = 1 for the second add up to 4.3026.
    // An empty list sums to 0.
    EXPECT_DOUBLE_EQ(4.302585092994046, similarity.idf(terms, &searcher));
    EXPECT_EQ(0.0, similarity.idf(std::vector<const int*>(), &searcher));
}

TEST(SimilarityTest, DefaultInstanceIsMadeOnceAndCanBeReplaced) {
    Similarity* first = Similarity::defaultSimilarity();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Similarity::defaultSimilarity());
    EXPECT_DOUBLE_EQ(0.5, first->lengthFactor(u"x", 4));

    DefaultSimilarity replacement;
    Similarity::setDefaultSimilarity(&replacement);
    EXPECT_EQ(&replacement, Similarity::defaultSimilarity());
    // The replacement lives on this stack, so the global pointer must leave it before the test
    // returns.
    Similarity::setDefaultSimilarity(first);
    EXPECT_EQ(first, Similarity::defaultSimilarity());
}

// Threads whose first searches come at once all read the one table, built once (the
// thread build reports a race on a table two threads fill).
TEST(SimilarityConcurrency, ThreadsUsingTheNormTableFirstAtOnceSeeOneTable) {
    std::atomic<bool> go{false};
    // Both vectors have their full size before a thread starts, and each thread writes only its
    // own slot, so the results need no lock.
    std::vector<const double*> tables(8, nullptr);
    std::vector<double> sums(tables.size(), 0.0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tables.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            // Every thread waits for the flag, so that the first calls of normTable come as close
            // together as possible.
            while (!go.load()) {
                std::this_thread::yield();
            }
            tables[t] = Similarity::normTable();
            for (int32_t i = 0; i < 256; ++i) {
                sums[t] += tables[t][i];
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read only after all joins. Equal sums show that no thread saw a half-filled table; they can
    // be compared exactly because each adds the same values in the same order.
    for (size_t t = 0; t < tables.size(); ++t) {
        EXPECT_EQ(tables[0], tables[t]);
        EXPECT_EQ(sums[0], sums[t]);
    }
    EXPECT_EQ(Similarity::unpackNorm(124), tables[0][124]);
}

}  // namespace
}  // namespace search
}  // namespace vornix
