// The scorer of any mix of clauses: windows of 1024 documents accumulated in a bucket table.
#ifndef VORNIX_SEARCH_BOOLEANSCORER_H
#define VORNIX_SEARCH_BOOLEANSCORER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "vornix/search/Scorer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace search {

// Scores a boolean query window by window: every sub-scorer pours the documents of the
// window into a table of 1024 buckets (document number modulo 1024), each bucket summing
// scores and recording which sub-scorers matched; the buckets that pass the required and
// prohibited masks are then handed out. Within a window documents come out last-filled
// first, so documents are not in increasing order. Owns its sub-scorers. skipTo and explain
// are not supported.
class VORNIX_API BooleanScorer : public Scorer {
  public:
    static constexpr int32_t WindowSize = 1024;

    class BucketTable;

    // One document of the current window.
    struct Bucket {
        int32_t doc = -1;
        double score = 0.0;
        int32_t matchMask = 0;
        int32_t matchCount = 0;
        Bucket* nextFilled = nullptr;
    };

    // Pours one sub-scorer's matches into the table under its mask (0 when optional).
    class Collector : public HitCollector {
      public:
        Collector(BucketTable* table_, int32_t mask_) : table(table_), mask(mask_) {}
        void collect(int32_t doc, double score) override;

      private:
        BucketTable* table;
        int32_t mask;
    };

    // The 1024 buckets and the list of those filled in the current window.
    class BucketTable {
      public:
        explicit BucketTable(BooleanScorer* scorer_) : filledHead(nullptr), scorer(scorer_) {}
        Bucket slots[WindowSize];
        Bucket* filledHead;
        BooleanScorer* scorer;
    };

    // One clause's scorer, positioned on its first document at construction.
    class SubScorer {
      public:
        // Takes over scorer_; calls its next() once.
        SubScorer(Scorer* scorer_, bool required_, bool prohibited_, BucketTable* table,
                  int32_t mask, SubScorer* nextSub_);
        ~SubScorer();
        SubScorer(const SubScorer&) = delete;
        SubScorer& operator=(const SubScorer&) = delete;

        Scorer* scorer;
        bool required;
        bool prohibited;
        Collector* collector;
        SubScorer* nextSub;
        bool exhausted;
        int32_t rank = 0;  // its place in clauseScorers counted from the oldest
    };

    explicit BooleanScorer(Similarity* similarity);
    ~BooleanScorer() override;

    // Takes over scorer (also when it throws). Throws: ErrorOutOfBounds (9) "More than 32
    // required/prohibited clauses in query." for a 33rd required or prohibited scorer.
    void add(Scorer* scorer, bool required, bool prohibited);

    double score() override;
    bool next() override;
    int32_t doc() const override;
    // Throws: ErrorUnsupportedOperation (7).
    bool skipTo(int32_t target) override;
    // Throws: ErrorUnsupportedOperation (7).
    void explain(int32_t doc, Explanation* result) override;
    // "boolean(" each sub-scorer's text and " ", newest first, then ")".
    TCHAR* toString() override;

  private:
    // Pours the documents below windowEnd of each sub-scorer standing on one, in list order
    // (newest first); those left with documents go back into waiting.
    void fillWindow();

    SubScorer* clauseScorers;  // newest first, owned
    BucketTable* table;        // owned
    int32_t overlapMax;
    int32_t freeMask;
    int32_t windowEnd;
    Bucket* currentBucket;
    int32_t mustMask;
    int32_t mustNotMask;
    std::unique_ptr<double[]> overlapFactors;  // made on the first score()
    // A sub-scorer not exhausted, with its current document.
    struct Waiting {
        int32_t doc;
        SubScorer* sub;
    };
    // The sub-scorers not exhausted, as a heap on their current document, least on top, so
    // that a window visits only the sub-scorers with documents in it; made at the first
    // next(). window holds those taken out for the current window.
    // The heap order: the least document on top.
    static bool laterDoc(const Waiting& a, const Waiting& b) { return a.doc > b.doc; }
    std::vector<Waiting> waiting;
    std::vector<SubScorer*> window;
    bool waitingMade;
    int32_t subCount;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_BOOLEANSCORER_H
