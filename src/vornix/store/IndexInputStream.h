// A byte stream over an index input, for code that reads through the stream interface.
#ifndef VORNIX_STORE_INDEXINPUTSTREAM_H
#define VORNIX_STORE_INDEXINPUTSTREAM_H

#include <cstdint>

#include "vornix/store/IndexInput.h"
#include "vornix/util/BufferedStream.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace store {

// Delivers the bytes of an IndexInput from its current position to its end. The stream's
// size is the input's length and its position starts at the input's position. The input
// is not owned: its creator keeps it open while the stream is used, then closes and
// releases it. A failing read of the input sets the stream's Error status with the
// failure's message. One thread at a time.
class VORNIX_API IndexInputStream : public jstreams::BufferedInputStream<char> {
  public:
    explicit IndexInputStream(IndexInput* input_);

  protected:
    int32_t fillBuffer(char* destination, int32_t space) override;

  private:
    IndexInput* input;
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_INDEXINPUTSTREAM_H
