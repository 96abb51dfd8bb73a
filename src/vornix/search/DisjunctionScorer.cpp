// The scorer of optional clauses that can skip.
#include "vornix/search/DisjunctionScorer.h"

#include <utility>

#include "vornix/search/Similarity.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace search {

// Merges sub-scorers into one ascending run of documents with a binary heap keyed on each one's
// current document. The first next() or skipTo() positions them through start(); later calls move
// the top entry until it has left the current document or reached the target, and each ends in
// settle(). Scores are gathered only on demand, by walking the part of the heap that stands on the
// current document. The heap keeps its own copy of each document number, so nothing else may move
// a sub-scorer.
DisjunctionScorer::DisjunctionScorer(Similarity* similarity) : Scorer(similarity) {}

DisjunctionScorer::~DisjunctionScorer() {
    for (Scorer*& sub : subs) {
        releaseRef(sub);
    }
}

void DisjunctionScorer::reserve(size_t count) {
    subs.reserve(count);
}

void DisjunctionScorer::add(Scorer* scorer) {
    try {
        subs.push_back(scorer);
    } catch (...) {
        // The scorer was taken over at the call, so it is released when it cannot be stored.
        releaseRef(scorer);
        throw;
    }
}

// Fills a table from 0 to maxCoord matches, so scoring needs only a lookup. maxCoord must be at
// least the number of sub-scorers, because score() uses matchCount() as the index.
void DisjunctionScorer::coordinate(int32_t maxCoord) {
    coordFactors.reset(new double[static_cast<size_t>(maxCoord) + 1]);
    for (int32_t i = 0; i <= maxCoord; ++i) {
        coordFactors[static_cast<size_t>(i)] = similarity()->coord(i, maxCoord);
    }
}

void DisjunctionScorer::siftDown(size_t node) {
    const size_t n = heap.size();
    if (n == 2 && node == 0) {
        // Two sub-scorers, the commonest case (a word over two fields).
        if (heap[1].doc < heap[0].doc) {
            std::swap(heap[0], heap[1]);
        }
        return;
    }
    // The entry is held aside while smaller children move up, and is written once at the end. With
    // 9 on top of 4 and 6, the 4 moves up and the 9 takes its place.
    const Entry moving = heap[node];
    while (true) {
        size_t child = 2 * node + 1;
        if (child >= n) {
            break;
        }
        if (child + 1 < n && heap[child + 1].doc < heap[child].doc) {
            ++child;
        }
        if (heap[child].doc >= moving.doc) {
            break;
        }
        heap[node] = heap[child];
        node = child;
    }
    heap[node] = moving;
}

// Reads the scorer's document, so the scorer must already be positioned. Later parents move down
// until one is no later than the new entry.
void DisjunctionScorer::pushHeap(Scorer* scorer) {
    size_t node = heap.size();
    const Entry added{scorer->doc(), scorer};
    heap.push_back(added);
    while (node > 0) {
        const size_t parent = (node - 1) / 2;
        if (heap[parent].doc <= added.doc) {
            break;
        }
        heap[node] = heap[parent];
        node = parent;
    }
    heap[node] = added;
}

// Drops an exhausted sub-scorer from the heap only; subs still owns it until destruction.
void DisjunctionScorer::popTop() {
    heap.front() = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
        siftDown(0);
    }
}

void DisjunctionScorer::start(bool skipping, int32_t target) {
    started = true;
    heap.reserve(subs.size());
    for (Scorer* sub : subs) {
        // Sub-scorers without a document never enter the heap.
        if (skipping ? sub->skipTo(target) : sub->next()) {
            pushHeap(sub);
        }
    }
}

// Clearing gathered makes the next score() sum afresh. On an empty heap current keeps its old
// value, so doc() means nothing new after false.
bool DisjunctionScorer::settle() {
    gathered = false;
    if (heap.empty()) {
        return false;
    }
    current = heap.front().doc;
    return true;
}

bool DisjunctionScorer::next() {
    if (!started) {
        start(false, 0);
        return settle();
    }
    // Every sub-scorer on the current document must move on, or it would be returned twice: with
    // 5, 5 and 8, both fives advance first.
    while (!heap.empty() && heap.front().doc == current) {
        Entry& top = heap.front();
        if (top.scorer->next()) {
            // siftDown() compares only the stored numbers, so this one must be refreshed before it
            // runs.
            top.doc = top.scorer->doc();
            siftDown(0);
        } else {
            popTop();
        }
    }
    return settle();
}

bool DisjunctionScorer::skipTo(int32_t target) {
    if (!started) {
        start(true, target);
        return settle();
    }
    // Entries at or past the target stay put, so a target not beyond the current document leaves
    // the position unchanged.
    while (!heap.empty() && heap.front().doc < target) {
        Entry& top = heap.front();
        if (top.scorer->skipTo(target)) {
            top.doc = top.scorer->doc();
            siftDown(0);
        } else {
            popTop();
        }
    }
    return settle();
}

// For a heap of 5, 5, 8, 7 on document 5, the walk counts the first two entries and stops at 8 and
// 7, giving two matches.
void DisjunctionScorer::gatherFrom(size_t node) {
    if (node >= heap.size() || heap[node].doc != current) {
        // A child never stands before its parent: nothing below is on the document.
        return;
    }
    sum += heap[node].scorer->score();
    ++matched;
    gatherFrom(2 * node + 1);
    gatherFrom(2 * node + 2);
}

void DisjunctionScorer::gather() {
    if (!gathered) {
        sum = 0.0;
        matched = 0;
        gatherFrom(0);
        gathered = true;
    }
}

double DisjunctionScorer::score() {
    gather();
    return coordFactors == nullptr ? sum : sum * coordFactors[static_cast<size_t>(matched)];
}

int32_t DisjunctionScorer::matchCount() {
    gather();
    return matched;
}

void DisjunctionScorer::explain(int32_t, Explanation*) {
    throw KavrelError(ErrorUnsupportedOperation,
                      "UnsupportedOperationException: DisjunctionScorer::explain");
}

TCHAR* DisjunctionScorer::toString() {
    return util::duplicateText(u"DisjunctionScorer");
}

}  // namespace search
}  // namespace vornix
