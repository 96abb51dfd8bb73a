// The core readers: failures of the stream become KavrelError 1.
#include "vornix/util/Reader.h"

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace util {

// Forwards each call to a wrapped character stream and turns its failure results into a
// KavrelError carrying the stream's error text; the three-argument read alone passes results on
// unchecked. StringReader creates an in-memory stream and gives it to the base, which deletes it.
Reader::Reader() : stream(nullptr), deleteStream(true) {}

Reader::Reader(jstreams::StreamBase<TCHAR>* stream_, bool deleteStream_)
    : stream(stream_), deleteStream(deleteStream_) {}

Reader::~Reader() {
    // Deleting null does nothing, so a reader whose stream was never set can still be destroyed.
    if (deleteStream) {
        delete stream;
    }
}

void Reader::throwStreamError() const {
    throw KavrelError(ErrorIo, stream->getError());
}

int32_t Reader::read() {
    const TCHAR* begin;
    int32_t got = stream->read(begin, 1, 1);
    if (got < -1) {
        throwStreamError();
    }
    // A result of 0 also counts as the end here, so `begin` is used only when a unit was
    // delivered.
    if (got <= 0) {
        return -1;
    }
    return begin[0];
}

int32_t Reader::read(const TCHAR*& start, int32_t n) {
    // Passing n as both minimum and maximum asks for exactly n units where the stream can supply
    // them.
    int32_t got = stream->read(start, n, n);
    if (got < -1) {
        throwStreamError();
    }
    return got;
}

int32_t Reader::read(const TCHAR*& start, int32_t min, int32_t max) {
    return stream->read(start, min, max);
}

int64_t Reader::skip(int64_t n) {
    int64_t skipped = stream->skip(n);
    // -1 is passed back to the caller; only lower values throw.
    if (skipped < -1) {
        throwStreamError();
    }
    return skipped;
}

int64_t Reader::reset(int64_t pos) {
    int64_t reached = stream->reset(pos);
    // A position cannot be negative, so here even -1 is a failure, unlike in read and skip.
    if (reached < 0) {
        throwStreamError();
    }
    return reached;
}

int64_t Reader::mark(int32_t limit) {
    int64_t reached = stream->mark(limit);
    if (reached < 0) {
        throwStreamError();
    }
    return reached;
}

int64_t Reader::position() {
    int64_t at = stream->getPosition();
    if (at < 0) {
        throwStreamError();
    }
    return at;
}

StringReader::StringReader(const TCHAR* text)
    : Reader(new jstreams::StringReader<TCHAR>(text, -1, true), true) {}

StringReader::StringReader(const TCHAR* text, int32_t length)
    : Reader(new jstreams::StringReader<TCHAR>(text, length, true), true) {}

StringReader::StringReader(const TCHAR* text, int32_t length, bool copy)
    : Reader(new jstreams::StringReader<TCHAR>(text, length, copy), true) {}

// The unchecked cast relies on every constructor above creating this stream type; a subclass that
// puts another kind into `stream` must not call this.
void StringReader::setText(const TCHAR* text, int32_t length) {
    // The stream is always the string stream made above.
    static_cast<jstreams::StringReader<TCHAR>*>(stream)->setText(text, length);
}

}  // namespace util
}  // namespace vornix
