// A fresh folder for one test.
#include "support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <stdlib.h>
#include <vector>

namespace vornix {
namespace testsupport {

// Makes a new directory with mkdtemp under gtest's temporary directory, keeps its normalized
// absolute path, and removes the whole tree on destruction. When creation fails the constructor
// throws, so no destructor runs and nothing is removed.
ScratchFolder::ScratchFolder() {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    std::string pattern = base + "vornix-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder under " + base);
    }
    folder = std::filesystem::absolute(name.data()).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::u16string ScratchFolder::widePath() const {
    // Test folders are ASCII.
    return std::u16string(folder.begin(), folder.end());
}

}  // namespace testsupport
}  // namespace vornix
