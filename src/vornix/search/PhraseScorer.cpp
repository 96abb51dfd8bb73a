// Phrase scorers: leap-frogging the term cursors, exact and sloppy phrase frequencies.
#include "vornix/search/PhraseScorer.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "vornix/index/IndexReader.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/PhrasePositions.h"
#include "vornix/search/Query.h"
#include "vornix/search/Similarity.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Finds the documents that hold a whole phrase and measures how strongly each one matches. next
// and skipTo move the lead cursor, then doNext brings the others onto its document and asks the
// subclass for a phrase frequency, which score later reads from phraseFreq. The cursors sit in two
// structures: order drives the walk over documents, while the linked list and the queue are
// rearranged by position within one document. The destructor releases cursors through the list, so
// none may drop out of it.
PhraseScorer::PhraseScorer(Weight* weight_, index::TermPositions** iterators,
                           const int32_t* offsets, int32_t termCount, Similarity* similarity,
                           const uint8_t* norms_)
    : Scorer(similarity),
      norms(norms_),
      weight(weight_),
      phraseFreq(0.0),
      remaining(termCount > 0),
      weightFactor(weight_->value()),
      listHead(nullptr),
      listTail(nullptr),
      queue(nullptr) {
    order.reserve(static_cast<size_t>(termCount));
    for (int32_t i = 0; i < termCount; ++i) {
        PhrasePositions* cursor = new PhrasePositions(iterators[i], offsets[i]);
        if (listTail == nullptr) {
            listHead = cursor;
        } else {
            listTail->nextInList = cursor;
        }
        listTail = cursor;
        order.push_back(cursor);
    }
    queue = new PhraseQueue(termCount);
}

PhraseScorer::~PhraseScorer() {
    delete queue;
    // Iteratively, so a long phrase does not nest destructors.
    while (listHead != nullptr) {
        // Read before the release, which may destroy the cursor together with its link.
        PhrasePositions* next = listHead->nextInList;
        releaseRef(listHead);
        listHead = next;
    }
}

void PhraseScorer::orderBy(const int32_t* costs) {
    // order is in term order until the first move.
    std::vector<size_t> terms(order.size());
    for (size_t i = 0; i < terms.size(); ++i) {
        terms[i] = i;
    }
    // Sorts term indices rather than cursors, since costs is indexed by term: costs 50, 3, 3 give
    // the order 1, 2, 0. The linked list keeps its own order.
    std::stable_sort(terms.begin(), terms.end(),
                     [costs](size_t a, size_t b) { return costs[a] < costs[b]; });
    std::vector<PhrasePositions*> sorted(order.size());
    for (size_t i = 0; i < terms.size(); ++i) {
        sorted[i] = order[terms[i]];
    }
    order.swap(sorted);
}

void PhraseScorer::rotateFirst() {
    // With a single cursor the steps below would leave listHead null and link the cursor to
    // itself.
    if (listHead == listTail) {
        return;
    }
    PhrasePositions* first = listHead;
    listHead = first->nextInList;
    first->nextInList = nullptr;
    listTail->nextInList = first;
    listTail = first;
}

// Requires every cursor to be in the queue: one left out would vanish from the list and never be
// released by the destructor.
void PhraseScorer::listFromQueue() {
    listHead = nullptr;
    listTail = nullptr;
    while (queue->size() > 0) {
        PhrasePositions* pp = queue->pop();
        pp->nextInList = nullptr;
        if (listTail == nullptr) {
            listHead = pp;
        } else {
            listTail->nextInList = pp;
        }
        listTail = pp;
    }
}

// Loops until all cursors share a document with a nonzero frequency or one of them runs out. With
// the lead on 5 and another cursor on 9, the lead skips to 9 or later, say 12, and the others are
// then tried again from the start of order against 12.
bool PhraseScorer::doNext() {
    const size_t n = order.size();
    PhrasePositions* lead = order.front();
    while (remaining) {
        const int32_t target = lead->doc;
        size_t i = 1;
        // Cursors not yet started stand before every document (doc -1).
        for (; i < n; ++i) {
            PhrasePositions* pp = order[i];
            // A cursor already on or past target must stay put, because skipTo would carry it
            // beyond its current document. One exhausted term ends the whole walk, as no later
            // document can hold them all.
            if (pp->doc < target && !pp->skipTo(target)) {
                remaining = false;
                return false;
            }
            if (pp->doc != target) {
                break;
            }
        }
        if (i < n) {
            remaining = lead->skipTo(order[i]->doc);
            continue;
        }
        phraseFreq = phraseFrequency();
        if (phraseFreq != 0.0) {
            return true;
        }
        // The terms are all here but do not form the phrase, so the lead has to move or the same
        // document would be tested forever.
        remaining = lead->next();
    }
    return false;
}

bool PhraseScorer::next() {
    if (remaining) {
        remaining = order.front()->next();
    }
    return doNext();
}

bool PhraseScorer::skipTo(int32_t target) {
    if (remaining) {
        // Past the current document at least, as the cursors' own skipTo goes.
        PhrasePositions* lead = order.front();
        remaining = lead->doc < target ? lead->skipTo(target) : lead->next();
    }
    return doNext();
}

int32_t PhraseScorer::doc() const {
    return order.empty() ? 0 : order.front()->doc;
}

// Valid only after next or skipTo returned true, which leaves phraseFreq set for the current
// document. weightFactor was read at construction, so a norm applied to the weight later has no
// effect here.
double PhraseScorer::score() {
    double norm = norms != nullptr ? Similarity::normValue(norms[doc()]) : 1.0;
    return similarity()->tf(phraseFreq) * weightFactor * norm;
}

void PhraseScorer::explain(int32_t doc_, Explanation* result) {
    bool more;
    while ((more = next()) && doc() < doc_) {
    }
    // The walk may stop beyond doc_ or run out; phraseFreq then belongs to another document, and
    // doc_ counts as frequency 0.
    double freq = (more && doc() == doc_) ? phraseFreq : 0.0;
    result->setValue(similarity()->tf(freq));
    util::StringBuffer text;
    text.append(u"tf(phraseFreq=");
    text.appendFloat(freq, 2);
    text.append(u")");
    result->setDescription(text.getBuffer());
}

TCHAR* PhraseScorer::toString() {
    std::unique_ptr<TCHAR[]> weightText(weight->toString());
    return util::joinText(u"scorer(", weightText.get(), u")");
}

ExactPhraseScorer::ExactPhraseScorer(Weight* weight_, index::TermPositions** iterators,
                                     const int32_t* offsets, int32_t termCount,
                                     Similarity* similarity, const uint8_t* norms_)
    : PhraseScorer(weight_, iterators, offsets, termCount, similarity, norms_) {}

// Positions are compared after the phrase offset is taken off, so an exact match is the point
// where all cursors are equal. For a phrase of two terms with adjusted positions 3, 9 and 3, 6,
// the shared 3 counts once; the tail moves to 6, the head passes it to 9 and is rotated to the
// end, and the cursor on 6 then runs out, giving 1.
double ExactPhraseScorer::phraseFrequency() {
    queue->clear();
    for (PhrasePositions* pp = listHead; pp != nullptr; pp = pp->nextInList) {
        pp->startPositions();
        queue->put(pp);
    }
    listFromQueue();

    int32_t freq = 0;
    for (;;) {
        if (listHead->position < listTail->position) {
            // The list stays in ascending position order: the advanced cursor is at
            // least as far as the last one.
            do {
                if (!listHead->advancePosition()) {
                    return freq;
                }
            } while (listHead->position < listTail->position);
            rotateFirst();
        } else {
            // The list is ascending, so head not below tail means every cursor is on the same
            // position. Moving the tail breaks the tie and keeps the order.
            ++freq;
            if (!listTail->advancePosition()) {
                return freq;
            }
        }
    }
}

SloppyPhraseScorer::SloppyPhraseScorer(Weight* weight_, index::TermPositions** iterators,
                                       const int32_t* offsets, int32_t termCount,
                                       Similarity* similarity, int32_t slop_, const uint8_t* norms_)
    : PhraseScorer(weight_, iterators, offsets, termCount, similarity, norms_), slop(slop_) {}

// Repeatedly takes the cursor furthest behind and measures the span from it to end, the furthest
// position reached. The sum is fractional, so tighter matches weigh more than loose ones.
double SloppyPhraseScorer::phraseFrequency() {
    queue->clear();
    // The furthest cursor; starting it at 0 would stretch every match of a phrase whose
    // offsets all lie beyond the terms' positions (all cursors negative).
    int32_t end = INT32_MIN;
    for (PhrasePositions* pp = listHead; pp != nullptr; pp = pp->nextInList) {
        pp->startPositions();
        if (pp->position > end) {
            end = pp->position;
        }
        queue->put(pp);
    }

    double sum = 0.0;
    bool done = false;
    while (!done) {
        PhrasePositions* pp = queue->pop();
        int32_t start = pp->position;
        PhrasePositions* top = queue->top();
        int32_t next = top != nullptr ? top->position : 2147483647;
        // Moves the popped cursor as far as it can go without passing the next one, keeping the
        // last such position in start, so only the tightest span is measured. With positions 2 and
        // 4 against another cursor on 5, start ends at 4 and the length is 1.
        for (int32_t pos = start; pos <= next; pos = pp->position) {
            start = pos;
            if (!pp->advancePosition()) {
                done = true;
                break;
            }
        }
        // In 64 bits: damaged positions far apart must not overflow the difference.
        const int64_t matchLength = static_cast<int64_t>(end) - start;
        // Still reached after the cursor ran out, so the last span is counted too. Length 0 adds
        // 1, length 1 adds 0.5.
        if (matchLength <= slop) {
            sum += 1.0 / (matchLength + 1.0);
        }
        if (pp->position > end) {
            end = pp->position;
        }
        queue->put(pp);
    }
    return sum;
}

}  // namespace search
}  // namespace vornix
