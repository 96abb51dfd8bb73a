// The index searcher handle: searches over one index.
#ifndef VORNIX_HANDLES_HXINDEXSEARCHER_H
#define VORNIX_HANDLES_HXINDEXSEARCHER_H

#include <cstdint>

#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxSearcher.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// Searches one index through one reader. Opened on a path, it owns its reader and closes
// it in close(); built on a reader handle, it keeps a copy of that handle (so the core
// reader lives on) and leaves the reader open. Copies share the core searcher. Used from
// one thread at a time.
class VORNIX_API HxIndexSearcher : public HxSearcher {
  public:
    // Opens the index in the folder `path`. Throws the errors of HxIndexReader::open.
    explicit HxIndexSearcher(const HxString& path);
    explicit HxIndexSearcher(const HxIndexReader& reader_);
    HxIndexSearcher(const HxIndexSearcher& other);
    HxIndexSearcher& operator=(const HxIndexSearcher& other);
    // Drops the reader handle, then the core searcher.
    ~HxIndexSearcher() override;

    // Closes and releases the reader when the searcher opened it; getReader() is not used
    // after that.
    void close();
    // One more than the largest document number. Throws ErrorIllegalState after close()
    // released the reader.
    int32_t maxDoc() const;
    // A copy of the handle on the searcher's reader.
    HxIndexReader getReader() const;
    // Fills `document` (given a new core document when it has none) with document n's
    // stored fields; false when n is outside the index. Throws ErrorInvalidState for a
    // deleted document.
    bool doc(int32_t n, HxDocument& document) const;

  private:
    HxIndexReader reader;
};

#endif  // VORNIX_HANDLES_HXINDEXSEARCHER_H
