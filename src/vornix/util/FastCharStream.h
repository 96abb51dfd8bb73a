// A character stream with push-back and line and column counting, over a Reader.
#ifndef VORNIX_UTIL_FASTCHARSTREAM_H
#define VORNIX_UTIL_FASTCHARSTREAM_H

#include <cstdint>

#include "vornix/util/Reader.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// Delivers a reader's code units one by one and can push back up to 255 of them: it keeps
// the reader marked over a window of 510 units and takes the units from the reader in
// chunks within that window, so a delivery or push-back usually costs no reader call. The
// reader is not owned. Once a read has returned the end the stream stays ended. One thread
// at a time.
class FastCharStream : public vornix::debug::VornixBase {
  public:
    explicit FastCharStream(Reader* reader);

    // The next code unit, or -1 at the end of the text. Throws KavrelError 1 "warning :
    // FileReader.GetNext : Read TCHAR over EOS." after the end, KavrelError 1 "Unexpected
    // reset() result" when the reader cannot return into its window, and rethrows reader
    // failures (which end the stream).
    int32_t GetNext();
    // Pushes the last delivered unit back; does nothing after the end. Throws KavrelError 1
    // "error : No character can be UnGet" when nothing was delivered yet.
    void UnGet();
    // The next unit without consuming it; at the end of the text the stream ends.
    int32_t Peek();
    // True once a read returned the end.
    bool Eos() const { return input == nullptr; }
    int32_t column() const { return columnNumber; }
    int32_t line() const { return lineNumber; }

  private:
    // Reads a chunk starting at reader position `at`; returns its first unit or -1 at the
    // end. Throws KavrelError 1 when the reader fails.
    int32_t readChunk(int64_t at);

    Reader* input;
    int32_t pos;
    int32_t rewindCount;
    int64_t resetPos;
    int32_t columnNumber;
    int32_t lineNumber;
    // The units the reader handed out last, from reader position chunkStart on; valid
    // until the next call on the reader. readerAt: the reader's position after it.
    const TCHAR* chunk;
    int32_t chunkLength;
    int64_t chunkStart;
    int64_t readerAt;
};

}  // namespace util
}  // namespace vornix

#endif  // VORNIX_UTIL_FASTCHARSTREAM_H
