// Skipping over long postings through decoded skip tables: landings, positions kept in step,
// deletions, the cache's budget and damaged skip data.
#include "vornix/index/SkipTableCache.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/IndexBuilder.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace index {
namespace {

using document::Field;
using testsupport::DocPlan;
using testsupport::expectedSkip;
using testsupport::Posting;
using testsupport::u16;

// Enough documents that "every" and "half" carry far more skip entries than the cache's
// minimum, and "seventh" some; "every" is repeated in some documents so that positions of
// documents passed over have to be stepped over.
constexpr int32_t DocCount = 2400;

std::vector<DocPlan> longPostingsCorpus(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < DocCount; ++d) {
        std::string body = "every";
        for (uint32_t i = random() % 4; i > 0; --i) {
            body += " w" + std::to_string(random() % 5) + " every";
        }
        if (d % 2 == 0 || random() % 5 == 0) {
            body += " half";
        }
        if (d % 7 == 0) {
            body += " seventh w1 seventh";
        }
        docs.push_back({{u"body", u16(body), Field::StoreNo | Field::IndexTokenized}});
    }
    return docs;
}

struct IteratorCloser {
    void operator()(TermDocs* iterator) const {
        iterator->close();
        releaseRef(iterator);
    }
};

// Chained skips at each stride over each long term, on one positions iterator moved from
// term to term with seek; positions read at every other landing, so the ones not read must
// be stepped over by the next skip. Compares with the model (deleted documents removed).
void expectSkipsMatchTheModel(IndexReader* reader, const testsupport::PostingsModel& model) {
    std::unique_ptr<TermDocs, IteratorCloser> iterator(reader->termPositions());
    TermPositions* positions = iterator->asTermPositions();
    ASSERT_NE(nullptr, positions);
    for (const char16_t* text : {u"every", u"half", u"seventh"}) {
        const std::vector<Posting>& list = model.at({u"body", text});
        RefGuard<Term> term(new Term(u"body", text));
        for (int32_t stride : {1, 5, 15, 16, 17, 40, 333, 1000}) {
            SCOPED_TRACE(testsupport::narrow(text) + " stride " + std::to_string(stride));
            iterator->seek(term.get());
            int32_t current = -1;
            int32_t landings = 0;
            bool exhausted = false;
            for (int32_t target = stride / 2; target < DocCount + stride; target += stride) {
                const int32_t expected = expectedSkip(list, current, target);
                ASSERT_EQ(expected >= 0, iterator->skipTo(target)) << "target " << target;
                if (expected < 0) {
                    exhausted = true;
                    break;
                }
                ASSERT_EQ(expected, iterator->doc());
                current = expected;
                if (++landings % 2 == 0) {
                    const Posting* posting = nullptr;
                    for (const Posting& p : list) {
                        if (p.doc == expected) {
                            posting = &p;
                        }
                    }
                    ASSERT_EQ(static_cast<int32_t>(posting->positions.size()), iterator->freq());
                    for (int32_t p : posting->positions) {
                        ASSERT_EQ(p, positions->nextPosition());
                    }
                }
            }
            // After the last landing, next() goes on in order.
            if (!exhausted && current >= 0) {
                const int32_t following = expectedSkip(list, current, 0);
                ASSERT_EQ(following >= 0, iterator->next());
                if (following >= 0) {
                    EXPECT_EQ(following, iterator->doc());
                }
            }
        }
    }
}

class LongPostings : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Skips, LongPostings, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithDeletions" : "Whole");
                         });

TEST_P(LongPostings, SkipsLandWhereNextWouldAndAgainFromTheCachedTables) {
    const testsupport::TestSeed seed;
    const std::vector<DocPlan> docs = longPostingsCorpus(seed.value);
    testsupport::PostingsModel model = testsupport::postingsOf(docs);
    store::RAMDirectory directory;
    // One long segment, whose terms use tables, and short ones, whose skip data is walked.
    testsupport::buildIndex(&directory, docs, {DocCount - 300, 200, 100}, false);
    IndexReader* reader = IndexReader::open(&directory);
    if (GetParam()) {
        for (int32_t d = 3; d < DocCount; d += 11) {
            reader->deleteDocument(d);
        }
        reader->deleteDocument(0);
        for (auto& entry : model) {
            std::vector<Posting>& list = entry.second;
            std::vector<Posting> kept;
            for (const Posting& p : list) {
                if (p.doc != 0 && p.doc % 11 != 3) {
                    kept.push_back(p);
                }
            }
            list = kept;
        }
    }
    // The first pass decodes the tables, the second finds them kept.
    for (int32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        expectSkipsMatchTheModel(reader, model);
    }
    reader->close();
    releaseRef(reader);
}

TEST(SkipTableCache, KeepsTablesWithinItsBudgetAndForgetsOldOnesWhenFull) {
    auto table = [](size_t entries) {
        auto made = std::make_shared<SkipTable>();
        made->docs.assign(entries, 0);
        made->frqPointers.assign(entries, 0);
        made->prxPointers.assign(entries, 0);
        return std::shared_ptr<const SkipTable>(made);
    };
    const std::shared_ptr<const SkipTable> first = table(100);
    const std::shared_ptr<const SkipTable> second = table(100);
    const std::shared_ptr<const SkipTable> third = table(100);
    SkipTableCache cache(first->bytes() * 2 + 1);
    EXPECT_EQ(nullptr, cache.find(1));
    cache.keep(1, first);
    cache.keep(2, second);
    EXPECT_EQ(first, cache.find(1));
    EXPECT_EQ(second, cache.find(2));
    // A third passes the budget: the others are forgotten, their holders keep them.
    cache.keep(3, third);
    EXPECT_EQ(nullptr, cache.find(1));
    EXPECT_EQ(nullptr, cache.find(2));
    EXPECT_EQ(third, cache.find(3));
    EXPECT_EQ(100u, first->docs.size());
    // A table bigger than the whole budget is never kept.
    cache.keep(4, table(1000));
    EXPECT_EQ(nullptr, cache.find(4));
    EXPECT_EQ(third, cache.find(3));
}

TEST(SkipTableCache, DamagedSkipDataEndsInAnErrorOrACleanSkip) {
    const std::vector<DocPlan> docs = longPostingsCorpus(7);
    store::RAMDirectory original;
    testsupport::buildIndex(&original, docs, {DocCount}, false);
    std::u16string frqName;
    for (const std::u16string& name : original.fileNames()) {
        if (name.size() > 4 && name.substr(name.size() - 4) == u".frq") {
            frqName = name;
        }
    }
    ASSERT_FALSE(frqName.empty());
    const testsupport::Bytes bytes = testsupport::readFileBytes(&original, frqName);
    // The skip data of the long terms lies among the last few hundred bytes of each term.
    int32_t errors = 0;
    for (size_t at = 0; at < bytes.size(); at += bytes.size() / 300 + 1) {
        testsupport::Bytes flipped = bytes;
        flipped[at] ^= 0xA5;
        store::RAMDirectory copy;
        for (const std::u16string& name : original.fileNames()) {
            testsupport::writeFileBytes(
                &copy, name,
                name == frqName ? flipped : testsupport::readFileBytes(&original, name));
        }
        IndexReader* reader = IndexReader::open(&copy);
        for (const char16_t* text : {u"every", u"half", u"seventh"}) {
            RefGuard<Term> term(new Term(u"body", text));
            std::unique_ptr<TermDocs, IteratorCloser> iterator(reader->termPositions(term.get()));
            try {
                for (int32_t target = 0; iterator->skipTo(target); target = iterator->doc() + 37) {
                    ASSERT_GE(iterator->doc(), target);
                    ASSERT_LT(iterator->doc(), DocCount);
                }
            } catch (const KavrelError& e) {
                EXPECT_EQ(ErrorIo, e.number()) << e.what();
                ++errors;
            }
        }
        reader->close();
        releaseRef(reader);
    }
    // Some of the flips must have been noticed.
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace index
}  // namespace vornix
