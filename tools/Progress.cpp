// Progress of a long indexing run on standard error.
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace vornix {
namespace tool {

// Keeps one status line that is redrawn in place: update() passes a call counter and then a clock
// check before it prints, and finish() wipes the line if one was drawn. The first draw is also
// held back 250 ms from construction.
Progress::Progress()
    : enabled(isatty(STDERR_FILENO) == 1),
      start(std::chrono::steady_clock::now()),
      lastDraw(start) {}

void Progress::update(int64_t documents, int64_t bytes) {
    // Lets through calls 64, 128, 192 and so on.
    if (!enabled || (++calls & 63) != 0) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw < std::chrono::milliseconds(250)) {
        return;
    }
    lastDraw = now;
    double seconds = std::chrono::duration<double>(now - start).count();
    std::fprintf(stderr, "\r\x1b[K%lld documents, %.1f MB, %.0f documents/s",
                 static_cast<long long>(documents), double(bytes) / 1e6,
                 seconds > 0 ? double(documents) / seconds : 0.0);
    std::fflush(stderr);
    drawn = true;
}

void Progress::finish() {
    if (drawn) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        // A second finish() then writes nothing.
        drawn = false;
    }
}

double Progress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tool
}  // namespace vornix
