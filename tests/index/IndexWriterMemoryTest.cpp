// The writer's memory budget: buffered documents become a segment when the bytes they hold
// reach the budget, with the documents and postings the count policy writes.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/IndexFixtures.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/index/DocumentBuffer.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using testsupport::Model;
using testsupport::Owned;

// A body of `words` words drawn from a small vocabulary, so that terms repeat.
std::u16string bodyOf(std::mt19937& random, int32_t words) {
    static const char16_t* const vocabulary[] = {u"alpha", u"beta", u"gamma", u"delta", u"eps",
                                                 u"zeta",  u"eta",  u"theta", u"iota",  u"kappa"};
    std::u16string body;
    for (int32_t i = 0; i < words; ++i) {
        if (!body.empty()) {
            body += u' ';
        }
        // The modulus has to match the number of entries in `vocabulary`: drop a word without
        // changing it and the index runs past the array.
        body += vocabulary[random() % 10];
        // About one word in four gets a number from 0 to 49 glued on without a space. The
        // whitespace analyzer therefore sees "beta" and "beta17" as different terms, which gives
        // the corpus rare terms beside the common ones.
        if (random() % 4 == 0) {
            body += testsupport::number(static_cast<int32_t>(random() % 50));
        }
    }
    return body;
}

// Document sizes from a few words to one far larger than the test's budget.
std::vector<std::u16string> makeBodies(uint32_t seed, int32_t count) {
    // The standard fixes the output sequence of mt19937, and the draws are reduced with % rather
    // than a distribution, so a seed gives the same bodies on every platform.
    std::mt19937 random(seed);
    std::vector<std::u16string> bodies;
    for (int32_t i = 0; i < count; ++i) {
        // With a count of 300, document 150 gets 3000 words and the others 0 to 59. A draw of 0
        // gives an empty body, so documents without any body words are covered too.
        const int32_t words = i == count / 2 ? 3000 : static_cast<int32_t>(random() % 60);
        bodies.push_back(bodyOf(random, words));
    }
    return bodies;
}

// The bytes the writer's buffer counts for each document, measured on a buffer of its own.
std::vector<int64_t> bufferedBytes(const std::vector<std::u16string>& bodies,
                                   analysis::Analyzer* analyzer) {
    std::vector<int64_t> sizes;
    DocumentBuffer buffer;
    for (size_t i = 0; i < bodies.size(); ++i) {
        Owned<document::Document> doc(testsupport::makeDoc(static_cast<int32_t>(i), bodies[i]));
        // The field length and term interval are the writer's defaults, because the tests that use
        // these sizes leave both alone. A test that changed them on its writer would have to
        // measure with the same values, or its expected flushes would no longer fit.
        DocumentBuffer::BufferedDocument* inverted = buffer.invertDocument(
            SegmentInfos::segmentName(static_cast<int32_t>(i)), doc.get(), analyzer,
            search::Similarity::defaultSimilarity(), IndexWriter::DefaultMaxFieldLength,
            IndexWriter::DefaultTermIndexInterval);
        sizes.push_back(DocumentBuffer::bytesOf(inverted));
        // The inverted document is only measured and never handed to the buffer, so it is released
        // here, after its size has been read.
        DocumentBuffer::discard(inverted);
    }
    return sizes;
}

// The segment sizes the budget rule gives: a document that would take the buffer past the
// budget waits for the flush, and a buffer that reaches the budget is flushed.
std::vector<int32_t> expectedFlushes(const std::vector<int64_t>& sizes, int64_t budget) {
    // For example, with a budget of 100 and sizes 40, 50, 30, 120, 10: the first two make 90, and
    // 30 more would pass 100, so a segment of 2 is written. The 30 is then flushed alone before
    // the 120, the 120 is flushed at once, and the 10 is left for the end. The result is {2, 1, 1,
    // 1}.
    std::vector<int32_t> segments;
    int64_t used = 0;
    int32_t count = 0;
    for (int64_t size : sizes) {
        // The test on `count` keeps a document larger than the whole budget from recording an
        // empty segment when nothing is buffered before it.
        if (count > 0 && used + size > budget) {
            segments.push_back(count);
            used = 0;
            count = 0;
        }
        used += size;
        ++count;
        // Reaching the budget exactly is enough to flush; the check above, made before adding,
        // needs the sum to go past it.
        if (used >= budget) {
            segments.push_back(count);
            used = 0;
            count = 0;
        }
    }
    if (count > 0) {
        // What is still buffered after the last document becomes a segment when the writer closes
        // or commits.
        segments.push_back(count);
    }
    return segments;
}

std::vector<int32_t> segmentSizes(store::Directory* directory) {
    return testsupport::readCatalogue(directory).counts();
}

int32_t committedDocs(store::Directory* directory) {
    // The sum comes from the catalogue in the directory, not from the writer's own counter, so a
    // test can hold the two against each other.
    int32_t sum = 0;
    for (int32_t count : segmentSizes(directory)) {
        sum += count;
    }
    return sum;
}

constexpr double BudgetMB = 0.03;
// 0.03 * 1048576 is 31457.28, which the cast cuts to 31457 bytes.
constexpr int64_t BudgetBytes = static_cast<int64_t>(BudgetMB * 1048576.0);

// The budget rule is applied twice: once ahead of time, for the full list of segment sizes, and
// once in step with the writer, so that a wrong flush is reported at the document that caused it.
TEST(IndexWriterMemoryTest, WritesASegmentWhenTheBufferedBytesReachTheBudget) {
    analysis::WhitespaceAnalyzer analyzer;
    const std::vector<std::u16string> bodies = makeBodies(17, 300);
    const std::vector<int64_t> sizes = bufferedBytes(bodies, &analyzer);
    const std::vector<int32_t> flushes = expectedFlushes(sizes, BudgetBytes);
    ASSERT_GT(flushes.size(), 4u) << "the corpus must fill the budget several times";
    // The index is the one makeBodies gives its 3000 words, so this makes sure that the oversized
    // case really occurs. The two must change together.
    ASSERT_GT(sizes[bodies.size() / 2], BudgetBytes);

    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    writer->setRAMBufferSizeMB(BudgetMB);
    // No merge, so that every flush stays a segment of its own.
    writer->setMergeFactor(1000);
    // The rule played beside the writer: bytes buffered and documents committed.
    int64_t used = 0;
    int32_t buffered = 0;
    int32_t committed = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE("document " + std::to_string(i));
        // The model moves before the writer does, since the expectations below describe the state
        // after addDoc has returned.
        if (buffered > 0 && used + sizes[i] > BudgetBytes) {
            committed += buffered;
            used = 0;
            buffered = 0;
        }
        used += sizes[i];
        ++buffered;
        if (used >= BudgetBytes) {
            committed += buffered;
            used = 0;
            buffered = 0;
        }
        testsupport::addDoc(writer.get(), static_cast<int32_t>(i), bodies[i]);
        EXPECT_EQ(used, writer->ramBytesUsed());
        // Strictly less, because a buffer that reaches the budget is flushed within the same
        // addDoc, which leaves 0.
        EXPECT_LT(writer->ramBytesUsed(), BudgetBytes);
        EXPECT_EQ(committed, writer->committedDocCount());
        // The flushed segment must already be listed in the directory's catalogue when addDoc
        // returns, not just counted by the writer.
        EXPECT_EQ(committed, committedDocs(&directory));
        // docCount takes in the buffered documents as well, so it grows by one with each call
        // whether or not a flush took place.
        EXPECT_EQ(static_cast<int32_t>(i) + 1, writer->docCount());
    }
    writer->close();
    // close() writes the remainder, so the last entry of `flushes` is on disk only now. The
    // comparison covers the order of the segments as well as their sizes.
    EXPECT_EQ(flushes, segmentSizes(&directory));
    // The document larger than the budget is a segment alone.
    EXPECT_NE(std::find(flushes.begin(), flushes.end(), 1), flushes.end());
}

// The same documents go through a writer with a memory budget and one with a document count. Both
// indexes must match the model, and the first segment each policy writes must agree byte for byte.
TEST(IndexWriterMemoryTest, HoldsWhatTheCountPolicyHoldsAndItsFirstSegmentBytes) {
    analysis::WhitespaceAnalyzer analyzer;
    const std::vector<std::u16string> bodies = makeBodies(29, 400);
    Model model;
    for (size_t i = 0; i < bodies.size(); ++i) {
        model.add(static_cast<int32_t>(i), bodies[i]);
    }
    const std::vector<int32_t> flushes =
        expectedFlushes(bufferedBytes(bodies, &analyzer), BudgetBytes);

    for (bool compound : {false, true}) {
        SCOPED_TRACE(compound ? "compound" : "plain files");
        // With merges among the flushed segments, across two writer sessions and a commit.
        store::RAMDirectory byMemory;
        for (int session = 0; session < 2; ++session) {
            // Only the first session creates the index; the second opens what the first left and
            // appends to it. With 400 bodies, they add documents 0 to 199 and 200 to 399.
            Owned<IndexWriter> writer(new IndexWriter(&byMemory, &analyzer, session == 0));
            writer->setRAMBufferSizeMB(BudgetMB);
            writer->setMergeFactor(3);
            writer->setUseCompoundFile(compound);
            const size_t half = bodies.size() / 2;
            for (size_t i = session == 0 ? 0 : half; i < (session == 0 ? half : bodies.size());
                 ++i) {
                testsupport::addDoc(writer.get(), static_cast<int32_t>(i), bodies[i]);
                // Reached in the first session only. Ids start at 0, so 51 documents are in by
                // then. The commit empties the buffer early, so later flushes no longer fall where
                // `flushes` puts them; the model check does not depend on those boundaries.
                if (i == 50) {
                    writer->commit();
                    EXPECT_EQ(51, writer->committedDocCount());
                    EXPECT_EQ(0, writer->ramBytesUsed());
                }
            }
            writer->close();
        }
        model.check(&byMemory);

        store::RAMDirectory byCount;
        Owned<IndexWriter> writer(new IndexWriter(&byCount, &analyzer, true));
        // Flushing at the size of the first budget flush gives both policies the same documents in
        // their first segment. The high merge factor below keeps that segment from being merged
        // away before it is compared: 400 documents cannot make 1000 segments.
        writer->setMaxBufferedDocs(flushes[0]);
        writer->setMergeFactor(1000);
        writer->setUseCompoundFile(compound);
        for (size_t i = 0; i < bodies.size(); ++i) {
            testsupport::addDoc(writer.get(), static_cast<int32_t>(i), bodies[i]);
        }
        writer->close();
        model.check(&byCount);

        // The first flush of each holds the same documents, written alike.
        store::RAMDirectory firstByMemory;
        Owned<IndexWriter> one(new IndexWriter(&firstByMemory, &analyzer, true));
        one->setRAMBufferSizeMB(BudgetMB);
        one->setUseCompoundFile(compound);
        for (int32_t i = 0; i < flushes[0]; ++i) {
            testsupport::addDoc(one.get(), i, bodies[static_cast<size_t>(i)]);
        }
        // None of these documents may have triggered a flush: the first one in `flushes` comes
        // from the next document not fitting, so the buffer still holds them all. The commit then
        // writes them as one segment.
        EXPECT_EQ(0, one->committedDocCount());
        one->commit();
        ASSERT_EQ(flushes[0], one->committedDocCount());
        one->close();
        const auto memoryCatalogue = testsupport::readCatalogue(&firstByMemory);
        const auto countCatalogue = testsupport::readCatalogue(&byCount);
        ASSERT_EQ(1u, memoryCatalogue.entries.size());
        ASSERT_EQ(flushes[0], countCatalogue.entries[0].second);
        // The two writers may have named their first segments differently, so files are paired by
        // what follows the segment name.
        const std::u16string memoryName = memoryCatalogue.entries[0].first;
        const std::u16string countName = countCatalogue.entries[0].first;
        int32_t compared = 0;
        for (const std::u16string& file : firstByMemory.fileNames()) {
            // The dot is part of the comparison, so that a longer segment name with the same
            // beginning is not taken for this one. The catalogue's own files are skipped as well.
            if (file.compare(0, memoryName.size() + 1, memoryName + u".") != 0) {
                continue;
            }
            // The dot stays in the extension: a file "_a.x" of segment "_a" gives ".x", ready to
            // be appended to the other name.
            const std::u16string extension = file.substr(memoryName.size());
            SCOPED_TRACE(testsupport::narrow(file));
            ASSERT_TRUE(byCount.fileExists(countName + extension));
            EXPECT_EQ(testsupport::readFileBytes(&firstByMemory, file),
                      testsupport::readFileBytes(&byCount, countName + extension));
            ++compared;
        }
        // Without this, a change in file naming that made the loop skip every file would let the
        // test pass with nothing compared.
        EXPECT_GE(compared, 1);
    }
}

TEST(IndexWriterMemoryTest, MergesSimilarSegmentsAndDownToAFewAtTheEnd) {
    analysis::WhitespaceAnalyzer analyzer;
    const std::vector<std::u16string> bodies = makeBodies(41, 600);
    Model model;
    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    writer->setRAMBufferSizeMB(BudgetMB);
    writer->setMergeFactor(4);
    size_t mostSegments = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        testsupport::addDoc(writer.get(), static_cast<int32_t>(i), bodies[i]);
        model.add(static_cast<int32_t>(i), bodies[i]);
        // The catalogue is read after every document, so the peak is seen even if a later merge
        // brings the number down again.
        mostSegments = std::max(mostSegments, segmentSizes(&directory).size());
    }
    writer->commit();
    // Segments under the size floor are all alike: never four of them side by side.
    EXPECT_LT(mostSegments, 4u);
    model.check(&directory);

    EXPECT_THROW(writer->optimize(0), KavrelError);
    // Merging is practically switched off so that the next flushes pile up, which gives
    // optimize(2) something to reduce.
    writer->setMergeFactor(1000);
    for (size_t i = 0; i < 100; ++i) {
        // The bodies are used again, but ids go on from 600, so every id in the model stays
        // unique.
        const int32_t id = static_cast<int32_t>(bodies.size() + i);
        testsupport::addDoc(writer.get(), id, bodies[i]);
        model.add(id, bodies[i]);
    }
    writer->commit();
    // With three segments or fewer, the check on optimize(2) would show little, so the test stops
    // here instead.
    ASSERT_GT(segmentSizes(&directory).size(), 3u);
    writer->optimize(2);
    EXPECT_EQ(2u, segmentSizes(&directory).size());
    writer->close();
    model.check(&directory);
}

TEST(IndexWriterMemoryTest, RefusesABudgetOutOfRange) {
    analysis::WhitespaceAnalyzer analyzer;
    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    // NaN is in the list because every ordered comparison with it is false: a check that only
    // asked whether the value is too small or too large would let it through.
    for (double mb : {-1.0, 2e6, std::nan("")}) {
        EXPECT_THROW(writer->setRAMBufferSizeMB(mb), KavrelError) << mb;
    }
    writer->setRAMBufferSizeMB(16);
    // 16 is exact as a double, so plain equality is sound here. The refused values before it must
    // not keep a good one from being accepted.
    EXPECT_EQ(16, writer->getRAMBufferSizeMB());
    writer->close();
}

}  // namespace
}  // namespace index
}  // namespace vornix
