// The per-reader walk over matching documents, and the receiver of scored documents.
#ifndef VORNIX_SEARCH_SCORER_H
#define VORNIX_SEARCH_SCORER_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

class Explanation;
class Similarity;

// Receives (document, score) pairs from a scorer. Used by one search at a time.
class VORNIX_API HitCollector : public debug::VornixBase {
  public:
    ~HitCollector() override = default;
    virtual void collect(int32_t doc, double score) = 0;
};

// Walks the documents a weight matches in one reader and scores each. Stands before the
// first document until next() or skipTo(). Belongs to the searcher that asked for it; one
// thread at a time.
class VORNIX_API Scorer : public debug::VornixBase {
  public:
    ~Scorer() override = default;
    Scorer(const Scorer&) = delete;
    Scorer& operator=(const Scorer&) = delete;

    // The score of the current document.
    virtual double score() = 0;
    // Advances to the next matching document, in increasing document order unless the
    // class says otherwise; false at the end.
    virtual bool next() = 0;
    // The current document.
    virtual int32_t doc() const = 0;
    // Advances to the first matching document at or after target; false when there is none.
    virtual bool skipTo(int32_t target) = 0;
    // Fills result with the term or phrase frequency part of doc's score.
    virtual void explain(int32_t doc, Explanation* result) = 0;
    // Caller frees with delete[].
    virtual TCHAR* toString() = 0;

    // The similarity given at construction (borrowed).
    Similarity* similarity() const { return similarity_; }
    // Passes every remaining match to collector: score() first, then doc().
    void scoreAll(HitCollector* collector);

  protected:
    explicit Scorer(Similarity* similarity) : similarity_(similarity) {}

  private:
    Similarity* similarity_;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SCORER_H
