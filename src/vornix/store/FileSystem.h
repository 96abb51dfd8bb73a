// The small file facility the file-system directory stands on, over POSIX.
#ifndef VORNIX_STORE_FILESYSTEM_H
#define VORNIX_STORE_FILESYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

namespace vornix {
namespace store {
namespace fs {

// Paths are UTF-8. None of these throw.

// `path` made absolute against the working folder, with empty and "." components removed
// and no trailing separator. A ".." component is folded into its parent only when the
// folded path names the same existing folder, so the path always names what the system
// would resolve.
std::u16string absolutePath(const std::u16string& path);
// Whether anything exists at the path (following symbolic links).
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// Whether the path itself is a regular file or a symbolic link (not followed).
bool isFileOrLink(const std::string& path);
bool isReadableAndWritable(const std::string& path);
// Creates the folder and its missing parents; true when the folder exists afterwards.
bool makeDirectories(const std::string& path);
// Names of the regular files of a folder (hidden ones included), in listing order.
// False when the folder cannot be read.
bool listFiles(const std::string& folder, std::vector<std::string>& names);
// Size and modification time (seconds since 1970) of the file; false when it is missing.
bool fileStatus(const std::string& path, int64_t& size, int64_t& modifiedSeconds);
// The message of the error table for a failed open, from errno.
const char* openErrorMessage(int errorNumber);
// Forces the file or folder at the path to stable storage; false on failure.
bool syncPath(const std::string& path, bool isFolder);

}  // namespace fs
}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_FILESYSTEM_H
