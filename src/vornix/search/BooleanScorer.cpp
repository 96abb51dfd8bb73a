// The boolean scorer.
#include "vornix/search/BooleanScorer.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "vornix/search/Similarity.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Merges the matches of several clause scorers into one stream of scored documents, a window of
// 1024 document numbers at a time. add wraps each scorer in a SubScorer, which steps it to its
// first document, and gives it a mask bit when it is required or prohibited. next empties the list
// of filled buckets, then has fillWindow pour another window through the collectors into the
// shared table. score and doc read the bucket that next took last, so score needs an earlier next
// that returned true.
void BooleanScorer::Collector::collect(int32_t doc, double score) {
    // The low ten bits pick the slot: document 2053 goes to slot 5. One window cannot hold two
    // documents with the same slot, so a different number in the bucket is left from before this
    // window and is overwritten, which saves clearing the table.
    Bucket& bucket = table->slots[doc & (WindowSize - 1)];
    if (bucket.doc == doc) {
        bucket.score += score;
        bucket.matchMask |= mask;
        ++bucket.matchCount;
    } else {
        bucket.doc = doc;
        bucket.score = score;
        bucket.matchMask = mask;
        bucket.matchCount = 1;
        bucket.nextFilled = table->filledHead;
        table->filledHead = &bucket;
    }
}

BooleanScorer::SubScorer::SubScorer(Scorer* scorer_, bool required_, bool prohibited_,
                                    BucketTable* table, int32_t mask, SubScorer* nextSub_)
    : scorer(scorer_),
      required(required_),
      prohibited(prohibited_),
      collector(new Collector(table, mask)),
      nextSub(nextSub_),
      exhausted(false) {
    // A constructor that throws gets no destructor call, so both references are released here
    // before the error goes on.
    try {
        exhausted = !scorer->next();
    } catch (...) {
        releaseRef(scorer);
        releaseRef(collector);
        throw;
    }
}

BooleanScorer::SubScorer::~SubScorer() {
    releaseRef(scorer);
    releaseRef(collector);
}

BooleanScorer::BooleanScorer(Similarity* similarity)
    : Scorer(similarity),
      clauseScorers(nullptr),
      table(new BucketTable(this)),
      overlapMax(1),
      freeMask(1),
      windowEnd(0),
      currentBucket(nullptr),
      mustMask(0),
      mustNotMask(0),
      waitingMade(false),
      subCount(0) {}

BooleanScorer::~BooleanScorer() {
    while (clauseScorers != nullptr) {
        SubScorer* sub = clauseScorers;
        clauseScorers = sub->nextSub;
        delete sub;
    }
    delete table;
}

void BooleanScorer::add(Scorer* scorer, bool required, bool prohibited) {
    RefGuard<Scorer> guard(scorer);
    int32_t mask = 0;
    if (required || prohibited) {
        if (freeMask == 0) {
            throw KavrelError(ErrorOutOfBounds,
                              "More than 32 required/prohibited clauses in query.");
        }
        // Required and prohibited scorers draw from one run of bits: a required, an optional and a
        // prohibited scorer added in turn get masks 1, 0 and 2.
        mask = freeMask;
        // Shifted as unsigned: the 32nd mask is the sign bit, after it no bit is free.
        freeMask = static_cast<int32_t>(static_cast<uint32_t>(freeMask) << 1);
    }
    if (!prohibited) {
        ++overlapMax;
    }
    if (prohibited) {
        mustNotMask |= mask;
    } else if (required) {
        mustMask |= mask;
    }
    clauseScorers = new SubScorer(guard.take(), required, prohibited, table, mask, clauseScorers);
    clauseScorers->rank = subCount++;
    if (waitingMade && !clauseScorers->exhausted) {
        waiting.push_back({clauseScorers->scorer->doc(), clauseScorers});
        std::push_heap(waiting.begin(), waiting.end(), laterDoc);
    }
}

bool BooleanScorer::next() {
    for (;;) {
        while (table->filledHead != nullptr) {
            currentBucket = table->filledHead;
            table->filledHead = currentBucket->nextFilled;
            // With required masks 1 and 2 and prohibited mask 4, mustMask is 3: a bucket with mask
            // 3 passes, 1 lacks a required match and 7 has a prohibited one.
            if ((currentBucket->matchMask & mustNotMask) == 0 &&
                (currentBucket->matchMask & mustMask) == mustMask) {
                return true;
            }
        }
        if (!waitingMade) {
            waitingMade = true;
            for (SubScorer* sub = clauseScorers; sub != nullptr; sub = sub->nextSub) {
                if (!sub->exhausted) {
                    waiting.push_back({sub->scorer->doc(), sub});
                }
            }
            std::make_heap(waiting.begin(), waiting.end(), laterDoc);
        }
        if (waiting.empty()) {
            return false;
        }
        // The next window is the one holding the least document left: windows in which no
        // sub-scorer has a document are passed over.
        const int32_t least = waiting.front().doc;
        // A least document of 2500 gives 2500 / 1024 + 1 = 3, so the window ends at 3072. The sum
        // is made in 64 bits because the end of the topmost window, 2^31, does not fit an int32_t.
        const int64_t end = (static_cast<int64_t>(least) / WindowSize + 1) * WindowSize;
        windowEnd = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
        fillWindow();
    }
}

void BooleanScorer::fillWindow() {
    window.clear();
    while (!waiting.empty() && waiting.front().doc < windowEnd) {
        std::pop_heap(waiting.begin(), waiting.end(), laterDoc);
        window.push_back(waiting.back().sub);
        waiting.pop_back();
    }
    // In list order, newest first, as every sub-scorer was once poured: the buckets' sums
    // and the order of the filled list do not depend on the heap.
    std::sort(window.begin(), window.end(),
              [](const SubScorer* a, const SubScorer* b) { return a->rank > b->rank; });
    for (SubScorer* sub : window) {
        Scorer* scorer = sub->scorer;
        // Each scorer stops on its first document at or past windowEnd, which becomes its key in
        // the heap.
        while (!sub->exhausted && scorer->doc() < windowEnd) {
            sub->collector->collect(scorer->doc(), scorer->score());
            sub->exhausted = !scorer->next();
        }
        if (!sub->exhausted) {
            waiting.push_back({scorer->doc(), sub});
            std::push_heap(waiting.begin(), waiting.end(), laterDoc);
        }
    }
}

double BooleanScorer::score() {
    if (!overlapFactors) {
        // With three optional scorers and one prohibited, overlapMax is 4 and the array holds
        // coord(0, 3) to coord(3, 3); a document matched by two gets coord(2, 3). next drops
        // buckets with a prohibited match, so those do not count here.
        overlapFactors.reset(new double[static_cast<size_t>(overlapMax)]);
        for (int32_t i = 0; i < overlapMax; ++i) {
            overlapFactors[static_cast<size_t>(i)] = similarity()->coord(i, overlapMax - 1);
        }
    }
    return currentBucket->score * overlapFactors[static_cast<size_t>(currentBucket->matchCount)];
}

int32_t BooleanScorer::doc() const {
    return currentBucket != nullptr ? currentBucket->doc : -1;
}

bool BooleanScorer::skipTo(int32_t) {
    throw KavrelError(ErrorUnsupportedOperation,
                      "UnsupportedOperationException: BooleanScorer::skipTo");
}

void BooleanScorer::explain(int32_t, Explanation*) {
    throw KavrelError(ErrorUnsupportedOperation,
                      "UnsupportedOperationException: BooleanScorer::explain");
}

TCHAR* BooleanScorer::toString() {
    util::StringBuffer buffer;
    buffer.append(u"boolean(");
    for (SubScorer* sub = clauseScorers; sub != nullptr; sub = sub->nextSub) {
        std::unique_ptr<TCHAR[]> text(sub->scorer->toString());
        buffer.append(text.get());
        buffer.append(u" ");
    }
    buffer.append(u")");
    return buffer.toString();
}

}  // namespace search
}  // namespace vornix
