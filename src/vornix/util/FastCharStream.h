// A character stream with push-back and line and column counting, over a Reader.
#ifndef VORNIX_UTIL_FASTCHARSTREAM_H
#define VORNIX_UTIL_FASTCHARSTREAM_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/Reader.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {

// Delivers a reader's code units one by one and can push back up to 255 of them: it keeps
// the reader marked over a window of 510 units and takes the units from the reader in
// chunks within that window, so a delivery or push-back usually costs no reader call. The
// reader is not owned. Once a read has returned the end the stream stays ended. One thread
// at a time.
class VORNIX_API FastCharStream : public vornix::debug::VornixBase {
  public:
    // A null reader makes an ended stream.
    explicit FastCharStream(Reader* reader);
    // Starts again over `reader` (null: ended), as if made anew.
    void reset(Reader* reader);
    // Whether lines and columns are counted (they are unless turned off): a reader that
    // never asks for them saves the count at every unit.
    void setCountLines(bool count) { countLines = count; }

    // The next code unit, or -1 at the end of the text. Throws KavrelError 1 "warning :
    // FileReader.GetNext : Read TCHAR over EOS." after the end, KavrelError 1 "Unexpected
    // reset() result" when the reader cannot return into its window, and rethrows reader
    // failures (which end the stream).
    int32_t GetNext() {
        // The common case: the next unit is in the chunk and the window need not slide.
        const int64_t wanted = pos;
        if (input != nullptr && (pos < resetPos + WindowSize || rewindCount > 0) &&
            wanted >= chunkStart && wanted < chunkStart + chunkLength) {
            ++pos;
            TCHAR ch = chunk[wanted - chunkStart];
            count(ch);
            return ch;
        }
        return getNextSlow();
    }
    // The units GetNext would deliver next straight from the chunk at hand, without a
    // reader call or a pending push-back: `count` of them from the returned pointer (count 0
    // when the next delivery takes the slow path). Valid until the next call on the stream.
    const TCHAR* pending(int32_t& count) const {
        const int64_t chunkEnd = chunkStart + chunkLength;
        const int64_t windowEnd = resetPos + WindowSize;
        const int64_t limit = chunkEnd < windowEnd ? chunkEnd : windowEnd;
        if (input == nullptr || rewindCount > 0 || pos < chunkStart || pos >= limit) {
            count = 0;
            return nullptr;
        }
        count = static_cast<int32_t>(limit - pos);
        return chunk + (pos - chunkStart);
    }
    // Delivers the first n units pending() showed, as n calls of GetNext would. Requires:
    // none of them is a line break.
    void skipPending(int32_t n) {
        pos += n;
        columnNumber += n;
    }
    // The same for units that may hold line breaks.
    void skipPendingLines(int32_t n) {
        if (!countLines) {
            pos += n;
            return;
        }
        const TCHAR* run = chunk + (pos - chunkStart);
        for (int32_t i = 0; i < n; ++i) {
            ++columnNumber;
            if (run[i] == u'\n') {
                ++lineNumber;
                columnNumber = 1;
            }
        }
        pos += n;
    }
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
    // The reader stays marked over this many units; half of it stays behind for push-back.
    static const int32_t WindowSize = 510;
    static const int32_t KeptBehind = 255;

    int32_t getNextSlow();
    // Counts a delivered unit: a pushed-back one only once.
    void count(TCHAR ch) {
        if (rewindCount > 0) {
            --rewindCount;
        } else if (countLines) {
            ++columnNumber;
            if (ch == u'\n') {
                ++lineNumber;
                columnNumber = 1;
            }
        }
    }
    // Reads a chunk starting at reader position `at`; returns its first unit or -1 at the
    // end. Throws KavrelError 1 when the reader fails.
    int32_t readChunk(int64_t at);

    Reader* input;
    int32_t pos;
    int32_t rewindCount;
    int64_t resetPos;
    int32_t columnNumber;
    int32_t lineNumber;
    bool countLines = true;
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
