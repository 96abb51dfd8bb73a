// The token handle: the host's view of a core token.
#ifndef VORNIX_HANDLES_HXTOKEN_H
#define VORNIX_HANDLES_HXTOKEN_H

#include <cstdint>
#include <memory>
#include <set>

#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace analysis {
class Token;
}  // namespace analysis
}  // namespace vornix

// The shared record of HxToken. `typeNames` holds the TCHAR copies of the type names
// handed to the core token (which keeps only pointers); every record sharing the core
// token shares them, so they live as long as the token does.
class VORNIX_API HxTokenPrivate : public HxSharedData {
  public:
    HxTokenPrivate();
    HxTokenPrivate(const HxTokenPrivate& other);
    HxTokenPrivate& operator=(const HxTokenPrivate&) = delete;
    ~HxTokenPrivate();

    vornix::analysis::Token* core;
    bool deleteCore;
    std::shared_ptr<std::set<HxString>> typeNames;
};

// A token: text, offsets, type name and position increment. Copies share one core token,
// so a stream advanced with one copy changes what every copy shows. One thread at a time.
class VORNIX_API HxToken {
  public:
    // An empty token: empty text, type "word", increment 1.
    HxToken();
    // A token with a copy of `text`, the offsets and `type`.
    HxToken(const HxString& text, int32_t startOffset, int32_t endOffset,
            const HxString& type = u"word");
    HxToken(const HxToken& other) = default;
    HxToken& operator=(const HxToken& other) = default;
    virtual ~HxToken();

    HxString termText() const;
    void setTermText(const HxString& text);
    int32_t termTextLength() const;
    void resetTermTextLength();
    uint32_t bufferLength() const;
    void growBuffer(uint32_t n);
    int32_t startOffset() const;
    void setStartOffset(int32_t value);
    int32_t endOffset() const;
    void setEndOffset(int32_t value);
    HxString type() const;
    // Hands the core token a TCHAR copy of `name`, kept as long as the token lives.
    void setType(const HxString& name);
    int32_t positionIncrement() const;
    // Throws KavrelError 4 "positionIncrement must be >= 0" for a negative value; the
    // token is then unchanged.
    void setPositionIncrement(int32_t value);
    // "(text,start,end)" with ",type=T" and ",posIncr=N" when not the defaults.
    HxString toString() const;

    // The core token; it lives as long as a record owning it.
    vornix::analysis::Token* coreToken() const { return priv->core; }

  private:
    HxSharedDataPointer<HxTokenPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXTOKEN_H
