// Push-back over a marked window of the reader.
#include "vornix/util/FastCharStream.h"

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace util {

namespace {

// The reader stays marked over this many units; half of it stays behind for push-back.
const int32_t WindowSize = 510;
const int32_t KeptBehind = 255;

}  // namespace

FastCharStream::FastCharStream(Reader* reader)
    : input(reader), pos(0), rewindCount(0), resetPos(0), columnNumber(1), lineNumber(1) {
    input->mark(WindowSize);
}

int32_t FastCharStream::GetNext() {
    if (input == nullptr) {
        throw KavrelError(ErrorIo, "warning : FileReader.GetNext : Read TCHAR over EOS.");
    }
    ++pos;
    if (pos > resetPos + WindowSize && rewindCount == 0) {
        // Slide the window so the last KeptBehind units stay reachable.
        resetPos = pos - KeptBehind;
        if (input->reset(resetPos) != resetPos) {
            throw KavrelError(ErrorIo, "Unexpected reset() result");
        }
        input->mark(WindowSize);
        input->skip(KeptBehind - 1);
    }
    int32_t ch;
    try {
        ch = input->read();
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
    if (rewindCount > 0) {
        --rewindCount;
    } else {
        ++columnNumber;
        if (ch == u'\n') {
            ++lineNumber;
            columnNumber = 1;
        }
    }
    return ch;
}

void FastCharStream::UnGet() {
    if (input == nullptr) {
        return;
    }
    if (pos == 0) {
        throw KavrelError(ErrorIo, "error : No character can be UnGet");
    }
    ++rewindCount;
    input->reset(pos - 1);
    --pos;
}

int32_t FastCharStream::Peek() {
    int32_t ch = GetNext();
    UnGet();
    return ch;
}

}  // namespace util
}  // namespace vornix
