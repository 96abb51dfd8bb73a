// The conjunction scorer.
#include "vornix/search/ConjunctionScorer.h"

#include <memory>

#include "vornix/search/Similarity.h"
#include "vornix/util/Arrays.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace search {

namespace {

// Orders scorers by their current document; scorers on the same document keep their order.
class _ScorerSorter : public util::Arrays::_Arrays<Scorer*> {
  public:
    bool equals(Scorer* a, Scorer* b) const override { return a->doc() == b->doc(); }
    int32_t compare(Scorer* a, Scorer* b) const override { return a->doc() - b->doc(); }
};

// The static local is built on the first call, and since C++11 that is safe even when several
// threads sort at once. The sorter holds no state, so one instance serves every scorer.
const _ScorerSorter& scorerSorter() {
    static const _ScorerSorter instance;
    return instance;
}

}  // namespace

ConjunctionScorer::ConjunctionScorer(Similarity* similarity, bool coordinated_)
    : Scorer(similarity),
      first(0),
      unstarted(true),
      remaining(true),
      coordinated(coordinated_),
      overlapFactor(0.0) {}

ConjunctionScorer::~ConjunctionScorer() {
    for (Scorer*& part : parts) {
        releaseRef(part);
    }
}

// Ownership passes at the call, not on success: if the vector cannot grow, the scorer is released
// here, so the caller must not release it again.
void ConjunctionScorer::add(Scorer* scorer) {
    try {
        parts.push_back(scorer);
    } catch (...) {
        releaseRef(scorer);
        throw;
    }
}

// Stands each part on its first document. The loop stops at the first part that has none, because
// one empty clause empties the intersection; later parts then stay unpositioned, which is harmless
// since doNext() returns at once when remaining is false. With no parts, remaining starts false,
// so lastPart() is not reached with an empty vector.
void ConjunctionScorer::init() {
    remaining = !parts.empty();
    const int32_t n = static_cast<int32_t>(parts.size());
    overlapFactor = coordinated ? similarity()->coord(n, n) : 1.0;
    for (size_t i = 0; i < parts.size() && remaining; ++i) {
        remaining = parts[i]->next();
    }
    if (remaining) {
        sortParts();
    }
    unstarted = false;
}

void ConjunctionScorer::sortParts() {
    const size_t n = parts.size();
    std::unique_ptr<Scorer*[]> array(new Scorer*[n]);
    for (size_t i = 0; i < n; ++i) {
        // Unrolls the ring into a plain list: with three parts and first at 2, the order read is
        // 2, 0, 1.
        array[i] = parts[(first + i) % n];
    }
    scorerSorter().sort(array.get(), static_cast<int32_t>(n), 0, static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        parts[i] = array[i];
    }
    // The part furthest behind is now at index 0 and the one furthest ahead at the end, the order
    // doNext() relies on.
    first = 0;
}

bool ConjunctionScorer::doNext() {
    if (!remaining) {
        return false;
    }
    // The last part's document, kept rather than asked again: the part that skips to it
    // becomes the last.
    int32_t target = lastPart()->doc();
    // The ring ascends from first, so once the first part has reached the last part's document,
    // all are on it. With parts on 3, 5 and 9, the first skips to 9 and may land on 12; it becomes
    // the last, and the parts on 5 and 9 must then reach 12.
    for (;;) {
        Scorer* part = firstPart();
        if (part->doc() >= target) {
            return true;
        }
        remaining = part->skipTo(target);
        first = first + 1 == parts.size() ? 0 : first + 1;
        if (!remaining) {
            return false;
        }
        target = part->doc();
    }
}

bool ConjunctionScorer::next() {
    if (unstarted) {
        init();
    } else if (remaining) {
        // Only the last part leaves the matched document. It is then the furthest ahead, so the
        // ring stays ordered without a new sort.
        remaining = lastPart()->next();
    }
    return doNext();
}

bool ConjunctionScorer::skipTo(int32_t target) {
    if (unstarted) {
        // Skipping first positions every part itself; the coord factor is still needed.
        const int32_t n = static_cast<int32_t>(parts.size());
        overlapFactor = coordinated ? similarity()->coord(n, n) : 1.0;
        remaining = !parts.empty();
        unstarted = false;
    }
    const size_t n = parts.size();
    for (size_t i = 0; i < n && remaining; ++i) {
        remaining = parts[(first + i) % n]->skipTo(target);
    }
    // The parts may land in any order after skipping, so the ring must be sorted again before
    // doNext() can trust its ends.
    if (remaining) {
        sortParts();
    }
    return doNext();
}

int32_t ConjunctionScorer::doc() const {
    return parts.empty() ? 0 : firstPart()->doc();
}

// Valid only after next() or skipTo() returned true, when every part stands on the same document.
double ConjunctionScorer::score() {
    double sum = 0.0;
    for (Scorer* part : parts) {
        sum += part->score();
    }
    return sum * overlapFactor;
}

void ConjunctionScorer::explain(int32_t, Explanation*) {
    throw KavrelError(ErrorUnsupportedOperation,
                      "UnsupportedOperationException: ConjunctionScorer::explain");
}

TCHAR* ConjunctionScorer::toString() {
    return util::duplicateText(u"ConjunctionScorer");
}

}  // namespace search
}  // namespace vornix
