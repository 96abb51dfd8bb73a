// The scorer of a term: postings read in batches of 32, tf times weight cached.
#ifndef VORNIX_SEARCH_TERMSCORER_H
#define VORNIX_SEARCH_TERMSCORER_H

#include <cstdint>

#include "vornix/search/Scorer.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace index {
class TermDocs;
}  // namespace index
namespace search {

class Weight;

// Walks the postings of one term in one reader and scores each document as
// tf(freq) * weight value * decoded norm. Moves forward only; at the end the postings
// iterator is closed and doc() is 2147483647.
class VORNIX_API TermScorer : public Scorer {
  public:
    static constexpr int32_t BatchSize = 32;
    static constexpr int32_t Exhausted = 2147483647;

    // Takes over termDocs_ (one reference); weight_, similarity and norms_ (the reader's
    // maxDoc norm bytes of the term's field) are borrowed.
    TermScorer(Weight* weight_, index::TermDocs* termDocs_, Similarity* similarity,
               const uint8_t* norms_);
    ~TermScorer() override;

    // Tells the scorer that about docFreq of the reader's maxDoc documents hold the term,
    // so that skipTo reads on in batches toward a target a few postings ahead instead of
    // skipping there (a skip costs about as much as decoding several postings). Without
    // it, skipTo beyond the batch always skips and leaves a batch of one.
    void expectPostings(int32_t docFreq, int32_t maxDoc);

    double score() override;
    bool next() override;
    int32_t doc() const override { return doc_; }
    bool skipTo(int32_t target) override;
    // The tf part of doc's score; the scorer cannot score afterwards.
    void explain(int32_t doc, Explanation* result) override;
    // "scorer(weight(TermQuery))".
    TCHAR* toString() override;

  private:
    void finish();
    // Refills the batch; false (exhausted) when the postings are used up.
    bool refill();

    index::TermDocs* termDocs;
    const uint8_t* norms;
    Weight* weight;
    double weightFactor;
    int32_t doc_;
    int32_t docBuffer[BatchSize];
    int32_t freqBuffer[BatchSize];
    int32_t cursor;
    int32_t filled;
    double tfCache[BatchSize];  // tf(f) * weight value, made at the first score with f
    uint32_t tfKnown;           // bit f set once tfCache[f] is made
    static_assert(BatchSize <= 32, "tfKnown holds a bit per cached frequency");
    const double* normDecoder;
    int64_t nearSpan;  // documents within which skipTo reads on in batches; 0: never
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_TERMSCORER_H
