// The scoring model's factors and the one-byte norm encoding.
#ifndef VORNIX_SEARCH_SIMILARITY_H
#define VORNIX_SEARCH_SIMILARITY_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

// The abstract scoring model: six factors from which query weights and document scores are
// built. Implementations hold no state, so any number of threads may share one instance.
//
// The class also owns the norm byte, an 8-bit float stored per document and field: the
// high 5 bits are an exponent e, the low 3 bits a mantissa m; byte 0 is 0.0 and any other
// byte is the single-precision number with bits ((e + 48) << 24) | (m << 21), that is
// (byte << 21) + 0x30000000. Values rise strictly with the byte.
class VORNIX_API Similarity : public debug::VornixBase {
  public:
    ~Similarity() override = default;

    // Inverse document frequency of a term found in docFreq of numDocs documents.
    virtual double idf(int32_t docFreq, int32_t numDocs) = 0;
    // Factor for a term occurring freq times in a document.
    virtual double tf(double freq) = 0;
    // Factor stored per document and field for a field of tokenCount tokens; the writers
    // multiply it by the document and field boosts before packing it into a norm byte.
    virtual double lengthFactor(const TCHAR* fieldName, int32_t tokenCount) = 0;
    // Normalises query weights from the sum of their squares.
    virtual double queryNorm(double sumOfSquaredWeights) = 0;
    // Factor of a sloppy phrase match whose terms lie `distance` positions apart.
    virtual double proximityFactor(int32_t distance) = 0;
    // Reward for a document matching overlap of maxOverlap query clauses.
    virtual double coord(int32_t overlap, int32_t maxOverlap) = 0;

    // The integer form of tf: converts the count and calls the virtual form.
    double tf(int32_t freq) { return tf(static_cast<double>(freq)); }

    // idf of a term in a searcher: its docFreq of the term (asked first), then its maxDoc.
    // Written over the searcher type so the scoring model does not depend on the search
    // core; any class with docFreq(term) and maxDoc() serves.
    template <class TermType, class SearcherType>
    double idf(TermType* term, SearcherType* searcher) {
        int32_t docFreq = searcher->docFreq(term);
        return idf(docFreq, searcher->maxDoc());
    }

    // The sum, from 0.0, of idf(term, searcher) over a list of terms in list order. The
    // list is anything a range-for can walk that yields term pointers.
    template <class TermList, class SearcherType>
    double idf(const TermList& terms, SearcherType* searcher) {
        double sum = 0.0;
        for (auto* term : terms) {
            sum += idf(term, searcher);
        }
        return sum;
    }

    // Value to norm byte: negative values count as 0.0, 0.0 gives 0, the dropped mantissa
    // bits are truncated, overflow gives 255 and a positive underflow gives 1.
    static uint8_t packNorm(double value);
    // Norm byte to value, computed from the bits.
    static double unpackNorm(uint8_t byte);
    // Norm byte to value through the process-wide table, filled on first use.
    static double normValue(uint8_t byte);
    // The 256 decoded norms, entry i the value of byte i (fills the table when needed).
    static const double* normTable();

    // The process-wide default; on the first call, when none is set, a DefaultSimilarity is
    // made and kept. The caller takes no reference.
    static Similarity* defaultSimilarity();
    // Replaces the default. Takes no reference and releases nothing: objects that copied
    // the old pointer keep using it.
    static void setDefaultSimilarity(Similarity* similarity);
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_SIMILARITY_H
