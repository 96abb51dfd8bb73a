// Push-back over a marked window of the reader.
#include "vornix/util/FastCharStream.h"

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace util {

// Numbers the text's units from 0 and lets `pos` say how many are delivered, so a push-back only
// lowers it. A unit outside the current chunk goes through getNextSlow, which slides the marked
// window if needed and has readChunk fetch more. `rewindCount` holds the units pushed back and not
// yet delivered again: they are not counted twice, and the window stays put while there are some.
FastCharStream::FastCharStream(Reader* reader) {
    reset(reader);
}

void FastCharStream::reset(Reader* reader) {
    input = reader;
    pos = 0;
    rewindCount = 0;
    resetPos = 0;
    columnNumber = 1;
    lineNumber = 1;
    chunk = nullptr;
    chunkLength = 0;
    chunkStart = 0;
    readerAt = 0;
    if (input != nullptr) {
        input->mark(WindowSize);
        readerAt = input->position();
    }
}

int32_t FastCharStream::getNextSlow() {
    if (input == nullptr) {
        throw KavrelError(ErrorIo, "warning : FileReader.GetNext : Read TCHAR over EOS.");
    }
    ++pos;
    // With pos 511 and resetPos 0, resetPos becomes 256; the reset and the skip of 254 units then
    // leave the reader at 510, the unit wanted.
    if (pos > resetPos + WindowSize && rewindCount == 0) {
        // Slide the window so the last KeptBehind units stay reachable.
        resetPos = pos - KeptBehind;
        // The reader calls below invalidate the chunk.
        chunkLength = 0;
        if (input->reset(resetPos) != resetPos) {
            throw KavrelError(ErrorIo, "Unexpected reset() result");
        }
        input->mark(WindowSize);
        input->skip(KeptBehind - 1);
        readerAt = input->position();
    }
    const int64_t wanted = pos - 1;
    int32_t ch;
    if (wanted >= chunkStart && wanted < chunkStart + chunkLength) {
        ch = chunk[wanted - chunkStart];
    } else {
        try {
            ch = readChunk(wanted);
        } catch (const KavrelError& e) {
            if (e.number() == ErrorIo) {
                input = nullptr;
            }
            throw;
        }
        if (ch == -1) {
            input = nullptr;
            return -1;
        }
    }
    count(static_cast<TCHAR>(ch));
    return ch;
}

void FastCharStream::UnGet() {
    if (input == nullptr) {
        return;
    }
    if (pos == 0) {
        throw KavrelError(ErrorIo, "error : No character can be UnGet");
    }
    // The unit is delivered again from the chunk, or read again from the reader's window.
    ++rewindCount;
    --pos;
}

int32_t FastCharStream::readChunk(int64_t at) {
    chunkLength = 0;
    // After a push-back out of the chunk the reader stands past `at` and has to return.
    if (readerAt != at) {
        readerAt = input->reset(at);
    }
    // Stay inside the marked window, which the reader already holds.
    int64_t room = resetPos + WindowSize - at;
    int32_t max = room > 1 ? static_cast<int32_t>(room) : 1;
    int32_t got = input->read(chunk, 1, max);
    if (got < -1) {
        throw KavrelError(ErrorIo, input->getStream()->getError());
    }
    if (got <= 0) {
        return -1;
    }
    chunkStart = at;
    chunkLength = got;
    readerAt = at + got;
    return chunk[0];
}

int32_t FastCharStream::Peek() {
    // At the end GetNext clears `input`, so UnGet does nothing and -1 is returned. Otherwise a
    // counted line or column already includes the peeked unit.
    int32_t ch = GetNext();
    UnGet();
    return ch;
}

}  // namespace util
}  // namespace vornix
