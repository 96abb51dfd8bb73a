// The reader handle: the host's view of a core reader of text.
#ifndef VORNIX_HANDLES_HXREADER_H
#define VORNIX_HANDLES_HXREADER_H

#include "vornix/handles/HxSharedData.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace util {
class Reader;
}  // namespace util
}  // namespace vornix

// The shared record of the reader handles.
class VORNIX_API HxReaderPrivate : public HxSharedData {
  public:
    HxReaderPrivate() : core(nullptr), deleteCore(true) {}
    // Shares the core reader: one more reference when this record owns it.
    HxReaderPrivate(const HxReaderPrivate& other);
    HxReaderPrivate& operator=(const HxReaderPrivate&) = delete;
    // Releases the core reader when `deleteCore`.
    ~HxReaderPrivate();

    vornix::util::Reader* core;
    bool deleteCore;
};

// A reader of text for fields and tokenizers. Copies share one core reader, released
// when the last owning record goes. Used by one thread at a time.
class VORNIX_API HxReader {
  public:
    // A handle with no core reader (a base for the concrete readers).
    HxReader();
    // A handle around `core`; with `deleteCore_` it owns the reference the caller hands it.
    HxReader(vornix::util::Reader* core, bool deleteCore_);
    HxReader(const HxReader& other) = default;
    HxReader& operator=(const HxReader& other) = default;
    virtual ~HxReader();

    // The core reader, or null. It lives as long as an owning record (or its taker) does.
    vornix::util::Reader* coreReader() const { return priv->core; }
    // Hands the core reader over to another owner: no copy of this handle releases it any
    // more. Returns it.
    vornix::util::Reader* disownCore();

  protected:
    HxSharedDataPointer<HxReaderPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXREADER_H
