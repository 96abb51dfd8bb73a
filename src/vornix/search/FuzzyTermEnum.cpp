// Edit-distance matching over the term dictionary.
#include "vornix/search/FuzzyTermEnum.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {

namespace {

TCHAR* copyUnits(const TCHAR* text, int32_t length) {
    TCHAR* copy = new TCHAR[length + 1];
    std::copy(text, text + length, copy);
    copy[length] = 0;
    return copy;
}

}  // namespace

FuzzyTermEnum::FuzzyTermEnum(index::IndexReader* reader, index::Term* term,
                             double minimumSimilarity_, int32_t prefixLength_)
    : lastSimilarity(0.0),
      finishedFlag(false),
      searchTerm(term),
      tail(nullptr),
      tailLength(0),
      prefixText(nullptr),
      prefixLength(0),
      minimumSimilarity(minimumSimilarity_),
      scale(1.0 / (1.0 - minimumSimilarity_)),
      filledCells(0) {
    searchTerm->addRef();
    const TCHAR* text = term->text();
    const int32_t length = term->textLength();
    if (prefixLength_ > 0 && prefixLength_ < length) {
        prefixLength = prefixLength_;
    }
    prefixText = copyUnits(text, prefixLength);
    tailLength = length - prefixLength;
    tail = copyUnits(text + prefixLength, tailLength);
    try {
        RefGuard<index::Term> start(new index::Term(term, prefixText));
        attach(reader->terms(start.get()));
    } catch (...) {
        // A failed constructor runs no destructor of this class: free what it holds.
        delete[] tail;
        delete[] prefixText;
        releaseRef(searchTerm);
        throw;
    }
}

FuzzyTermEnum::~FuzzyTermEnum() {
    close();
    releaseRef(searchTerm);
    delete[] tail;
    delete[] prefixText;
}

bool FuzzyTermEnum::accepts(index::Term* term) {
    if (term == nullptr) {
        return false;
    }
    const TCHAR* text = term->text();
    const int32_t length = term->textLength();
    bool inPrefix = term->field() == searchTerm->field() && length >= prefixLength &&
                    std::equal(prefixText, prefixText + prefixLength, text);
    if (!inPrefix) {
        finishedFlag = true;
        return false;
    }
    // The edit distance is at least the difference of the lengths: a term whose length
    // alone keeps it below the minimum similarity is passed over without the n-by-m table,
    // so a very long query term costs only as much as the terms it could still match.
    const int32_t candidateLength = length - prefixLength;
    const int32_t shorter = std::min(tailLength, candidateLength);
    if (shorter > 0) {
        const int32_t lengthGap = std::abs(tailLength - candidateLength);
        const double bestPossible = 1.0 - static_cast<double>(lengthGap) / shorter;
        if (bestPossible <= minimumSimilarity) {
            lastSimilarity = bestPossible;
            return false;
        }
    }
    filledCells += static_cast<int64_t>(tailLength) * candidateLength;
    lastSimilarity =
        similarity(tail, tailLength, text + prefixLength, candidateLength, distanceTable);
    return lastSimilarity > minimumSimilarity;
}

double FuzzyTermEnum::similarity(const TCHAR* a, int32_t n, const TCHAR* b, int32_t m,
                                 std::vector<int32_t>& table) {
    const int32_t distance = editDistance(a, n, b, m, table);
    const int32_t shorter = std::min(n, m);
    if (shorter > 0) {
        return 1.0 - static_cast<double>(distance) / shorter;
    }
    return distance == 0 ? 1.0 : -std::numeric_limits<double>::infinity();
}

double FuzzyTermEnum::closeness() {
    return (lastSimilarity - minimumSimilarity) * scale;
}

int32_t FuzzyTermEnum::editDistance(const TCHAR* a, int32_t n, const TCHAR* b, int32_t m,
                                    std::vector<int32_t>& table) {
    if (n == 0) {
        return m;
    }
    if (m == 0) {
        return n;
    }
    // Two rows of m + 1 entries: the previous row of the full table and the current one.
    const size_t width = static_cast<size_t>(m) + 1;
    if (table.size() < 2 * width) {
        table.resize(2 * width);
    }
    int32_t* previous = table.data();
    int32_t* row = previous + width;
    for (int32_t j = 0; j <= m; ++j) {
        previous[j] = j;
    }
    for (int32_t i = 1; i <= n; ++i) {
        row[0] = i;
        const TCHAR ai = a[i - 1];
        for (int32_t j = 1; j <= m; ++j) {
            int32_t best = std::min(previous[j], row[j - 1]) + 1;
            int32_t diagonal = previous[j - 1] + (ai == b[j - 1] ? 0 : 1);
            row[j] = std::min(best, diagonal);
        }
        std::swap(previous, row);
    }
    return previous[m];
}

}  // namespace search
}  // namespace vornix
