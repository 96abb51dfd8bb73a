// Closes several streams in turn and reports the first failure once all are closed.
#ifndef VORNIX_INDEX_STREAMCLOSER_H
#define VORNIX_INDEX_STREAMCLOSER_H

#include <memory>

#include "vornix/util/KavrelError.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace index {

// Used on the stack: close() each stream (it is closed and released, and the pointer
// cleared, also when closing fails), then finish() throws the first KavrelError met.
class StreamCloser {
  public:
    template <typename Stream>
    void close(Stream*& stream) {
        if (stream == nullptr) {
            return;
        }
        try {
            stream->close();
        } catch (const KavrelError& e) {
            keep(e);
        }
        releaseRef(stream);
    }
    // Records a failure met by other closing work, unless an earlier one is kept.
    void keep(const KavrelError& e) {
        if (first == nullptr) {
            first.reset(new KavrelError(e));
        }
    }
    // Throws the first failure, if any.
    void finish() {
        if (first != nullptr) {
            KavrelError error(*first);
            first.reset();
            throw error;
        }
    }

  private:
    std::unique_ptr<KavrelError> first;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_STREAMCLOSER_H
