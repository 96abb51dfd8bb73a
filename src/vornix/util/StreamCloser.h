// The closing helpers: several streams closed in turn with one failure reported once all
// are closed, and a stream given up quietly while another failure is on its way.
#ifndef VORNIX_UTIL_STREAMCLOSER_H
#define VORNIX_UTIL_STREAMCLOSER_H

#include <exception>

#include "vornix/util/KavrelError.h"
#include "vornix/util/VornixBase.h"

namespace vornix {

// Closes and releases a stream while another failure is on its way, so that failure is
// the one passed on: every error of the close is swallowed. Harmless on null.
template <typename Stream>
void discardStream(Stream*& stream) {
    if (stream == nullptr) {
        return;
    }
    try {
        stream->close();
    } catch (...) {
    }
    releaseRef(stream);
}

// Holds one stream over a block: close() closes and releases it, throwing the close's own
// failure; a stream still held when the block ends (another failure is on its way) is
// discarded quietly.
template <typename Stream>
class StreamGuard {
  public:
    explicit StreamGuard(Stream* stream_) : stream(stream_) {}
    ~StreamGuard() { discardStream(stream); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    Stream* operator->() const { return stream; }
    void close() {
        Stream* closing = stream;
        stream = nullptr;
        try {
            closing->close();
        } catch (...) {
            releaseRef(closing);
            throw;
        }
        releaseRef(closing);
    }

  private:
    Stream* stream;
};

// Used on the stack: close() each stream (it is closed and released, and the pointer
// cleared, also when closing fails), then finish() throws the failure kept. By default the
// first failure met is kept; a closer made with KeepLast keeps the last one instead (see
// DocumentWriter::writePostings for the one place that needs it).
class StreamCloser {
  public:
    enum Keep { KeepFirst, KeepLast };

    StreamCloser() = default;
    // `unknownMessage`, when given, turns a failure that is not a KavrelError into a
    // KavrelError with that message (and no number); otherwise such a failure is kept as it is.
    explicit StreamCloser(Keep keep_, const char16_t* unknownMessage_ = nullptr)
        : keepWhich(keep_), unknownMessage(unknownMessage_) {}
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

    template <typename Stream>
    void close(Stream*& stream) {
        if (stream == nullptr) {
            return;
        }
        try {
            stream->close();
        } catch (const KavrelError& e) {
            keep(e);
        } catch (...) {
            if (unknownMessage != nullptr) {
                keep(KavrelError(ErrorNone, unknownMessage));
            } else {
                keep(std::current_exception());
            }
        }
        releaseRef(stream);
    }
    // Records a failure met by other closing work.
    void keep(const KavrelError& e) { keep(std::make_exception_ptr(e)); }
    void keep(std::exception_ptr failure) {
        if (!kept || keepWhich == KeepLast) {
            kept = failure;
        }
    }
    bool failed() const { return static_cast<bool>(kept); }
    // Throws the failure kept, if any.
    void finish() {
        if (kept) {
            std::exception_ptr failure = kept;
            kept = nullptr;
            std::rethrow_exception(failure);
        }
    }

  private:
    Keep keepWhich = KeepFirst;
    const char16_t* unknownMessage = nullptr;
    std::exception_ptr kept;
};

}  // namespace vornix

#endif  // VORNIX_UTIL_STREAMCLOSER_H
