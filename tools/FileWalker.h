// Finds the text files to index below the paths given on the command line.
#ifndef VORNIX_TOOLS_FILEWALKER_H
#define VORNIX_TOOLS_FILEWALKER_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vornix {
namespace tool {

// Walks files and folders (folders recursively, entries in name order). Regular files,
// and symbolic links to them, are handed to onFile; links to folders are not followed,
// so a walk always ends. Folders that cannot be listed are handed to onError with the
// reason and skipped. The folder `exclude` (the index being written) is never entered.
class FileWalker {
  public:
    using FileHandler = std::function<void(const std::filesystem::path& file)>;
    using ErrorHandler =
        std::function<void(const std::filesystem::path& path, const std::string& reason)>;

    FileWalker(std::filesystem::path exclude, FileHandler onFile, ErrorHandler onError);

    // Walks one path given by the user (a file or a folder). Stops early when stop()
    // returns true.
    void walk(const std::filesystem::path& root, const std::function<bool()>& stop);

  private:
    bool isExcluded(const std::filesystem::path& folder) const;

    std::filesystem::path exclude;
    FileHandler onFile;
    ErrorHandler onError;
};

// The bytes of a file, or false with the reason.
bool readWholeFile(const std::filesystem::path& file, std::string& bytes, std::string& reason);

// Whether bytes look like a binary file: a zero byte among the first 8000.
bool looksBinary(const std::string& bytes);

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(const std::string& bytes);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_FILEWALKER_H
