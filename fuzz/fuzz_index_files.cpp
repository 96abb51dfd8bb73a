// Fuzzes one file of a small index at a time: the first input byte chooses the index
// (plain or compound) and the file, the rest replaces that file's bytes. Then the index is
// opened, read whole, merged into a new index and optimised.
//
// Seeds: VORNIX_FUZZ_SEEDS=<folder> ./fuzz_index_files writes one seed per file and exits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FuzzIndex.h"
#include "vornix/store/RAMDirectory.h"

using vornix::store::RAMDirectory;

namespace {

struct Layouts {
    RAMDirectory plain;
    RAMDirectory compound;
    // (which index, file name) for each selector value.
    std::vector<std::pair<RAMDirectory*, std::u16string>> files;

    Layouts() {
        vornix::fuzz::buildSmallIndex(&plain, false);
        vornix::fuzz::buildSmallIndex(&compound, true);
        for (RAMDirectory* directory : {&plain, &compound}) {
            for (const std::u16string& name : directory->fileNames()) {
                files.emplace_back(directory, name);
            }
        }
    }
};

Layouts* layouts = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    layouts = new Layouts();
    if (const char* folder = std::getenv("VORNIX_FUZZ_SEEDS")) {
        for (size_t i = 0; i < layouts->files.size(); ++i) {
            vornix::fuzz::writeSeeds(layouts->files[i].first, {layouts->files[i].second},
                                     static_cast<uint8_t>(i), folder);
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& chosen = layouts->files[data[0] % layouts->files.size()];
    RAMDirectory* copy = new RAMDirectory();
    for (const std::u16string& name : chosen.first->fileNames()) {
        if (name == chosen.second) {
            vornix::fuzz::putFile(copy, name, data + 1, size - 1);
        } else {
            std::vector<uint8_t> bytes = vornix::fuzz::fileBytes(chosen.first, name);
            vornix::fuzz::putFile(copy, name, bytes.data(), bytes.size());
        }
    }
    vornix::fuzz::exerciseIndex(copy);
    copy->close();
    vornix::releaseRef(copy);
    return 0;
}
