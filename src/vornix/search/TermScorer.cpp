// The term scorer.
#include "vornix/search/TermScorer.h"

#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/Query.h"
#include "vornix/search/Similarity.h"
#include "vornix/search/TermQuery.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Reads one term's postings into two parallel buffers and scores the document under the cursor.
// next and skipTo move the cursor and call refill when the batch is used up; score and doc are
// meaningful only after one of them returned true. The cursor and fill count start at 0, so the
// first move goes straight to the iterator. The weight's value is copied here, so the weight must
// be normalised beforehand. At the end finish closes the iterator and sets doc_ to Exhausted,
// which later moves test before they touch it.
TermScorer::TermScorer(Weight* weight_, index::TermDocs* termDocs_, Similarity* similarity,
                       const uint8_t* norms_)
    : Scorer(similarity),
      termDocs(termDocs_),
      norms(norms_),
      weight(weight_),
      weightFactor(weight_->value()),
      doc_(0),
      cursor(0),
      filled(0),
      tfKnown(0),
      normDecoder(Similarity::normTable()),
      nearSpan(0) {}

TermScorer::~TermScorer() {
    if (termDocs != nullptr) {
        // finish and explain may have closed the iterator already, so its close has to bear a
        // second call.
        termDocs->close();
        releaseRef(termDocs);
    }
}

void TermScorer::expectPostings(int32_t docFreq, int32_t maxDoc) {
    // The span of about NearPostings postings: reading them in batches costs less than a
    // skip, which also pays for the calls through the postings' layers and its skip data.
    constexpr int64_t NearPostings = 8;
    // With 100 of 10000 documents holding the term, the span is 8 * 10000 / 100 = 800 documents.
    // The 64-bit product cannot overflow for a large maxDoc, and a count of 0 or less turns
    // reading ahead off.
    nearSpan = docFreq > 0 && maxDoc > 0 ? NearPostings * maxDoc / docFreq : 0;
}

void TermScorer::finish() {
    termDocs->close();
    doc_ = Exhausted;
    cursor = 0;
    filled = 0;
}

bool TermScorer::refill() {
    filled = termDocs->read(docBuffer, freqBuffer, BatchSize);
    if (filled <= 0) {
        finish();
        return false;
    }
    cursor = 0;
    return true;
}

bool TermScorer::next() {
    if (doc_ == Exhausted) {
        return false;
    }
    // Before the first batch this gives 1 against a fill count of 0, so refill runs and resets the
    // cursor. After a skip the batch of one is used up in the same way.
    ++cursor;
    if (cursor >= filled && !refill()) {
        return false;
    }
    doc_ = docBuffer[cursor];
    return true;
}

double TermScorer::score() {
    const int32_t f = freqBuffer[cursor];
    // Frequencies 0 to 31 have a cache slot; 40, for example, is computed anew at each call. The
    // test also keeps the array index and the shift below in range.
    if (f < 0 || f >= BatchSize) {
        return similarity()->tf(f) * weightFactor * normDecoder[norms[doc_]];
    }
    // Made as asked for: a rare term's few documents need only a few.
    if ((tfKnown & (1u << f)) == 0) {
        tfCache[f] = similarity()->tf(f) * weightFactor;
        tfKnown |= 1u << f;
    }
    return tfCache[f] * normDecoder[norms[doc_]];
}

bool TermScorer::skipTo(int32_t target) {
    if (doc_ == Exhausted) {
        return false;
    }
    // The cursor advances before the first comparison, so the scorer leaves its current document
    // even when that one already reaches the target.
    for (++cursor; cursor < filled; ++cursor) {
        if (docBuffer[cursor] >= target) {
            doc_ = docBuffer[cursor];
            return true;
        }
    }
    // The batch is used up; its last document, or doc_ before the first, is the furthest.
    int32_t last = filled > 0 ? docBuffer[filled - 1] : doc_;
    // The distance is measured again after each batch. With a span of 800, a last document of 1000
    // and a target of 1500, a batch is read; if it ends at 1400, another follows. A target of 5000
    // goes to the iterator's skip instead.
    while (nearSpan > 0 && static_cast<int64_t>(target) - last <= nearSpan) {
        if (!refill()) {
            return false;
        }
        for (; cursor < filled; ++cursor) {
            if (docBuffer[cursor] >= target) {
                doc_ = docBuffer[cursor];
                return true;
            }
        }
        last = docBuffer[filled - 1];
    }
    bool found = termDocs->skipTo(target);
    if (found) {
        // The posting found becomes a batch of one, so score and next work on it as on any other.
        filled = 1;
        cursor = 0;
        docBuffer[0] = doc_ = termDocs->doc();
        freqBuffer[0] = termDocs->freq();
    } else {
        finish();
    }
    return found;
}

void TermScorer::explain(int32_t doc, Explanation* result) {
    TermQuery* query = static_cast<TermQuery*>(weight->query());
    int32_t tf = 0;
    // Postings in the buffer have already left the iterator, so they are searched first. A new
    // scorer has none and goes straight to the iterator.
    for (; cursor < filled; ++cursor) {
        if (docBuffer[cursor] == doc) {
            tf = freqBuffer[cursor];
        }
    }
    // An exhausted scorer's iterator is closed and must not be advanced. If doc is not found, tf
    // stays 0 and is explained as such.
    if (tf == 0 && doc_ != Exhausted) {
        while (termDocs->next()) {
            if (termDocs->doc() == doc) {
                tf = termDocs->freq();
            }
            // Postings are in document order: nothing further can be doc.
            if (termDocs->doc() >= doc) {
                break;
            }
        }
    }
    termDocs->close();
    doc_ = Exhausted;
    result->setValue(similarity()->tf(tf));
    std::unique_ptr<TCHAR[]> termText(query->getTerm(false)->toString());
    util::StringBuffer text;
    text.append(u"tf(termFreq(");
    text.append(termText.get());
    text.append(u")=");
    text.appendInt(tf);
    text.append(u")");
    result->setDescription(text.getBuffer());
}

TCHAR* TermScorer::toString() {
    std::unique_ptr<TCHAR[]> weightText(weight->toString());
    return util::joinText(u"scorer(", weightText.get(), u")");
}

}  // namespace search
}  // namespace vornix
