// Phrase scorers: leap-frogging the term cursors, exact and sloppy phrase frequencies.
#include "vornix/search/PhraseScorer.h"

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

PhraseScorer::PhraseScorer(Weight* weight_, index::TermPositions** iterators,
                           const int32_t* offsets, int32_t termCount, Similarity* similarity,
                           const uint8_t* norms_)
    : Scorer(similarity),
      norms(norms_),
      weight(weight_),
      phraseFreq(0.0),
      unstarted(true),
      remaining(true),
      weightFactor(weight_->value()),
      listHead(nullptr),
      listTail(nullptr),
      queue(nullptr) {
    for (int32_t i = 0; i < termCount; ++i) {
        PhrasePositions* cursor = new PhrasePositions(iterators[i], offsets[i]);
        if (listTail == nullptr) {
            listHead = cursor;
        } else {
            listTail->nextInList = cursor;
        }
        listTail = cursor;
    }
    queue = new PhraseQueue(termCount);
}

PhraseScorer::~PhraseScorer() {
    delete queue;
    // Iteratively, so a long phrase does not nest destructors.
    while (listHead != nullptr) {
        PhrasePositions* next = listHead->nextInList;
        releaseRef(listHead);
        listHead = next;
    }
}

void PhraseScorer::leadWith(int32_t termIndex) {
    // Before the first move the list is in term order.
    PhrasePositions* pp = listHead;
    for (int32_t i = 0; pp != nullptr && i < termIndex; ++i) {
        pp = pp->nextInList;
    }
    lead = pp;
}

bool PhraseScorer::advancePastDocument() {
    if (lead != nullptr && lead != listTail) {
        // Every cursor stands on one document, so any order is document order: the lead
        // moves to the end, where the cursor that goes furthest belongs.
        PhrasePositions* before = nullptr;
        for (PhrasePositions* pp = listHead; pp != lead; pp = pp->nextInList) {
            before = pp;
        }
        if (before == nullptr) {
            listHead = lead->nextInList;
        } else {
            before->nextInList = lead->nextInList;
        }
        lead->nextInList = nullptr;
        listTail->nextInList = lead;
        listTail = lead;
    }
    return listTail->next();
}

bool PhraseScorer::next() {
    if (unstarted) {
        init();
        unstarted = false;
    } else if (remaining) {
        remaining = advancePastDocument();
    }
    return doNext();
}

void PhraseScorer::init() {
    for (PhrasePositions* pp = listHead; remaining && pp != nullptr; pp = pp->nextInList) {
        remaining = pp->next();
    }
    if (remaining) {
        reorder();
    }
}

void PhraseScorer::reorder() {
    queue->clear();
    for (PhrasePositions* pp = listHead; pp != nullptr; pp = pp->nextInList) {
        queue->put(pp);
    }
    listFromQueue();
}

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

void PhraseScorer::rotateFirst() {
    if (listHead == listTail) {
        return;
    }
    PhrasePositions* first = listHead;
    listHead = first->nextInList;
    first->nextInList = nullptr;
    listTail->nextInList = first;
    listTail = first;
}

bool PhraseScorer::doNext() {
    while (remaining) {
        while (remaining && listHead->doc < listTail->doc) {
            remaining = listHead->skipTo(listTail->doc);
            rotateFirst();
        }
        if (remaining) {
            phraseFreq = phraseFrequency();
            if (phraseFreq != 0.0) {
                return true;
            }
            remaining = advancePastDocument();
        }
    }
    return false;
}

bool PhraseScorer::skipTo(int32_t target) {
    for (PhrasePositions* pp = listHead; remaining && pp != nullptr; pp = pp->nextInList) {
        remaining = pp->skipTo(target);
    }
    if (remaining) {
        reorder();
    }
    unstarted = false;
    return doNext();
}

int32_t PhraseScorer::doc() const {
    return listHead->doc;
}

double PhraseScorer::score() {
    double norm = norms != nullptr ? Similarity::normValue(norms[listHead->doc]) : 1.0;
    return similarity()->tf(phraseFreq) * weightFactor * norm;
}

void PhraseScorer::explain(int32_t doc_, Explanation* result) {
    bool more;
    while ((more = next()) && doc() < doc_) {
    }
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
        for (int32_t pos = start; pos <= next; pos = pp->position) {
            start = pos;
            if (!pp->advancePosition()) {
                done = true;
                break;
            }
        }
        // In 64 bits: damaged positions far apart must not overflow the difference.
        const int64_t matchLength = static_cast<int64_t>(end) - start;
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
