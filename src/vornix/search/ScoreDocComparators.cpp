// The comparators of the built-in sort types.
#include "vornix/search/ScoreDocComparators.h"

#include "vornix/search/Sort.h"
#include "vornix/util/Equators.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace search {

namespace {

// A text sort value with its own copy of the text (or a null text).
class OwnedText : public util::Compare::TChar {
  public:
    // The base class is handed the duplicate, not the caller's text, so the value stays readable
    // after the field cache entry is gone.
    explicit OwnedText(const TCHAR* text)
        : util::Compare::TChar(text != nullptr ? util::duplicateText(text) : nullptr) {}
    // A null text needs no test, as delete[] accepts null.
    ~OwnedText() override { delete[] getValue(); }
    // A member-wise copy would make two objects delete the same text.
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
};

// Compares instead of subtracting, which could overflow for integers far apart: the lowest int32_t
// against 1 gives -1. A NaN is neither less nor greater, so it yields 0 against any number.
template <typename T>
int32_t threeWay(T a, T b) {
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

}  // namespace

ScoreDocComparator* ScoreDocComparator::relevance() {
    // A local static is initialised once even when threads race to the first call. The object is
    // never deleted, so borrowed pointers stay valid until the process ends.
    static ScoreDocComparator* const instance = new ScoreDocComparators::Relevance();
    return instance;
}

ScoreDocComparator* ScoreDocComparator::indexOrder() {
    static ScoreDocComparator* const instance = new ScoreDocComparators::IndexOrder();
    return instance;
}

namespace ScoreDocComparators {

int32_t Relevance::compare(const ScoredDoc& a, const ScoredDoc& b) {
    // The test is turned round to put high scores first: 2.0 against 1.0 gives -1.
    if (a.score > b.score) {
        return -1;
    }
    return a.score < b.score ? 1 : 0;
}

util::Comparable* Relevance::sortValue(const ScoredDoc& a) {
    return new util::Compare::Float(a.score);
}

int32_t Relevance::sortType() {
    return SortField::ByScore;
}

int32_t IndexOrder::compare(const ScoredDoc& a, const ScoredDoc& b) {
    return threeWay(a.doc, b.doc);
}

util::Comparable* IndexOrder::sortValue(const ScoredDoc& a) {
    return new util::Compare::Int32(a.doc);
}

int32_t IndexOrder::sortType() {
    return SortField::ByDocument;
}

// The two array pointers point into the entry's string index, so the reference taken here must
// last as long as the comparator.
String::String(FieldCacheAuto* entry_)
    : entry(entry_), order(entry_->stringIndex->order), lookup(entry_->stringIndex->lookup) {
    entry->addRef();
}

String::~String() {
    releaseRef(entry);
}

int32_t String::compare(const ScoredDoc& a, const ScoredDoc& b) {
    // Compares term positions without reading any text: position 3 against 7 gives -1.
    return threeWay(order[a.doc], order[b.doc]);
}

util::Comparable* String::sortValue(const ScoredDoc& a) {
    // Goes from document to position to text: if order[5] is 2, document 5 yields a copy of
    // lookup[2].
    return new OwnedText(lookup[order[a.doc]]);
}

int32_t String::sortType() {
    return SortField::ByString;
}

// As with String, the values belong to the entry, and the reference keeps them alive.
Int32::Int32(FieldCacheAuto* entry_) : entry(entry_), values(entry_->intArray) {
    entry->addRef();
}

Int32::~Int32() {
    releaseRef(entry);
}

int32_t Int32::compare(const ScoredDoc& a, const ScoredDoc& b) {
    return threeWay(values[a.doc], values[b.doc]);
}

util::Comparable* Int32::sortValue(const ScoredDoc& a) {
    return new util::Compare::Int32(values[a.doc]);
}

int32_t Int32::sortType() {
    return SortField::ByInt;
}

Float::Float(FieldCacheAuto* entry_) : entry(entry_), values(entry_->floatArray) {
    entry->addRef();
}

Float::~Float() {
    releaseRef(entry);
}

int32_t Float::compare(const ScoredDoc& a, const ScoredDoc& b) {
    // Documents with equal values give 0, so their order is left to the caller.
    return threeWay(values[a.doc], values[b.doc]);
}

util::Comparable* Float::sortValue(const ScoredDoc& a) {
    return new util::Compare::Float(values[a.doc]);
}

int32_t Float::sortType() {
    return SortField::ByFloat;
}

}  // namespace ScoreDocComparators

}  // namespace search
}  // namespace vornix
