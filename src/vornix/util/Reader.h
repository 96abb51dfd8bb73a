// The core readers through which tokenizers read characters.
#ifndef VORNIX_UTIL_READER_H
#define VORNIX_UTIL_READER_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/StreamBase.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// A reference-counted reader of TCHAR code units over a character stream. Where the
// stream reports a failure (a result below -1), the reader throws KavrelError 1 (ErrorIo)
// with the stream's error text. Used by one thread at a time.
class VORNIX_API Reader : public vornix::debug::VornixBase {
  public:
    // Reads from `stream_`; deletes it on destruction when `deleteStream_` is true.
    Reader(jstreams::StreamBase<TCHAR>* stream_, bool deleteStream_);
    ~Reader() override;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next code unit, or -1 at the end. Throws KavrelError 1 when the stream fails.
    int32_t read();
    // Points `start` at up to n next code units and returns their number, -1 at the end.
    // Throws KavrelError 1 when the stream fails.
    int32_t read(const TCHAR*& start, int32_t n);
    // The stream's read, passed through unchecked (-2 reports a failure).
    int32_t read(const TCHAR*& start, int32_t min, int32_t max);
    // Skips n code units; returns the number skipped. Throws KavrelError 1 on failure.
    int64_t skip(int64_t n);
    // Returns to `pos` when the stream still holds it; returns the position reached.
    // Throws KavrelError 1 on failure.
    int64_t reset(int64_t pos);
    // Marks the current position for a later reset within `limit` code units; returns the
    // position. Throws KavrelError 1 on failure.
    int64_t mark(int32_t limit);
    // The number of code units consumed so far. Throws KavrelError 1 when the stream
    // reports a negative position.
    int64_t position();

    jstreams::StreamBase<TCHAR>* getStream() const { return stream; }

  protected:
    // For readers that build their stream after the base: set `stream` in the constructor.
    Reader();

    jstreams::StreamBase<TCHAR>* stream;
    bool deleteStream;

  private:
    [[noreturn]] void throwStreamError() const;
};

// A reader over text in memory; its string stream is always owned.
class VORNIX_API StringReader : public Reader {
  public:
    // Copies `text` (up to its terminator).
    explicit StringReader(const TCHAR* text);
    // Copies `length` units of `text` (a negative length: up to the terminator).
    StringReader(const TCHAR* text, int32_t length);
    // Without `copy` the text is read in place and must outlive the reader.
    StringReader(const TCHAR* text, int32_t length, bool copy);
    // Reads `length` units of `text` (negative: up to the terminator) from their start
    // instead, in place, so that one reader serves text after text.
    void setText(const TCHAR* text, int32_t length);
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_READER_H
