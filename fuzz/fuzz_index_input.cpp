// Fuzzes the index stream decoders: the input is split into a file's bytes and a list of
// reading steps (bytes, integers, VarInts, Strings, Chars, skips, seeks, clones) run over a
// RAM or file-system input with a small buffer. Every step must end in a value or a
// KavrelError.
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzIndex.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

using vornix::store::Directory;
using vornix::store::IndexInput;

namespace {

// Made once in LLVMFuzzerInitialize and kept for the life of the process, so each input writes its
// file "f" into the same two directories.
Directory* ram = nullptr;
Directory* disk = nullptr;

// Stops after at most 499 steps, which bounds the time a long input can take. An error ends just
// its own step, and the next one goes on with the same input.
void runSteps(IndexInput* input, FuzzedDataProvider& steps) {
    TCHAR chars[300];
    uint8_t bytes[300];
    int rounds = 0;
    while (steps.remaining_bytes() > 0 && ++rounds < 500) {
        try {
            switch (steps.ConsumeIntegralInRange<int>(0, 12)) {
                case 0:
                    input->readByte();
                    break;
                case 1:
                    // 300 is the size of both local arrays, so the largest request here still
                    // fits.
                    input->readBytes(bytes, steps.ConsumeIntegralInRange<int32_t>(0, 300));
                    break;
                case 2:
                    input->readInt32();
                    break;
                case 3:
                    input->readInt64();
                    break;
                case 4:
                    input->readVarInt32();
                    break;
                case 5:
                    input->readVarInt64();
                    break;
                case 6:
                    delete[] input->readString();
                    break;
                case 7:
                    input->readString(chars, steps.ConsumeIntegralInRange<int32_t>(1, 300));
                    break;
                case 8: {
                    // The length is drawn after the start, so start plus length stays within
                    // chars: start 10 allows at most 290. A length of -1 tries a negative count.
                    const int32_t start = steps.ConsumeIntegralInRange<int32_t>(0, 10);
                    input->readChars(chars, start,
                                     steps.ConsumeIntegralInRange<int32_t>(-1, 300 - start));
                    break;
                }
                case 9:
                    input->skipChars(steps.ConsumeIntegral<int32_t>());
                    break;
                case 10:
                    // The range reaches two bytes past either end of the file, so positions
                    // outside it are tried too.
                    input->seek(steps.ConsumeIntegralInRange<int64_t>(-2, input->length() + 2));
                    break;
                case 11: {
                    // The inner try lets the clone be closed and released even when its reads
                    // fail; the outer handler alone would skip both calls.
                    IndexInput* copy = input->clone();
                    try {
                        copy->readVarInt32();
                        copy->readString(chars, 300);
                    } catch (const KavrelError&) {
                    }
                    copy->close();
                    vornix::releaseRef(copy);
                    break;
                }
                default:
                    input->position();
                    break;
            }
        } catch (const KavrelError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ram = new vornix::store::RAMDirectory();
    // The process id keeps fuzzers running side by side out of each other's folder.
    const std::string folder = "/tmp/vornix-fuzz-input-" + std::to_string(getpid());
    disk = vornix::store::FSDirectory::getDirectory(std::u16string(folder.begin(), folder.end()),
                                                    true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool onDisk = provider.ConsumeBool();
    // At most 64, while one readBytes step may ask for 300, so single reads can be larger than the
    // buffer.
    const int32_t bufferCapacity = provider.ConsumeIntegralInRange<int32_t>(1, 64);
    // ConsumeBytes takes from the front of the input and the integral calls from its end. The file
    // is therefore a readable prefix of the input, shorter than asked for when the bytes run out.
    const std::vector<uint8_t> file =
        provider.ConsumeBytes<uint8_t>(provider.ConsumeIntegralInRange<size_t>(0, 4096));
    Directory* directory = onDisk ? disk : ram;
    vornix::fuzz::putFile(directory, u"f", file.data(), file.size());
    IndexInput* input = directory->open(u"f", bufferCapacity);
    runSteps(input, provider);
    input->close();
    vornix::releaseRef(input);
    return 0;
}
