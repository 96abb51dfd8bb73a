// Closes several streams in turn and reports one failure once all are closed.
#ifndef VORNIX_INDEX_STREAMCLOSER_H
#define VORNIX_INDEX_STREAMCLOSER_H

#include <exception>

#include "vornix/util/KavrelError.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

// Used on the stack: close() each stream (it is closed and released, and the pointer
// cleared, also when closing fails), then finish() throws the failure kept. By default the
// first failure met is kept; a closer made with KeepLast keeps the last one instead.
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

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_STREAMCLOSER_H
