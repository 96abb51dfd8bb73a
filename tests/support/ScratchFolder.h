// A fresh folder for one test, removed with everything in it afterwards.
#ifndef VORNIX_TESTS_SUPPORT_SCRATCHFOLDER_H
#define VORNIX_TESTS_SUPPORT_SCRATCHFOLDER_H

#include <string>

namespace vornix {
namespace testsupport {

// Creates a new, empty, uniquely named folder under the test temporary folder; the
// destructor removes it recursively. Not copyable.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Absolute path, without a trailing separator.
    const std::string& path() const { return folder; }
    std::u16string widePath() const;
    // path() + "/" + name.
    std::string file(const std::string& name) const { return folder + "/" + name; }

  private:
    std::string folder;
};

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_SCRATCHFOLDER_H
