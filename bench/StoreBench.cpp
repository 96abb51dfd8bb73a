// Sequential VarInt writing and reading through the in-memory and the file-system directory.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"

namespace {

using vornix::store::Directory;
using vornix::store::IndexInput;
using vornix::store::IndexOutput;

// The workload: one million VarInt32 values shaped like postings (mostly small gaps, some
// larger), from a fixed generator so every run writes the same 1.4 MB.
constexpr int32_t ValueCount = 1000000;

// Generated once, on first use, and shared by the writer and the expected sum, so both see the
// same list.
const std::vector<int32_t>& values() {
    static const std::vector<int32_t> list = [] {
        std::vector<int32_t> v(ValueCount);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int32_t& x : v) {
            // A linear congruential step; unsigned overflow wraps, which is intended. The shift
            // keeps the upper 31 bits, as the low bits of such a generator repeat after short
            // periods.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            uint32_t r = static_cast<uint32_t>(state >> 33);
            // One value in eight is below 2,000,000 (up to three VarInt bytes), two in eight are
            // below 16,000 (up to two), and the rest are below 128 (one byte). For example, r =
            // 131 leaves 3, takes the default branch and gives x = 3.
            switch (r % 8) {
                case 0:
                    x = static_cast<int32_t>(r % 2000000);
                    break;
                case 1:
                case 2:
                    x = static_cast<int32_t>(r % 16000);
                    break;
                default:
                    x = static_cast<int32_t>(r % 128);
            }
        }
        return v;
    }();
    return list;
}

int64_t expectedSum() {
    // Needs 64 bits: the large values alone add up to about 125 billion.
    int64_t sum = 0;
    for (int32_t x : values()) {
        sum += x;
    }
    return sum;
}

// A scratch folder for the file-system runs, removed at exit.
class BenchFolder {
  public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornix-bench-XXXXXX");
        // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a
        // null, not the string's constant data.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        path = ::mkdtemp(name.data()) ? name.data() : "";
    }
    ~BenchFolder() {
        std::error_code ignored;
        // The overload with an error code does not report a failed removal by throwing, which
        // would be fatal in a destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::u16string wide() const { return std::u16string(path.begin(), path.end()); }

  private:
    std::string path;
};

Directory* makeDirectory(bool onDisk) {
    if (!onDisk) {
        return new vornix::store::RAMDirectory();
    }
    // Created by the first on-disk run and shared by the later ones, which write the same file
    // name again.
    static BenchFolder folder;
    return vornix::store::FSDirectory::getDirectory(folder.wide(), false);
}

// Pairs with makeDirectory: each directory obtained there is closed and its reference dropped
// here.
void giveDirectory(Directory* directory) {
    directory->close();
    vornix::releaseRef(directory);
}

int64_t writeValues(Directory* directory) {
    IndexOutput* output = directory->createOutput(u"postings.frq");
    for (int32_t x : values()) {
        output->writeVarInt32(x);
    }
    // Read before closing, while the output still knows its position; this is the file's size in
    // bytes.
    int64_t bytes = output->position();
    output->close();
    vornix::releaseRef(output);
    return bytes;
}

void VarIntWrite(benchmark::State& state) {
    Directory* directory = makeDirectory(state.range(0) != 0);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = writeValues(directory);
    }
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
    state.counters["file_bytes"] = static_cast<double>(bytes);
    giveDirectory(directory);
}

void VarIntRead(benchmark::State& state) {
    Directory* directory = makeDirectory(state.range(0) != 0);
    int32_t bufferCapacity = static_cast<int32_t>(state.range(1));
    // Written ahead of the loop, so just opening, reading and closing are timed.
    int64_t bytes = writeValues(directory);
    int64_t expected = expectedSum();
    for (auto _ : state) {
        IndexInput* input = directory->open(u"postings.frq", bufferCapacity);
        int64_t sum = 0;
        for (int32_t i = 0; i < ValueCount; ++i) {
            sum += input->readVarInt32();
        }
        input->close();
        vornix::releaseRef(input);
        // Checked after the input is closed and released, so that leaving the loop early leaks
        // nothing.
        if (sum != expected) {
            state.SkipWithError("values read back differ from those written");
            break;
        }
    }
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
    giveDirectory(directory);
}

// Argument 0: 0 in memory, 1 on disk. Argument 1: the input's buffer capacity (the
// in-memory directory always uses its own 1024).
BENCHMARK(VarIntWrite)->ArgName("disk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// One in-memory run is enough, since the capacity does not affect it; the disk runs vary the
// buffer from 1024 to 16384.
BENCHMARK(VarIntRead)
    ->ArgNames({"disk", "buffer"})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Args({1, 4096})
    ->Args({1, 8192})
    ->Args({1, 16384})
    ->Unit(benchmark::kMillisecond);

// The constructor of this global runs before main, so the build type is registered before the
// benchmark report is printed.
struct Context {
    Context() { benchmark::AddCustomContext("vornix_build", VORNIX_BUILD_TYPE); }
} context;

}  // namespace
