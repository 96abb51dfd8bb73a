// The multi-searcher handle: several searchables searched as one collection of documents.
#ifndef VORNIX_HANDLES_HXMULTISEARCHER_H
#define VORNIX_HANDLES_HXMULTISEARCHER_H

#include <cstdint>
#include <vector>

#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxSearchable.h"
#include "vornix/handles/HxSearcher.h"
#include "vornix/util/Export.h"

// Lays the documents of its sub-searchers end to end: those of sub-searcher i are numbered
// after all the documents of the ones before it (as many as they held when the
// multi-searcher was made). Each sub-searcher scores against its own index. Keeps a copy of
// each sub-searcher handle, so their core searchers live as long as it does; a searcher
// built on a reader handle still needs that reader open. Copies share the core searcher.
// Used from one thread at a time.
class VORNIX_API HxMultiSearcher : public HxSearcher {
  public:
    // Over the searchables in list order. Throws ErrorNullArgument "searchable cannot be
    // null" for a null entry or one without a core searcher.
    explicit HxMultiSearcher(const std::vector<HxSearchable*>& searchables_);
    HxMultiSearcher(const HxMultiSearcher& other);
    HxMultiSearcher& operator=(const HxMultiSearcher& other);
    ~HxMultiSearcher() override;

    // Closes every sub-searcher; only destruction may follow.
    void close();
    // The documents of all sub-searchers.
    int32_t maxDoc() const;
    // Global document n's number within its sub-searcher.
    int32_t subDoc(int32_t n) const;
    // The index of the sub-searcher holding global document n (sub-searchers without
    // documents are passed over; numbers at or past maxDoc() map to the last one).
    int32_t subSearcher(int32_t n) const;
    // The same as subSearcher(n).
    int32_t searcherIndex(int32_t n) const;
    // Fills `document` (given a new core document when it has none) with global document
    // n's stored fields; false when n is outside its sub-searcher's index. Throws
    // ErrorInvalidState for a deleted document.
    bool doc(int32_t n, HxDocument& document) const;

    // Partial answers (off at first; shared by the copies): a search answers from the
    // sub-searchers that could be reached and passes over those failing with ErrorIo (1),
    // such as a remote shard that does not answer; other errors are thrown as ever.
    void setPartial(bool partial);
    bool partial() const;
    // The sub-searchers passed over in the last search, by index in list order (empty when
    // every one answered). A hit list searches again as it is paged through: read this
    // after the hits used.
    std::vector<int32_t> missing() const;

  private:
    std::vector<HxSearchable> searchables;
};

#endif  // VORNIX_HANDLES_HXMULTISEARCHER_H
