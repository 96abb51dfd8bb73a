// Progress of a long indexing run on standard error, when that is a terminal.
#ifndef VORNIX_TOOLS_PROGRESS_H
#define VORNIX_TOOLS_PROGRESS_H

#include <chrono>
#include <cstdint>

namespace vornix {
namespace tool {

// Redraws one status line (documents, MB read, documents/s) at most four times a second.
// Does nothing when standard error is not a terminal.
class Progress {
  public:
    Progress();
    // Cheap to call for every document: it reads the clock only every 64 calls.
    void update(int64_t documents, int64_t bytes);
    // Erases the status line.
    void finish();
    // Seconds since construction.
    double elapsedSeconds() const;

  private:
    bool enabled;
    bool drawn = false;
    uint32_t calls = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_PROGRESS_H
